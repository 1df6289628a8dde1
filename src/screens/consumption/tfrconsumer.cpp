// The bill editor: controls bound to the bill's fields, the member, the
// items, the amount, saving through the ledger and the receipt.
#include "tfrconsumer.h"

#include "amount.h"
#include "billrules.h"
#include "billwidgets.h"
#include "consumptionrules.h"
#include "dataerror.h"
#include "dataerrortext.h"
#include "dataservice.h"
#include "datasethelpers.h"
#include "imagebutton.h"
#include "ledger.h"
#include "navigator.h"
#include "printrequest.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"
#include "tfrfindnotes.h"
#include "tfrfindvip.h"
#include "transpanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tallyon {

namespace {

// The editor's columns: captions stand left of kFieldLeft, the fields are kFieldWidth wide, side
// buttons start at kSideLeft, and the picker panel spans from kPanelLeft to the right edge.
constexpr int kFieldLeft = 120;
constexpr int kFieldWidth = 230;
constexpr int kSideLeft = 360;
constexpr int kPanelLeft = 490;

// Each edit sits in the field column, 30 px high, at the given y, with the name that identifies
// the control.
QLineEdit *makeEdit(QWidget *parent, const char *name, int y)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFont(verdanaFont(15));
    setTextColor(e, QColor(40, 40, 40));
    e->setGeometry(kFieldLeft, y, kFieldWidth, 30);
    return e;
}

QLabel *makeValueLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(verdanaFont(15, true));
    setTextColor(l, QColor(0, 89, 132));
    l->setGeometry(geometry);
    return l;
}

// Takes focus away from whichever widget holds it in the whole application; does nothing when no
// widget has focus.
void clearActiveControl()
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

// Returns empty text when the field is missing or there is no current record, so controls can be
// refreshed from an empty or inactive set without extra checks.
std::string fieldTextOf(const ClientDataSet &ds, const char *field)
{
    const int i = ds.fieldIndex(field);
    if (i < 0 || ds.currentRow() < 0)
        return {};
    return fieldText(ds.field(i), ds.value(i));
}

} // namespace

// Controls are built first, because the observers and tdsDataChange write into them. The service
// comes next, then the observers that refresh the editor on every state or data change of the
// shared bill set. NewBill opens the set with the empty-bill statement if needed and appends a
// record; any other mode shows the current record read-only.
TfrConsumer::TfrConsumer(ProgramContext &context, QObject *host, ClientDataSet &bills, BillMode mode,
                         QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_bills(bills), m_cdItem(std::make_unique<ClientDataSet>())
{
    setObjectName(QStringLiteral("frConsumer"));
    buildControls();
    m_service = m_context.createDataService();
    // These observers are removed in the destructor, so the set stops calling into this editor
    // once it is gone.
    m_stateObserver = m_bills.addStateObserver([this](DataSetState) { tdsDataChange(); });
    m_dataObserver = m_bills.addDataObserver([this](const DataChangeEvent &) { tdsDataChange(); });

    if (mode == BillMode::NewBill) {
        if (!m_bills.isActive())
            m_bills.loadPacket(m_service->query(kEmptyBillSql));
        setReadOnly(false);
        m_bills.append();
        m_btnApp->setEnabled(false);
        // Setting "0" goes through writeField into the appended record's amount, because the set
        // is active and writable at this point.
        m_dbEdit4->setText(QStringLiteral("0"));
    } else {
        m_btnApp->hide();
        setReadOnly(true);
        m_btnSave->setEnabled(false);
    }
    tdsDataChange();
    layoutControls();
}

TfrConsumer::~TfrConsumer()
{
    // The observers are removed first, so the cancelUpdates below does not call tdsDataChange on
    // an editor that is being destroyed.
    m_bills.removeObserver(m_stateObserver);
    m_bills.removeObserver(m_dataObserver);
    // The pickers call back into this editor; they go first.
    delete m_itemPicker.data();
    delete m_memberPicker.data();
    // An unsaved new bill disappears with the editor.
    if (m_bills.isActive())
        m_bills.cancelUpdates();
}

void TfrConsumer::buildControls()
{
    m_label1 = bills::makeTitle(this, QStringLiteral("编辑消费单"));
    m_label1->setGeometry(24, 8, 200, 36);
    addDragHandle(m_label1);

    m_btClose = bills::makeFlatButton(this, "btClose", QStringLiteral("关闭"), "close.svg");
    m_btClose->resize(32, 32);
    // Close and back both go through closeClick, so either one asks before an unsaved bill is
    // lost.
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrConsumer::closeClick);
    m_btnBack = bills::makeFlatButton(this, "btnBack", QStringLiteral("返回"), "back.svg");
    m_btnBack->resize(32, 32);
    connect(m_btnBack, &QAbstractButton::clicked, this, &TfrConsumer::closeClick);

    int y = 60;
    bills::makeCaption(this, "Label2", QStringLiteral("微信id:"), 10, y, 104);
    m_dbEdit1 = makeEdit(this, "DBEdit1", y);
    // The WeChat id is never typed into. It changes only through a scan or a member pick, and it
    // is left out of the typing connections below.
    m_dbEdit1->setReadOnly(true);
    m_dbEdit1->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = m_dbEdit1->palette();
        p.setColor(QPalette::Base, QColor(240, 240, 232));
        m_dbEdit1->setPalette(p);
    }
    m_pngButton1 = bills::makeActionButton(this, "PNGButton1", QStringLiteral("获取"), "member.svg");
    m_pngButton1->setToolTip(QStringLiteral("获取二维码"));
    m_pngButton1->setGeometry(kSideLeft, y - 2, 110, 34);
    connect(m_pngButton1, &QAbstractButton::clicked, this, &TfrConsumer::PNGButton1Click);

    y += 44;
    bills::makeCaption(this, "Label3", QStringLiteral("顾客名称:"), 10, y, 104);
    m_dbEdit2 = makeEdit(this, "DBEdit2", y);
    m_dbEdit2->setFocusPolicy(Qt::ClickFocus);
    m_btnFind = bills::makeActionButton(this, "btnFind", QStringLiteral("选择会员"), "member.svg");
    m_btnFind->setGeometry(kSideLeft, y - 2, 110, 34);
    connect(m_btnFind, &QAbstractButton::clicked, this, &TfrConsumer::btnFindClick);

    y += 44;
    bills::makeCaption(this, "Label4", QStringLiteral("昵称:"), 10, y, 104);
    m_dbEdit3 = makeEdit(this, "DBEdit3", y);
    m_dbEdit3->setFocusPolicy(Qt::ClickFocus);
    m_dbText1 = makeValueLabel(this, "DBText1", QRect(kSideLeft + 4, y, 120, 30));
    m_dbText1->setToolTip(QStringLiteral("会员类别"));

    y += 44;
    bills::makeCaption(this, "Label6", QStringLiteral("消费金额:"), 10, y, 104);
    m_dbEdit4 = makeEdit(this, "DBEdit4", y);
    m_dbEdit4->setFont(verdanaFont(17, true));
    setTextColor(m_dbEdit4, Qt::red);
    m_pngButton2 = bills::makeActionButton(this, "PNGButton2", QStringLiteral("计算金额"), "calc.svg");
    m_pngButton2->setToolTip(QStringLiteral("计算金额"));
    m_pngButton2->setGeometry(kSideLeft, y - 2, 110, 34);
    connect(m_pngButton2, &QAbstractButton::clicked, this, &TfrConsumer::PNGButton2Click);

    y += 40;
    m_label5 = bills::makeCaption(this, "Label5", QStringLiteral("前余额"), 10, y, 104);
    m_dbText2 = makeValueLabel(this, "DBText2", QRect(kFieldLeft + 4, y, kFieldWidth, 30));

    y += 40;
    bills::makeCaption(this, "Label7", QStringLiteral("消费地点:"), 10, y, 104);
    m_dbEdit5 = makeEdit(this, "DBEdit5", y);

    y += 44;
    bills::makeCaption(this, "Label8", QStringLiteral("摘要:"), 10, y, 104);
    m_dbMemo1 = new QPlainTextEdit(this);
    m_dbMemo1->setObjectName(QStringLiteral("DBMemo1"));
    m_dbMemo1->setFont(verdanaFont(15));
    setTextColor(m_dbMemo1, QColor(40, 40, 40));
    m_dbMemo1->setGeometry(kFieldLeft, y, kFieldWidth, 130);
    m_pngButton3 = bills::makeActionButton(this, "PNGButton3", QStringLiteral("项目"), "items.svg");
    m_pngButton3->setToolTip(QStringLiteral("选择消费项目"));
    m_pngButton3->setGeometry(kSideLeft, y, 110, 34);
    connect(m_pngButton3, &QAbstractButton::clicked, this, &TfrConsumer::PNGButton3Click);

    y += 150;
    m_btnApp = bills::makeActionButton(this, "btnApp", QStringLiteral("增加"), "add.svg");
    m_btnApp->setTag(2);
    m_btnApp->setGeometry(kFieldLeft, y, 100, 40);
    connect(m_btnApp, &QAbstractButton::clicked, this, &TfrConsumer::btnAppClick);
    m_btnSave = bills::makeActionButton(this, "btnSave", QStringLiteral("保存"), "save.svg");
    m_btnSave->setTag(1);
    m_btnSave->setGeometry(kFieldLeft + 115, y, 100, 40);
    connect(m_btnSave, &QAbstractButton::clicked, this, &TfrConsumer::btnSaveClick);
    m_btnPrint = bills::makeActionButton(this, "btnPrint", QStringLiteral("打印"), "receipt.svg");
    m_btnPrint->setGeometry(kFieldLeft + 230, y, 100, 40);
    connect(m_btnPrint, &QAbstractButton::clicked, this, &TfrConsumer::btnPrintClick);
    m_btnReverse = bills::makeActionButton(this, "btnReverse", QStringLiteral("冲正"), "back.svg");
    m_btnReverse->setToolTip(QStringLiteral("冲正此消费单：写入金额相反的冲正单，退回会员卡余额"));
    // The reverse button sits in the side column above the button row and stays hidden until
    // updateReverseButton shows it.
    m_btnReverse->setGeometry(kSideLeft, y - 100, 110, 34);
    m_btnReverse->hide();
    connect(m_btnReverse, &QAbstractButton::clicked, this, &TfrConsumer::btnReverseClick);

    // Typing goes into the bill at once, as data-aware controls do.
    const std::pair<QLineEdit *, const char *> edits[] = {
        {m_dbEdit2, "cus_name"}, {m_dbEdit3, "nickname"}, {m_dbEdit4, "amount"}, {m_dbEdit5, "place"}};
    for (const auto &[edit, field] : edits) {
        // Each lambda captures its own copies of edit and field, so every control writes to its
        // own field.
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit = edit, field = field](const QString &text) { writeField(edit, field, text); });
    }
    // An amount typed by the operator is the operator's, not the description's.
    connect(m_dbEdit4, &QLineEdit::textEdited, this, [this] { m_computedFrom.reset(); });
    connect(m_dbMemo1, &QPlainTextEdit::textChanged, this,
            [this] { writeField(m_dbMemo1, "descript", m_dbMemo1->toPlainText()); });

    m_transPnl1 = new TransPanel(this);
    m_transPnl1->setObjectName(QStringLiteral("TransPnl1"));
    m_transPnl1->hide();
    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel0->setAutoFillBackground(true);
    setBackground(m_panel0, Qt::white);
    m_panel0->hide();
    // Panel0 hosts the inner frames, that is, the member and item pickers, to the right of
    // kPanelLeft.
    innerFrames().setHolder(m_panel0);
}

QWidget *TfrConsumer::firstInputField() const
{
    return m_dbEdit2;
}

// m_refreshing drops the textChanged echo that refreshFields causes. m_writing marks the control
// being typed into, so the data-change refresh that setText sets off skips it and leaves its text
// and caret alone.
void TfrConsumer::writeField(QWidget *source, const char *field, const QString &text)
{
    if (m_refreshing || !m_bills.isActive() || m_bills.isReadOnly() || m_bills.currentRow() < 0)
        return;
    m_writing = source;
    try {
        // The first keystroke puts the record into edit mode.
        if (!m_bills.isEditing())
            m_bills.edit();
        m_bills.setText(field, text.toStdString());
    } catch (const DataError &) {
        // Text that is no number stays in the control only; saving reads
        // the control and refuses it.
    }
    m_writing = nullptr;
}

void TfrConsumer::tdsDataChange()
{
    // Button states come from billButtons. app is optional, and when it is unset the add button
    // keeps whatever state it has.
    const BillButtons b = billButtons(m_bills.state(), m_bills.isReadOnly());
    if (b.app)
        m_btnApp->setEnabled(*b.app);
    m_btnSave->setEnabled(b.save);
    m_btnPrint->setEnabled(b.print);
    const bool hasRecord = m_bills.isActive() && m_bills.currentRow() >= 0;
    // The previous balance is shown only when the record has a presum field and presumVisible
    // accepts its value.
    const bool shows = hasRecord && m_bills.fieldIndex("presum") >= 0 && presumVisible(m_bills.asDouble("presum"));
    m_label5->setVisible(shows);
    m_dbText2->setVisible(shows);
    refreshFields();
}

void TfrConsumer::refreshFields()
{
    m_refreshing = true;
    const std::pair<QLineEdit *, const char *> edits[] = {{m_dbEdit1, "wxid"},
                                                          {m_dbEdit2, "cus_name"},
                                                          {m_dbEdit3, "nickname"},
                                                          {m_dbEdit4, "amount"},
                                                          {m_dbEdit5, "place"}};
    for (const auto &[edit, field] : edits) {
        // The control the operator is typing into is skipped; its text is already what was just
        // written.
        if (edit == m_writing)
            continue;
        const QString text = QString::fromStdString(fieldTextOf(m_bills, field));
        // Text is set only when it differs, so unchanged controls keep their caret and send no
        // extra textChanged.
        if (edit->text() != text)
            edit->setText(text);
    }
    if (m_dbMemo1 != m_writing) {
        const QString text = QString::fromStdString(fieldTextOf(m_bills, "descript"));
        if (m_dbMemo1->toPlainText() != text)
            m_dbMemo1->setPlainText(text);
    }
    // The class and balance labels are always refreshed, since no control writes to them.
    m_dbText1->setText(QString::fromStdString(fieldTextOf(m_bills, "class_name")));
    m_dbText2->setText(QString::fromStdString(fieldTextOf(m_bills, "presum")));
    m_refreshing = false;
    updateReverseButton();
}

void TfrConsumer::updateReverseButton()
{
    // Returns early while the button does not exist yet.
    if (!m_btnReverse)
        return;
    // Only a stored bill that is not itself a reversal offers 冲正.
    const bool stored = m_bills.isActive() && m_bills.currentRow() >= 0 && m_bills.isReadOnly()
        && m_bills.fieldIndex("row_id") >= 0 && valueToInt(m_bills.value("row_id")) > 0;
    const bool reversal = stored && m_bills.fieldIndex("reverses") >= 0 && !m_bills.isNull("reverses");
    // Also hidden while saving is enabled, that is, while the bill has unsaved changes.
    m_btnReverse->setVisible(stored && !reversal && !m_btnSave->isEnabled());
}

void TfrConsumer::setReadOnly(bool readOnly)
{
    m_bills.setReadOnly(readOnly);
    // A stored bill looks what it is: tinted fields without a caret that
    // take no focus, and no buttons that would change it.
    for (QWidget *w : std::initializer_list<QWidget *>{m_dbEdit2, m_dbEdit3, m_dbEdit4, m_dbEdit5, m_dbMemo1}) {
        // Each control's focus policy is stored once, the first time through, so making the bill
        // writable again restores it (for example ClickFocus) instead of NoFocus.
        if (!w->property("writableFocus").isValid())
            w->setProperty("writableFocus", static_cast<int>(w->focusPolicy()));
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(readOnly);
        else
            m_dbMemo1->setReadOnly(readOnly);
        w->setFocusPolicy(readOnly ? Qt::NoFocus : static_cast<Qt::FocusPolicy>(w->property("writableFocus").toInt()));
        if (readOnly && w->hasFocus())
            w->clearFocus();
        QPalette p = w->palette();
        p.setColor(QPalette::Base, readOnly ? QColor(240, 240, 232) : QColor(Qt::white));
        w->setPalette(p);
    }
    m_dbMemo1->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse : Qt::TextEditorInteraction);
    // The scan, member, amount and item buttons follow the read-only state; the save and add
    // buttons come from tdsDataChange below.
    for (ImageButton *b : {m_pngButton1, m_btnFind, m_pngButton2, m_pngButton3})
        b->setEnabled(!readOnly);
    // The refresh comes last because the read-only state changes what billButtons allows.
    tdsDataChange();
}

bool TfrConsumer::hasUnsavedWork() const
{
    return billNeedsSaveQuestion(m_bills);
}

bool TfrConsumer::saveUnsavedWork()
{
    // The bill's own checks and its save question follow; the editor stays
    // open until that question is answered.
    btnSaveClick();
    // btnSaveClick only asks the question and the write happens in its callback, so this returns
    // true only when nothing typed is left to lose.
    return !hasUnsavedWork();
}

void TfrConsumer::closeClick()
{
    closeAfterSaveQuestion(m_context.navigation(), this, this, QStringLiteral("消费单还未保存，要保存吗?"));
}

void TfrConsumer::PNGButton1Click()
{
    if (m_bills.isReadOnly())
        return;
    // The scanned text comes back through cbWX.
    m_context.navigation().scanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(this, &TfrConsumer::cbWX));
}

void TfrConsumer::cbWX(const QString &data)
{
    if (!m_bills.isActive() || m_bills.isReadOnly())
        return;
    // The scanned text looks up the member; without a match the bill stays unchanged and no tip is
    // shown.
    m_cdItem->loadPacket(m_service->query(memberByWxidSql(data)));
    if (m_cdItem->isEmpty())
        return;
    PickedMember member;
    member.rowId = m_cdItem->asInt("row_id");
    member.wxid = QString::fromStdString(m_cdItem->asText("wxid"));
    member.cusName = QString::fromStdString(m_cdItem->asText("cus_name"));
    member.nickname = QString::fromStdString(m_cdItem->asText("nickname"));
    member.className = QString::fromStdString(m_cdItem->asText("class_name"));
    member.balances = m_cdItem->asDouble("balances");
    memberPicked(member);
}

void TfrConsumer::memberPicked(const PickedMember &member)
{
    if (!m_bills.isActive() || m_bills.isReadOnly())
        return;
    // copyPickedMember fills the bill's member fields from the pick.
    copyPickedMember(m_bills, member);
    // The card is charged by its key: a member without a WeChat identifier
    // is charged too, and a shared identifier charges only this card.
    m_cardRowId = member.rowId;
}

void TfrConsumer::btnFindClick()
{
    if (m_bills.isReadOnly())
        return;
    clearActiveControl();
    // The member picker is created once and reused, so it keeps its search while this bill stays
    // open.
    if (!m_memberPicker) {
        m_memberPicker = new TfrFindVip(m_context, this, MemberPickHandler(this, &TfrConsumer::memberPicked), m_panel0);
    }
    m_memberPicker->raise();
    m_memberPicker->show();
    m_panel0->raise();
    m_panel0->show();
    raiseCornerButtons();
}

void TfrConsumer::PNGButton3Click()
{
    if (m_bills.isReadOnly())
        return;
    // A second press closes the open item picker instead of opening another.
    if (m_itemPicker) {
        // The button toggles the picker off; unsaved catalog edits are asked about.
        m_itemPicker->requestClose();
        return;
    }
    clearActiveControl();
    // StayOpen lets several items be picked one after another; each pick calls cb.
    m_itemPicker = new TfrFindNotes(m_context, this, PickMode::StayOpen, PickHandler(this, &TfrConsumer::cb),
                                    Catalog::Items, m_panel0);
    innerFrames().add(m_itemPicker);
    // The member picker is hidden so the two pickers do not overlap in Panel0.
    if (m_memberPicker)
        m_memberPicker->hide();
    innerFrames().show(m_itemPicker);
    raiseCornerButtons();
}

// Appends the item's line to the description and recalculates, so the amount follows every pick.
void TfrConsumer::cb(const TVTI1 &entry)
{
    if (!m_bills.isActive() || m_bills.isReadOnly() || m_bills.currentRow() < 0)
        return;
    if (!m_bills.isEditing())
        m_bills.edit();
    const QString line = itemLine(entry.EntryName, entry.UnitName, entry.Price);
    m_bills.setText("descript", m_bills.asText("descript") + line.toStdString());
    // The amount follows the description it belongs to.
    computeAmount();
}

void TfrConsumer::closeSubScreens()
{
    // A catalog with unsaved edits stays open rather than losing them; its
    // own close asks first.
    if (m_itemPicker && m_itemPicker->isModified())
        return;
    // postKillFrame leads to killFrame, which closes the inner frames.
    postKillFrame(this, nullptr);
}

void TfrConsumer::PNGButton2Click()
{
    closeSubScreens();
    computeAmount();
}

// Returns true only when an amount was written. m_amountTerms is kept even when the result is
// refused or read-only, for the save question. m_termsAmount is cleared first, so a refused
// calculation leaves no old amount for the fromTerms comparison.
bool TfrConsumer::computeAmount()
{
    const QString description = QString::fromStdString(fieldTextOf(m_bills, "descript"));
    const AmountCalculation calc = calculateBillAmount(description);
    if (calc.outcome == AmountCalculation::Outcome::NoDescription)
        return false;
    m_amountTerms = calc.terms;
    m_termsAmount.reset();
    if (calc.outcome == AmountCalculation::Outcome::Refused) {
        m_context.navigation().tip(calc.tip, 2500);
        return false;
    }
    if (!m_bills.isActive() || m_bills.isReadOnly() || m_bills.currentRow() < 0)
        return false; // a stored bill keeps its amount
    m_termsAmount = calc.amount;
    if (!m_bills.isEditing())
        m_bills.edit();
    m_bills.setDouble("amount", calc.amount);
    m_computedFrom = description;
    return true;
}

bool TfrConsumer::amountIsStale() const
{
    // Stale only when an amount was computed and the description changed afterwards. A typed
    // amount clears m_computedFrom, so it is never stale.
    return m_computedFrom && *m_computedFrom != QString::fromStdString(fieldTextOf(m_bills, "descript"));
}

void TfrConsumer::btnSaveClick()
{
    // The name and amount are checked as they stand in the controls, because text that is not a
    // number never reached the record.
    closeSubScreens();
    const BillSaveCheck check = checkBillSave(m_dbEdit2->text(), m_dbEdit4->text());
    if (check != BillSaveCheck::Ok) {
        m_context.navigation().tip(billSaveTip(check, m_dbEdit4->text()), 2500);
        // Focus moves to the field the check refused.
        QLineEdit *field = check == BillSaveCheck::NameMissing ? m_dbEdit2 : m_dbEdit4;
        field->setFocus();
        return;
    }
    if (!m_bills.isReadOnly() && amountIsStale()) {
        // After the recalculation in cbRecalc, the operator presses save again; nothing is saved
        // from this path.
        m_context.navigation().confirm(staleAmountQuestion(), ConfirmCallback(this, &TfrConsumer::cbRecalc));
        return;
    }
    const double amount = Amount::read(m_dbEdit4->text().toStdString(), "消费金额").toDouble();
    // The question may credit the computed terms only while the amount still equals the computed
    // one.
    const bool fromTerms = m_termsAmount && amount::equal(*m_termsAmount, amount);
    QString question = saveQuestion(m_amountTerms, amount, fromTerms);
    // The card's balance is read only for a new bill that has a picked card.
    if (m_cardRowId && !m_bills.isReadOnly()) {
        // The stored balance, which another PC may have changed since the pick.
        const DataPacket card =
            m_service->query("SELECT balances FROM wxVIPcard WHERE row_id=?", {Value{std::int64_t{*m_cardRowId}}});
        if (!card.rows.empty()) {
            const Value &b = card.rows.front().front();
            // A null stored balance counts as 0.
            const QString line = balanceAfterBillLine(amount, isNull(b) ? 0.0 : valueToDouble(b));
            if (!line.isEmpty())
                question += u'\n' + line;
        }
    }
    m_context.navigation().confirm(question, ConfirmCallback(this, &TfrConsumer::cbClick));
}

void TfrConsumer::cbRecalc(QObject *sender)
{
    // Only the question's button tagged 1 goes on; any other answer, or a missing sender, does
    // nothing.
    if (!sender || sender->property("tag").toInt() != 1)
        return;
    computeAmount();
}

void TfrConsumer::cbClick(QObject *sender)
{
    if (!sender || sender->property("tag").toInt() != 1 || !m_bills.isActive() || m_bills.currentRow() < 0)
        return;
    const int rowId = m_bills.fieldIndex("row_id");
    // A non-zero row_id means the record is stored and is updated; otherwise the new bill is
    // written through the ledger.
    if (rowId >= 0 && valueToInt(m_bills.value(rowId)) != 0)
        saveStoredBill();
    else
        saveNewBill();
}

void TfrConsumer::saveNewBill()
{
    if (m_bills.isReadOnly())
        return;
    // The control may have changed since the question was asked.
    const BillSaveCheck check = checkBillSave(m_dbEdit2->text(), m_dbEdit4->text());
    if (check != BillSaveCheck::Ok) {
        m_context.navigation().tip(billSaveTip(check, m_dbEdit4->text()), 2500);
        return;
    }
    if (amountIsStale()) {
        m_context.navigation().tip(QStringLiteral("摘要在计算金额之后改过，请重新计算金额"), 2500);
        return;
    }
    const double amount = Amount::read(m_dbEdit4->text().toStdString(), "消费金额").toDouble();
    long long key = 0;
    try {
        // The ledger returns the stored bill's key, which is then used to read the stored record
        // back.
        key = ledger::saveBill(*m_service, billInput(m_bills, m_cardRowId, amount));
    } catch (const DataError &e) {
        // Nothing was written; the bill stays as it is, to be mended or dropped.
        // A database out of reach, full or busy is told in the error box, in
        // words that say nothing was stored; a refusal of the bill, in a tip.
        if (dataErrorKind(e) != DataErrorKind::Other) {
            reportDataError(e);
            return;
        }
        m_context.navigation().tip(QStringLiteral("无法保存!! ") + QString::fromUtf8(e.what()), 2500);
        return;
    }
    // The record takes what was stored: key, date, presum, amount.
    m_bills.checkBrowseMode();
    RefreshRecord(m_bills, *m_service, "wxconsumer", key);
    m_bills.mergeChangeLog();
    ClearRecordChangeMark(m_bills);
    m_context.navigation().tip(QStringLiteral("已保存! "), 2500);
    setReadOnly(true);
    m_btnApp->setEnabled(true);
    m_btnSave->setEnabled(false);
    m_computedFrom.reset();
    updateReverseButton();
}

void TfrConsumer::saveStoredBill()
{
    // checkBrowseMode posts any pending edit, so changeCount includes it.
    m_bills.checkBrowseMode();
    if (m_bills.changeCount() == 0)
        return;
    if (!storedBillKeepsMoney(m_bills)) {
        m_context.navigation().tip(QStringLiteral("已保存的消费单不能修改金额和会员"), 2500);
        return;
    }
    // The returned number counts failed changes; when it is non-zero the changes stay pending and
    // that number is shown.
    const int failed = m_service->UpdateDelta("wxconsumer", m_bills.delta());
    if (failed != 0) {
        m_context.navigation().tip(QStringLiteral("无法保存!! %1").arg(failed), 2500);
        return;
    }
    // changeCount is read before mergeChangeLog, which empties the change log.
    m_context.navigation().tip(QStringLiteral("%1 项修改保存成功!!").arg(m_bills.changeCount()), 2500);
    m_bills.mergeChangeLog();
    ClearRecordChangeMark(m_bills);
    m_btnApp->setEnabled(true);
    m_btnSave->setEnabled(false);
}

void TfrConsumer::btnAppClick()
{
    setReadOnly(false);
    // Per-bill state is reset so the previous bill's card, terms and computed amount do not carry
    // over. The member picker is deleted to drop its search.
    delete m_memberPicker.data();
    m_cardRowId.reset();
    m_amountTerms.clear();
    m_termsAmount.reset();
    m_computedFrom.reset();
    m_bills.append();
    m_dbEdit4->setText(QStringLiteral("0"));
    m_dbEdit2->setFocus();
}

void TfrConsumer::btnPrintClick()
{
    clearActiveControl();
    // The current record is copied for the receipt; with no current record nothing is printed.
    const std::unique_ptr<ClientDataSet> receipt = CopyCurrentRecord(m_bills);
    if (!receipt)
        return;
    PrintRequest request;
    request.templateName = kReceiptTemplate;
    request.variables = receiptVariables(m_bills);
    request.data = receipt.get();
    request.requester = this;
    // print returns false when no printing is available.
    if (!m_context.print(request))
        m_context.navigation().tip(QStringLiteral("打印功能未安装"), 2500);
}

void TfrConsumer::btnReverseClick()
{
    // Only a stored, read-only bill with a positive row_id can be reversed.
    if (!m_bills.isActive() || m_bills.currentRow() < 0 || !m_bills.isReadOnly())
        return;
    const long long rowId = valueToInt(m_bills.value("row_id"));
    if (rowId <= 0)
        return;
    if (const QString refusal = reversalRefusal(*m_service, m_bills); !refusal.isEmpty()) {
        m_context.navigation().tip(refusal, 2500);
        return;
    }
    // The question shows the amount rounded by the amount rule.
    m_context.navigation().confirm(reversalQuestion(rowId, QString::fromStdString(m_bills.asText("cus_name")),
                                                    amount::round(m_bills.asDouble("amount"))),
                                   ConfirmCallback(this, &TfrConsumer::cbReverse));
}

void TfrConsumer::cbReverse(QObject *sender)
{
    if (!sender || sender->property("tag").toInt() != 1 || !m_bills.isActive() || m_bills.currentRow() < 0)
        return;
    const long long rowId = valueToInt(m_bills.value("row_id"));
    // The returned text is shown as the tip, whatever the outcome.
    const QString done = reverseStoredBill(*m_service, m_bills, rowId);
    m_context.navigation().tip(done, 2500);
    m_btnApp->setEnabled(true);
    updateReverseButton();
}

void TfrConsumer::killFrame(QWidget *)
{
    // The member picker is only hidden: it keeps its search for this bill.
    if (m_memberPicker)
        m_memberPicker->hide();
    // The item picker is closed along with every inner frame, so its pointer is cleared.
    innerFrames().closeAll();
    m_itemPicker = nullptr;
}

void TfrConsumer::raiseCornerButtons()
{
    // The editor can be closed while a picker shows on the right.
    m_btnBack->raise();
    m_btClose->raise();
}

void TfrConsumer::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    layoutControls();
}

void TfrConsumer::layoutControls()
{
    m_transPnl1->setGeometry(rect());
    m_btClose->move(width() - m_btClose->width() - 1, -1);
    m_btnBack->move(m_btClose->x() - m_btnBack->width() - 4, -1);
    // The panel's width is clamped to 0 when the editor is narrower than kPanelLeft.
    m_panel0->setGeometry(kPanelLeft, 0, qMax(0, width() - kPanelLeft), height());
}

} // namespace tallyon
