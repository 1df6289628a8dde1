// The member card editor.
#include "tfrvipedit.h"

#include "amount.h"
#include "clientdataset.h"
#include "dataerror.h"
#include "dataerrortext.h"
#include "dataservice.h"
#include "datasethelpers.h"
#include "imagebutton.h"
#include "ledger.h"
#include "memberrules.h"
#include "memberwidgets.h"
#include "navigator.h"
#include "programcontext.h"
#include "savequestion.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "tfrfindnotes.h"
#include "tfrrecharge.h"
#include "tfrrechargereport.h"
#include "transpanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace tallyon {

namespace {

// Row n of the fields starts at 62 + n*44. The balance (row 6) starts at 326, the last-recharge
// line (row 7) at 370, and the button row at 62 + 8*44 + 14 = 430.
constexpr int kFieldTop = 62;
constexpr int kRowHeight = 44;
constexpr int kLabelLeft = 20;
constexpr int kEditLeft = 116;
constexpr int kEditWidth = 230;
// Panel0, which holds the sub-screens, starts at x 490 and takes the rest of the width.
constexpr int kSidePanelLeft = 490;

} // namespace

// dataSet is the caller's data set, held by reference. The editor writes into it and cancels
// unsaved changes when it closes.
TfrVipEdit::TfrVipEdit(ProgramContext &context, QObject *host, ClientDataSet &dataSet, VipEditMode mode,
                       QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_dataSet(dataSet), m_mode(mode),
      m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frVipEdit"));
    buildControls();

    // A new-member editor opened on a data set with no packet first loads an empty member query,
    // so the columns exist before append.
    if (mode == VipEditMode::NewMember && !m_dataSet.isActive())
        m_dataSet.loadPacket(m_service->query(members::emptyMemberSql()));

    // State changes recompute the buttons. Data changes redisplay the fields, except during
    // fieldEdited's own write, so typing is not echoed back over the field being edited.
    m_stateObserver = m_dataSet.addStateObserver([this](DataSetState) { updateButtons(); });
    m_dataObserver = m_dataSet.addDataObserver([this](const DataChangeEvent &) {
        if (!m_writing)
            showRecord();
    });

    if (mode == VipEditMode::NewMember) {
        // The blank row has no key yet, so "增加" stays off until the first save. The balance shows
        // 0.
        m_dataSet.append();
        m_btnApp->setEnabled(false);
        showRecord();
        m_dbEdit7->setText(QStringLiteral("0"));
    } else {
        showRecord();
        // When editing an existing member, the "增加" button is hidden for good.
        m_btnApp->hide();
    }
    updateButtons();
    showMadeControls(this);
}

TfrVipEdit::~TfrVipEdit()
{
    releaseDataSet();
}

void TfrVipEdit::releaseDataSet()
{
    // m_released makes this run once, even if it is called before the destructor.
    if (m_released)
        return;
    m_released = true;
    m_dataSet.removeObserver(m_stateObserver);
    m_dataSet.removeObserver(m_dataObserver);
    // Closing the editor drops what was not saved; the page's grid shows
    // the stored values again.
    if (m_dataSet.isActive())
        m_dataSet.cancelUpdates();
}

void TfrVipEdit::buildControls()
{
    m_title = members::makeTitle(this, QStringLiteral("会员资料编辑"));
    m_title->setGeometry(kLabelLeft, 14, 300, 30);
    addDragHandle(m_title);

    m_dbEdit1 = addField("DBEdit1", QStringLiteral("微信id:"), "wxid", 0, true);
    m_dbEdit2 = addField("DBEdit2", QStringLiteral("名称:"), "cus_name", 1, false);
    m_dbEdit3 = addField("DBEdit3", QStringLiteral("昵称:"), "nickname", 2, false);
    m_dbEdit4 = addField("DBEdit4", QStringLiteral("电话:"), "cus_tel", 3, false);
    m_dbEdit5 = addField("DBEdit5", QStringLiteral("地址:"), "cus_addr", 4, false);
    m_dbEdit6 = addField("DBEdit6", QStringLiteral("会员类别:"), "class_name", 5, false);
    m_dbEdit7 = addField("DBEdit7", QStringLiteral("余额:"), "balances", 6, true);

    // side = 116 + 230 + 10 = 356, the x of the buttons to the right of the fields.
    const int side = kEditLeft + kEditWidth + 10;
    m_pngButton1 = members::makeActionButton(this, "PNGButton1", QStringLiteral("获取"), "fetch");
    m_pngButton1->setToolTip(QStringLiteral("获取二维码"));
    m_pngButton1->setGeometry(side, kFieldTop, 100, 32);
    connect(m_pngButton1, &QAbstractButton::clicked, this, &TfrVipEdit::PNGButton1Click);

    m_btnFind = members::makeIconButton(this, "btnFind", QStringLiteral("选择类别"), "class");
    // This lines up with the class row (row 5): 62 + 220 + 2 = 284.
    m_btnFind->setGeometry(side, kFieldTop + 5 * kRowHeight + 2, 28, 28);
    connect(m_btnFind, &QAbstractButton::clicked, this, &TfrVipEdit::btnFindClick);

    m_pngButton2 = members::makeActionButton(this, "PNGButton2", QStringLiteral("充值"), "recharge");
    m_pngButton2->setGeometry(side, kFieldTop + 6 * kRowHeight, 100, 32);
    m_pngButton2->setEnabled(false);
    connect(m_pngButton2, &QAbstractButton::clicked, this, &TfrVipEdit::PNGButton2Click);

    auto *regLabel = new QLabel(QStringLiteral("上次充值:"), this);
    regLabel->setObjectName(QStringLiteral("Label4"));
    regLabel->setGeometry(kLabelLeft, kFieldTop + 7 * kRowHeight, kEditLeft - kLabelLeft - 6, 32);
    regLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_dbText1 = new QLabel(this);
    m_dbText1->setObjectName(QStringLiteral("DBText1"));
    m_dbText1->setToolTip(QStringLiteral("上次充值时间"));
    m_dbText1->setFont(verdanaFont(16));
    setTextColor(m_dbText1, QColor(40, 40, 40));
    m_dbText1->setGeometry(kEditLeft, kFieldTop + 7 * kRowHeight, kEditWidth, 32);

    m_btnHissory = members::makeActionButton(this, "btnHissory", QStringLiteral("历史记录"), "history");
    m_btnHissory->setGeometry(side, kFieldTop + 7 * kRowHeight, 120, 32);
    m_btnHissory->setEnabled(false);
    connect(m_btnHissory, &QAbstractButton::clicked, this, &TfrVipEdit::btnHissoryClick);

    const int buttonsTop = kFieldTop + 8 * kRowHeight + 14;
    m_btnApp = members::makeActionButton(this, "btnApp", QStringLiteral("增加"), "add");
    m_btnApp->setTag(2);
    m_btnApp->setGeometry(kEditLeft, buttonsTop, 100, 36);
    m_btnApp->setEnabled(false);
    connect(m_btnApp, &QAbstractButton::clicked, this, &TfrVipEdit::btnAppClick);

    m_btnSave = members::makeActionButton(this, "btnSave", QStringLiteral("保存"), "save");
    m_btnSave->setTag(1);
    m_btnSave->setGeometry(kEditLeft + 120, buttonsTop, 100, 36);
    m_btnSave->setEnabled(false);
    connect(m_btnSave, &QAbstractButton::clicked, this, &TfrVipEdit::btnSaveClick);

    // The recharge reads and writes the card inside one transaction, so
    // recharges made at the same moment elsewhere are not lost.
    m_label5 = new QLabel(QStringLiteral("说明：每次充值都在一个事务中读取并写入卡内余额，多处同时充值也不会丢失。"), this);
    m_label5->setObjectName(QStringLiteral("Label5"));
    m_label5->setWordWrap(true);
    m_label5->setFont(verdanaFont(14));
    m_label5->setGeometry(kLabelLeft, buttonsTop + 52, 440, 44);
    addDragHandle(m_label5);

    m_btnBack = members::makeIconButton(this, "btnBack", QStringLiteral("返回"), "back");
    connect(m_btnBack, &QAbstractButton::clicked, this, &TfrVipEdit::closeClick);
    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrVipEdit::closeClick);

    m_transPnl1 = new TransPanel(this);
    m_transPnl1->setObjectName(QStringLiteral("TransPnl1"));
    m_transPnl1->hide();
    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel0->hide();
    // The class picker and the recharge history are placed inside Panel0.
    innerFrames().setHolder(m_panel0);
}

QLineEdit *TfrVipEdit::addField(const char *name, const QString &label, const char *field, int row, bool readOnly)
{
    const int top = kFieldTop + row * kRowHeight;
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(field));
    caption->setGeometry(kLabelLeft, top, kEditLeft - kLabelLeft - 6, 32);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setFont(verdanaFont(16));

    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // The "field" property ties each edit to its column. showRecord and btnSaveClick read it back.
    edit->setProperty("field", QString::fromLatin1(field));
    edit->setFont(verdanaFont(16));
    setTextColor(edit, QColor(40, 40, 40));
    edit->setFrame(true);
    edit->setGeometry(kEditLeft, top, kEditWidth, 32);
    edit->setReadOnly(readOnly);
    if (readOnly) {
        // Tinted: the value comes from a scan or from the ledger.
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(236,242,246); }"));
        edit->setFocusPolicy(Qt::NoFocus);
    } else {
        // textEdited fires only for user edits, not for setText, so showRecord's updates never
        // loop back into the data set. field is a string literal, so the lambda's copy stays
        // valid.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) { fieldEdited(field, text); });
    }
    return edit;
}

void TfrVipEdit::showRecord()
{
    // A field shows empty when the set is inactive, has no current row, or lacks the column.
    for (QLineEdit *edit : {m_dbEdit1, m_dbEdit2, m_dbEdit3, m_dbEdit4, m_dbEdit5, m_dbEdit6, m_dbEdit7}) {
        const std::string field = edit->property("field").toString().toStdString();
        QString text;
        if (m_dataSet.isActive() && m_dataSet.currentRow() >= 0 && m_dataSet.fieldIndex(field) >= 0)
            text = QString::fromStdString(m_dataSet.asText(field));
        // A card not stored yet has the balance the database will give it.
        if (edit == m_dbEdit7 && text.isEmpty() && m_dataSet.isActive() && m_dataSet.currentRow() >= 0)
            text = QStringLiteral("0");
        // Fields are only rewritten when their text differs, so unchanged fields keep their
        // cursor.
        if (edit->text() != text)
            edit->setText(text);
    }
    QString regdate;
    if (m_dataSet.isActive() && m_dataSet.currentRow() >= 0 && m_dataSet.fieldIndex("regdate") >= 0)
        regdate = QString::fromStdString(dateTimeText(m_dataSet.value("regdate")));
    m_dbText1->setText(regdate);
}

void TfrVipEdit::fieldEdited(const char *field, const QString &text)
{
    if (!m_dataSet.isActive() || m_dataSet.currentRow() < 0)
        return;
    // m_writing mutes the data observer for this write. The catch clears the flag before
    // rethrowing, so a failed setText does not turn redisplay off for good.
    m_writing = true;
    try {
        if (!m_dataSet.isEditing())
            m_dataSet.edit();
        m_dataSet.setText(field, text.toStdString());
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
}

long long TfrVipEdit::currentRowId() const
{
    // 0 means not stored: no current row, or a row appended and not yet saved, whose row_id is
    // null.
    if (!m_dataSet.isActive() || m_dataSet.currentRow() < 0 || m_dataSet.isNull("row_id"))
        return 0;
    return m_dataSet.asInt("row_id");
}

void TfrVipEdit::updateButtons()
{
    members::EditorSnapshot s;
    s.editing = m_dataSet.isEditing();
    s.stored = currentRowId() > 0;
    s.unsavedChanges = members::hasUnsavedChanges(m_dataSet);
    // The button's current state is passed in, so the rule can keep "增加" as it is.
    s.appEnabled = m_btnApp->isEnabled();
    const members::EditorButtons b = members::editorButtons(s);
    m_btnApp->setEnabled(b.app);
    m_btnSave->setEnabled(b.save);
    m_pngButton2->setEnabled(b.recharge);
    m_btnHissory->setEnabled(b.history);
}

void TfrVipEdit::cbWX(const QString &data)
{
    if (!m_dataSet.isActive() || m_dataSet.currentRow() < 0)
        return;
    if (!m_dataSet.isEditing())
        m_dataSet.edit();
    // The data observer then shows the scanned id in the read-only DBEdit1.
    m_dataSet.setText("wxid", data.toStdString());
}

void TfrVipEdit::pickClass(const QString &name)
{
    if (!m_dataSet.isActive() || m_dataSet.currentRow() < 0)
        return;
    if (!m_dataSet.isEditing())
        m_dataSet.edit();
    m_dataSet.setText("class_name", name.toStdString());
}

void TfrVipEdit::cbRecharge(double amount)
{
    const long long rowId = currentRowId();
    // A recharge works on the stored row. A new row or unsaved edits must be saved first.
    if (rowId <= 0 || members::hasUnsavedChanges(m_dataSet)) {
        m_context.navigation().tip(QStringLiteral("请先保存会员资料再充值"), 2500);
        return;
    }
    // The question shows what the stored balance becomes, not what the
    // list last read.
    RefreshRecord(m_dataSet, *m_service, "wxVIPcard", rowId);
    // Example: a stored balance of 12.5 with an amount of 20 makes the question show 32.5.
    const double balance = m_dataSet.isNull("balances") ? 0 : amount::round(m_dataSet.asDouble("balances"));
    // The amount waits here for the answer.
    m_pendingRecharge = amount;
    TfrConfirm *question =
        m_context.navigation().confirm(members::rechargeQuestion(QString::fromStdString(m_dataSet.asText("cus_name")),
                                                                 amount, amount::add(balance, amount)),
                                       ConfirmCallback(this, &TfrVipEdit::cbRechargeConfirmed));
    // The question takes the place of the recharge overlay, whose panel is
    // showing: the frame then shows at once, before its text and buttons
    // are made, and they must be shown as well.
    if (question)
        showMadeControls(question);
}

void TfrVipEdit::cbRechargeConfirmed(QObject *sender)
{
    // The amount is taken and cleared first, so any answer, yes or no, uses it up. A second
    // callback finds nothing.
    const std::optional<double> amount = m_pendingRecharge;
    m_pendingRecharge.reset();
    // Only the button with tag 1 goes on to recharge.
    if (!sender || sender->property("tag").toInt() != 1 || !amount)
        return;
    rechargeCard(*amount);
}

bool TfrVipEdit::rechargeCard(double amount)
{
    const long long rowId = currentRowId();
    // This is checked again because the record may have changed while the question was open.
    if (rowId <= 0 || members::hasUnsavedChanges(m_dataSet)) {
        m_context.navigation().tip(QStringLiteral("请先保存会员资料再充值"), 2500);
        return false;
    }
    try {
        ledger::recharge(*m_service, rowId, amount);
        // The row is reread, so the balance and last-recharge fields show what was stored.
        RefreshRecord(m_dataSet, *m_service, "wxVIPcard", rowId);
    } catch (const DataError &e) {
        // Nothing was stored. A database out of reach, full or busy is told
        // in the error box, in words that say so; a refusal, in a tip.
        if (dataErrorKind(e) != DataErrorKind::Other) {
            reportDataError(e);
            return false;
        }
        m_context.navigation().tip(QStringLiteral("充值失败! ") + QString::fromUtf8(e.what()), 2500);
        return false;
    }
    updateButtons();
    m_context.navigation().tip(QStringLiteral("充值成功!"), 2500);
    return true;
}

bool TfrVipEdit::wxidHeldElsewhere(const QString &wxid, long long rowId)
{
    if (wxid.isEmpty())
        return false;
    const DataPacket holders = m_service->query(members::wxidHoldersSql(wxid, rowId));
    if (holders.rows.empty())
        return false;
    // The second column of the first row found is named as the holder in the tip.
    const QString holder = QString::fromStdString(valueToText(holders.rows.front().at(1)));
    m_context.navigation().tip(QStringLiteral("此微信id已属于会员“%1”，不能重复使用").arg(holder), 2500);
    return true;
}

void TfrVipEdit::btnSaveClick()
{
    // An open sub-screen closes once the save has run.
    QCoreApplication::postEvent(this, new KillFrameEvent(nullptr));
    if (!m_dataSet.isActive() || m_dataSet.currentRow() < 0)
        return;
    if (const std::optional<QString> tip = members::nameMissingTip(m_dbEdit2->text())) {
        m_context.navigation().tip(*tip, 2500);
        m_dbEdit2->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Longer texts would be kept by the file but not by the column's size.
    const std::pair<QLineEdit *, QString> sized[] = {{m_dbEdit2, QStringLiteral("名称")},
                                                     {m_dbEdit3, QStringLiteral("昵称")},
                                                     {m_dbEdit4, QStringLiteral("电话")},
                                                     {m_dbEdit5, QStringLiteral("地址")},
                                                     {m_dbEdit6, QStringLiteral("会员类别")}};
    for (const auto &[edit, label] : sized) {
        const std::string field = edit->property("field").toString().toStdString();
        if (const std::optional<QString> tip = members::fieldTooLongTip(edit->text(), field, label)) {
            m_context.navigation().tip(*tip, 2500);
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Blanks around the name are no part of it.
    if (m_dbEdit2->text() != m_dbEdit2->text().trimmed()) {
        const QString trimmed = m_dbEdit2->text().trimmed();
        m_dbEdit2->setText(trimmed);
        fieldEdited("cus_name", trimmed);
    }
    if (wxidHeldElsewhere(QString::fromStdString(m_dataSet.asText("wxid")), currentRowId()))
        return;
    // The row id decides between insert and update. A row without a key is always inserted.
    if (currentRowId() <= 0)
        saveNewMember();
    else
        saveChanges();
    updateButtons();
}

void TfrVipEdit::saveNewMember()
{
    // Posts a pending edit before its fields are read.
    m_dataSet.checkBrowseMode();
    ledger::MemberInput member;
    member.wxid = m_dataSet.asText("wxid");
    member.cusName = m_dataSet.asText("cus_name");
    member.nickname = m_dataSet.asText("nickname");
    member.cusTel = m_dataSet.asText("cus_tel");
    member.cusAddr = m_dataSet.asText("cus_addr");
    member.className = m_dataSet.asText("class_name");
    // addMember returns the new row's key.
    const long long key = ledger::addMember(*m_service, member);
    // The stored row (its key and defaults) becomes the record, so that a
    // later change of this member is saved as a change of that row.
    RefreshRecord(m_dataSet, *m_service, "wxVIPcard", key);
    m_context.navigation().tip(QStringLiteral("已保存! "), 2500);
    m_btnApp->setEnabled(true);
    // The page uses this to show and select the new member.
    emit memberSaved(key);
}

void TfrVipEdit::saveChanges()
{
    m_dataSet.checkBrowseMode();
    // The count is taken before UpdateDelta, for the success tip.
    const int changes = m_dataSet.changeCount();
    if (changes == 0)
        return;
    const int failed = m_service->UpdateDelta("wxVIPcard", m_dataSet.delta());
    // On failure, the change log is kept, so pressing save again retries the same changes.
    if (failed != 0) {
        m_context.navigation().tip(QStringLiteral("无法保存!! %1").arg(failed), 2500);
        return;
    }
    m_context.navigation().tip(QStringLiteral("%1 项修改保存成功!!").arg(changes), 2500);
    // The applied changes become the base, so hasUnsavedChanges turns false.
    m_dataSet.mergeChangeLog();
    ClearRecordChangeMark(m_dataSet);
    m_btnApp->setEnabled(true);
}

bool TfrVipEdit::hasUnsavedWork() const
{
    // After release, the data set is no longer watched, so no save question is asked.
    return !m_released && members::needsSaveQuestion(m_dataSet);
}

bool TfrVipEdit::saveUnsavedWork()
{
    btnSaveClick();
    // Returns false when a check stopped the save, such as a missing name or an id held elsewhere.
    return !members::hasUnsavedChanges(m_dataSet);
}

void TfrVipEdit::closeClick()
{
    closeAfterSaveQuestion(m_context.navigation(), this, this, QStringLiteral("会员资料已修改，要保存吗?"));
}

void TfrVipEdit::btnAppClick()
{
    if (!m_dataSet.isActive())
        return;
    // Starts another member without leaving the editor. The balance shows 0 until the first save.
    m_dataSet.append();
    showRecord();
    m_dbEdit7->setText(QStringLiteral("0"));
    m_dbEdit2->setFocus(Qt::OtherFocusReason);
}

void TfrVipEdit::PNGButton1Click()
{
    m_context.navigation().scanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(this, &TfrVipEdit::cbWX));
}

void TfrVipEdit::btnFindClick()
{
    // A second click closes whatever sub-screen is open, the picker or the history.
    if (m_subScreen) {
        QCoreApplication::postEvent(this, new KillFrameEvent(nullptr));
        return;
    }
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // The class catalog closes itself after one pick.
    auto *picker = new TfrFindNotes(m_context, this, PickMode::CloseAfterPick,
                                    PickHandler(this, [this](const TVTI1 &entry) { pickClass(entry.EntryName); }),
                                    Catalog::MemberClasses, m_panel0);
    m_subScreen = picker;
    innerFrames().add(picker);
    innerFrames().show(picker);
}

void TfrVipEdit::btnHissoryClick()
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // The history is made once per opening, and TransPnl1 is raised over the editor. If a
    // sub-screen is already open, that one is shown again, whichever it is.
    if (!m_subScreen) {
        auto *history = new TfrRechargeReport(m_context, this, currentRowId(), QString::fromStdString(m_dataSet.asText("wxid")),
                                              QString::fromStdString(m_dataSet.asText("cus_name")), m_panel0);
        m_subScreen = history;
        innerFrames().add(history);
        m_transPnl1->raise();
        m_transPnl1->show();
    }
    innerFrames().show(m_subScreen);
}

void TfrVipEdit::PNGButton2Click()
{
    Navigator &navigation = m_context.navigation();
    const long long rowId = currentRowId();
    // Without an overlay host, a stored row, or with unsaved edits, the click does nothing.
    if (!navigation.overlayHost() || rowId <= 0 || members::hasUnsavedChanges(m_dataSet))
        return;
    // The overlay shows the stored balance, not what the grid last read.
    RefreshRecord(m_dataSet, *m_service, "wxVIPcard", rowId);
    // The overlay gets the stored value, unrounded.
    const double balance = m_dataSet.isNull("balances") ? 0 : m_dataSet.asDouble("balances");
    navigation.openOverlay<TfrRecharge>(
        [&](QWidget *panel) { return new TfrRecharge(navigation, balance, this, panel); });
}

void TfrVipEdit::killFrame(QWidget *)
{
    // Clearing m_subScreen lets the next click make a fresh sub-screen.
    innerFrames().closeAll();
    m_transPnl1->lower();
    m_transPnl1->hide();
    m_subScreen = nullptr;
}

QWidget *TfrVipEdit::firstInputField() const
{
    return m_dbEdit2;
}

void TfrVipEdit::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    if (!m_panel0)
        return; // a resize while the controls are being made
    m_btClose->move(width() - m_btClose->width() - 1, -1);
    // The back button sits just left of the close button, 4 px apart.
    m_btnBack->move(width() - m_btClose->width() - m_btnBack->width() - 4, -1);
    m_transPnl1->setGeometry(rect());
    // qMax keeps the panel's width at 0 when the editor is narrower than 490 px.
    m_panel0->setGeometry(kSidePanelLeft, 0, qMax(0, width() - kSidePanelLeft), height());
}

} // namespace tallyon
