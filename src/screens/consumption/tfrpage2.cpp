// The consumption page: controls, search, sub-screens and printing.
#include "tfrpage2.h"

#include "billrules.h"
#include "billwidgets.h"
#include "chartscreens.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridcolumnchooser.h"
#include "gridlayout.h"
#include "imagebutton.h"
#include "printrequest.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tbox.h"
#include "navigator.h"
#include "tfmshowtip.h"
#include "tfrconsumer.h"
#include "tfrconutils.h"
#include "transpanel.h"
#include "tskinform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace tallyon {

namespace {

// The controls lie in rows above the list, so the list has the page's
// whole width; a row that does not fit the width moves to the next line.
constexpr int kLeft = 24;
constexpr int kMargin = 16;     ///< the list's left and right margin
constexpr int kGap = 12;        ///< between controls in a row
constexpr int kRowTop = 4;      ///< the title and the action buttons
constexpr int kRowHeight = 42;
constexpr int kBoxHeight = 48;  ///< the box of 搜索, 栅格设置 and 打印
constexpr int kBoxWidth = 256;
// The search box is kept between these widths; layoutControls gives it the space that is left of
// its row, within these bounds.
constexpr int kEditMin = 240;   ///< the search box, when it shares a row
constexpr int kEditMax = 480;

// Called before an inner frame opens or printing starts, so no control of the page keeps the
// keyboard focus under what comes next.
void clearActiveControl()
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

} // namespace

// The data set exists before buildControls, because the grid set up below is bound to it.
// layoutControls runs last, once every control exists.
TfrPage2::TfrPage2(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel)
    : TfrFlyFrame(mainWindow, parentPanel), m_context(context), m_service(context),
      m_cds(std::make_unique<ClientDataSet>())
{
    setObjectName(QStringLiteral("frPage2"));
    setAutoFillBackground(true);
    setBackground(this, Qt::white);
    setFont(verdanaFont(15));
    buildControls();

    // What the main window does when it places the page.
    m_grid->setTitleHeight(24);
    m_grid->setDataRowHeight(26);
    m_grid->setFooterRowCount(1);
    m_grid->setAllowEdit(false);
    m_grid->setAllowInsert(false);
    m_grid->setAllowDelete(false);
    m_grid->setDataSet(m_cds.get());
    // The same "consumer" key is used to load, to save on column resize, and in the column
    // chooser, so all three work on one stored layout.
    LoadGridLayout(m_context, *m_grid, QStringLiteral("consumer"));
    m_grid->setCellParamsHandler([](int row, int, CellParams &params) {
        // Every fifth record (counted from 1) is shaded.
        params.background = (row + 1) % 5 == 0 ? QColor(0xED, 0xEE, 0xF1) : QColor(Qt::white);
    });
    // The totals are worked out from the whole data set each time a footer cell is asked for. The
    // first visible column is flagged, so billFooterText can give it a different text from the
    // other columns.
    m_grid->setFooterParamsHandler([this](int c, FooterCell &cell) {
        cell.alignment = Qt::AlignCenter;
        cell.text = billFooterText(billTotals(*m_cds), m_grid->column(c).fieldName, m_grid->isFirstVisibleColumn(c));
    });
    connect(m_grid, &DataGrid::columnWidthsChanged, this,
            [this] { SaveGridLayout(m_context, *m_grid, QStringLiteral("consumer")); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The title row and the space below the last row give no index.
        if (index.isValid())
            openBill(index.row());
    });
    layoutControls();
}

TfrPage2::~TfrPage2()
{
    // The editors (also one closed but not yet deleted) and the grid work on
    // cds, which goes before the children do.
    for (const QPointer<TfrConsumer> &editor : std::as_const(m_editors))
        delete editor.data();
    // The grid lets go of cds before the unique_ptr frees it, which happens before the QObject
    // base deletes the grid.
    m_grid->setDataSet(nullptr);
}

void TfrPage2::buildControls()
{
    m_label1 = bills::makeTitle(this, QStringLiteral("消费管理"));
    m_label1->resize(m_label1->sizeHint().width() + 8, 36);
    // The title is a handle for dragging the main window; see eventFilter.
    m_label1->installEventFilter(this);

    m_btnAdd = bills::makeActionButton(this, "btnAdd", QStringLiteral("增加消费单"), "add.svg");
    m_btnAdd->resize(160, kRowHeight);
    connect(m_btnAdd, &QAbstractButton::clicked, this, &TfrPage2::btnAddClick);
    m_btnMenu = bills::makeActionButton(this, "btnMenu", QStringLiteral("消费统计"), "chart.svg");
    m_btnMenu->setToolTip(QStringLiteral("更多功能"));
    m_btnMenu->resize(150, kRowHeight);
    connect(m_btnMenu, &QAbstractButton::clicked, this, &TfrPage2::btnMenuClick);

    auto makeBox = [this](const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(verdanaFont(15));
        box->resize(box->sizeHint().width() + 8, 26);
        // clicked fires only on a user click, not on setChecked, so the loop in CheckBox1MouseUp
        // does not call back into itself.
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox1MouseUp(box); });
        return box;
    };
    m_checkBox1 = makeBox("CheckBox1", QStringLiteral("一天内"));
    m_checkBox2 = makeBox("CheckBox2", QStringLiteral("一月内"));
    m_checkBox3 = makeBox("CheckBox3", QStringLiteral("其它时间段"));
    // The page opens on the first period. The three boxes act as one choice, kept by
    // CheckBox1MouseUp.
    m_checkBox1->setChecked(true);

    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->resize(320, 34);
    const QDate today = QDate::currentDate();
    auto makeDate = [this](const char *name, const QDate &date, int x) {
        auto *d = new QDateEdit(date, m_panel1);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setFont(verdanaFont(14));
        d->setGeometry(x, 2, 140, 30);
        return d;
    };
    // The range starts on the first day of the current month and ends today. currentSearch reads
    // both dates for every search, but only the third period uses them.
    m_d1 = makeDate("D1", QDate(today.year(), today.month(), 1), 0);
    auto *to = new QLabel(QStringLiteral("至"), m_panel1);
    to->setObjectName(QStringLiteral("Label3"));
    to->setAlignment(Qt::AlignCenter);
    to->setGeometry(140, 2, 40, 30);
    m_d2 = makeDate("D2", today, 180);
    // Shown only while the third period is chosen.
    m_panel1->hide();

    m_editBox = new QLineEdit(this);
    m_editBox->setObjectName(QStringLiteral("EditBox"));
    m_editBox->setToolTip(billSearchHint());
    m_editBox->setPlaceholderText(billSearchHint());
    m_editBox->setProperty("tag", 255);
    m_editBox->setFont(verdanaFont(15));
    bills::initBillIcons();
    m_editBoxButton = m_editBox->addAction(QIcon(QStringLiteral(":/bills/billicons/scan.svg")), QLineEdit::TrailingPosition);
    m_editBoxButton->setObjectName(QStringLiteral("EditBoxButton"));
    m_editBoxButton->setToolTip(QStringLiteral("微信扫码搜索"));
    connect(m_editBoxButton, &QAction::triggered, this, &TfrPage2::EditBoxButtonClick);
    // Return searches just as the 搜索 button does.
    connect(m_editBox, &QLineEdit::returnPressed, this, &TfrPage2::btnSearchClick);
    m_editBox->installEventFilter(this);

    m_box1 = new TBox(this);
    m_box1->setObjectName(QStringLiteral("Box1"));
    m_box1->setBorderColor(QColor(200, 200, 200));
    // Inside the 256 px box, 搜索 spans x 4 to 124, 栅格设置 140 to 190 and 打印 198 to 248.
    m_box1->resize(kBoxWidth, kBoxHeight);
    m_btnSearch = bills::makeActionButton(m_box1, "btnSearch", QStringLiteral("搜索"), "search.svg");
    m_btnSearch->setToolTip(QStringLiteral("扫微信选择"));
    m_btnSearch->setGeometry(4, 3, 120, kRowHeight);
    connect(m_btnSearch, &QAbstractButton::clicked, this, &TfrPage2::btnSearchClick);
    m_btOption = bills::makeFlatButton(m_box1, "btOption", QStringLiteral("栅格设置"), "grid.svg");
    m_btOption->setGeometry(140, 6, 50, 36);
    connect(m_btOption, &QAbstractButton::clicked, this, &TfrPage2::btOptionClick);
    m_btPrint = bills::makeFlatButton(m_box1, "btPrint", QStringLiteral("打印"), "print.svg");
    m_btPrint->setGeometry(198, 6, 50, 36);
    connect(m_btPrint, &QAbstractButton::clicked, this, &TfrPage2::btPrintClick);

    m_btnReverse = bills::makeActionButton(this, "btnReverse", QStringLiteral("冲正"), "back.svg");
    m_btnReverse->setToolTip(QStringLiteral("冲正表格中选中的消费单"));
    m_btnReverse->resize(120, kRowHeight);
    // 冲正 and the hint are shown only while the grid lists at least one bill; see showResult.
    m_btnReverse->hide();
    connect(m_btnReverse, &QAbstractButton::clicked, this, &TfrPage2::btnReverseClick);

    m_label0 = new QLabel(QStringLiteral("表格中单据双击可进入详情"), this);
    m_label0->setObjectName(QStringLiteral("Label0"));
    setTextColor(m_label0, QColor(143, 143, 143));
    m_label0->resize(m_label0->sizeHint().width() + 8, 26);
    m_label0->installEventFilter(this);
    m_label0->hide();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("双击进入会员详情"));
    m_grid->hide();

    m_transPnl1 = new TransPanel(this);
    m_transPnl1->setObjectName(QStringLiteral("TransPnl1"));
    m_transPnl1->hide();
    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel0->setAutoFillBackground(true);
    setBackground(m_panel0, Qt::white);
    m_panel0->hide();
    // Inner frames (the bill editor and the statistics) open on Panel0 over the whole page, with
    // the TransPanel as the cover that innerFrames uses.
    innerFrames().setHolder(m_panel0, m_transPnl1);
}

BillSearch TfrPage2::currentSearch() const
{
    BillSearch s;
    s.text = m_editBox->text();
    // CheckBox1MouseUp keeps exactly one box checked, so the last case means the third box, the
    // date range.
    s.period = m_checkBox1->isChecked()   ? BillPeriod::Today
               : m_checkBox2->isChecked() ? BillPeriod::ThisMonth
                                          : BillPeriod::Range;
    s.from = m_d1->date();
    s.to = m_d2->date();
    return s;
}

// Clicking the box that is already chosen unchecks it, so the data set is not closed; the loop
// below checks it again, so the choice does not change.
void TfrPage2::CheckBox1MouseUp(QCheckBox *clicked)
{
    if (clicked->isChecked()) {
        // Another period: the listed bills no longer answer the choice.
        m_cds->close();
        showResult(false);
    }
    for (QCheckBox *box : {m_checkBox1, m_checkBox2, m_checkBox3})
        box->setChecked(box == clicked);
    m_panel1->setVisible(m_checkBox3->isChecked());
    // Showing or hiding the range panel moves the search box, and may move it to a row of its own.
    layoutControls();
}

void TfrPage2::showResult(bool shown)
{
    m_grid->setVisible(shown);
    m_label0->setVisible(shown);
    m_btnReverse->setVisible(shown);
}

void TfrPage2::btnSearchClick()
{
    m_context.navigation().dismissTip();
    const BillSearch search = currentSearch();
    // A range that ends before it starts would only list nothing.
    if (const QString problem = billSearchProblem(search); !problem.isEmpty()) {
        m_context.navigation().tip(problem, 2500);
        return;
    }
    const DataPacket result = m_service->query(billSearchSql(search));
    // Controls stay off while the packet loads, and are turned back on even if loading throws,
    // before the exception passes on, so the grid is never left cut off from the data.
    m_cds->disableControls();
    try {
        m_cds->loadPacket(result);
    } catch (...) {
        m_cds->enableControls();
        throw;
    }
    m_cds->enableControls();
    QCoreApplication::processEvents();
    const int rows = m_cds->recordCount();
    showResult(rows > 0);
    // Run after showResult, because updateScrollBar does nothing while the grid is hidden.
    updateScrollBar();
    if (const QString tip = billSearchResultTip(rows, search); !tip.isEmpty())
        m_context.navigation().tip(tip, 2500);
}

// A scanned text is searched for at once, just as if it had been typed and Return pressed.
void TfrPage2::cbWX(const QString &data)
{
    m_editBox->setText(data);
    btnSearchClick();
}

void TfrPage2::EditBoxButtonClick()
{
    m_context.navigation().scanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(this, &TfrPage2::cbWX), 30);
}

bool TfrPage2::eventFilter(QObject *watched, QEvent *event)
{
    // EditBoxDblClick: empties the box; the listed bills stay.
    if (watched == m_editBox && event->type() == QEvent::MouseButtonDblClick) {
        m_editBox->clear();
        // Returning true eats the double-click, so the line edit does not also select a word.
        return true;
    }
    // FrameMouseMove: dragging the title or the hint moves the main window.
    if ((watched == m_label1 || watched == m_label0) && event->type() == QEvent::MouseMove
        && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)) {
        startWindowDrag(window());
        return true;
    }
    return TfrFlyFrame::eventFilter(watched, event);
}

// Only one bill editor exists at a time. When one is already open, it is shown again as it is, and
// storedBill does not change its mode.
void TfrPage2::openConsumer(bool storedBill)
{
    clearActiveControl();
    if (!m_consumer) {
        m_consumer = new TfrConsumer(m_context, this, *m_cds, storedBill ? BillMode::StoredBill : BillMode::NewBill,
                                     m_panel0);
        innerFrames().add(m_consumer);
        // Pointers to editors that have already been deleted are dropped, so the list holds only
        // those the destructor must still delete.
        m_editors.removeAll(nullptr);
        m_editors.append(m_consumer);
    }
    innerFrames().show(m_consumer);
}

void TfrPage2::btnAddClick()
{
    openConsumer(false);
}

void TfrPage2::openBill(int row)
{
    m_context.navigation().dismissTip();
    if (!m_cds->isActive() || row < 0 || row >= m_cds->recordCount())
        return;
    // The current row moves only when no editor is open, so an open editor keeps the bill it is
    // showing.
    if (!m_consumer)
        m_cds->moveTo(row);
    openConsumer(true);
}

void TfrPage2::btnReverseClick()
{
    m_context.navigation().dismissTip();
    if (!m_cds->isActive() || m_cds->currentRow() < 0)
        return;
    // A non-empty refusal from reversalRefusal explains why the selected bill cannot be reversed.
    if (const QString refusal = reversalRefusal(*m_service, *m_cds); !refusal.isEmpty()) {
        m_context.navigation().tip(refusal, 2500);
        return;
    }
    // The row id is kept because the current row may move while the question is open; cbReverse
    // acts on this id, not on the selection.
    m_reverseRowId = valueToInt(m_cds->value("row_id"));
    m_context.navigation().confirm(reversalQuestion(m_reverseRowId, QString::fromStdString(m_cds->asText("cus_name")),
                                                    m_cds->asDouble("amount")),
                                   ConfirmCallback(this, &TfrPage2::cbReverse));
}

void TfrPage2::cbReverse(QObject *sender)
{
    // The id is taken and cleared first, so a second answer finds 0 and does nothing. The data set
    // must still be open, since a period change closes it.
    const long long rowId = m_reverseRowId;
    m_reverseRowId = 0;
    if (!sender || sender->property("tag").toInt() != 1 || rowId <= 0 || !m_cds->isActive())
        return;
    m_context.navigation().tip(reverseStoredBill(*m_service, *m_cds, rowId), 2500);
    // Repaints the grid so the reversed bill shows its new values.
    m_grid->viewport()->update();
}

void TfrPage2::btnMenuClick()
{
    clearActiveControl();
    if (!m_conUtils) {
        // When openConUtils returns null, nothing is added and the page stays as it was.
        m_conUtils = openConUtils(m_context, this, m_panel0);
        if (!m_conUtils)
            return;
        innerFrames().add(m_conUtils);
    }
    innerFrames().show(m_conUtils);
}

void TfrPage2::btOptionClick()
{
    auto *chooser = GridColumnChooser::open(m_context.sharedDataService(), QStringLiteral("consumer"), this);
    // A layout saved in the chooser is applied to the grid at once.
    connect(chooser, &GridColumnChooser::layoutSaved, this,
            [this] { LoadGridLayout(m_context, *m_grid, QStringLiteral("consumer")); });
}

void TfrPage2::btPrintClick()
{
    switch (pagePrintStep(*m_cds)) {
    case PagePrintStep::NotSearched:
        m_context.navigation().tip(QStringLiteral("请先搜索出消费单据!"), 2500);
        return;
    case PagePrintStep::Nothing:
        return;
    case PagePrintStep::Print:
        break;
    }
    clearActiveControl();
    PrintRequest request;
    request.templateName = kBillListTemplate;
    request.data = m_cds.get();
    request.requester = this;
    // print returns false when there is nothing to print with, and the operator is told so.
    if (!m_context.print(request))
        m_context.navigation().tip(QStringLiteral("打印功能未安装"), 2500);
}

void TfrPage2::killFrame(QWidget *)
{
    // Every inner frame closes together. Both pointers are cleared, so the next open makes a new
    // editor or statistics screen.
    innerFrames().closeAll();
    m_consumer = nullptr;
    m_conUtils = nullptr;
    // A bill saved in the editor is one of the listed bills now.
    showResult(m_cds->isActive() && !m_cds->isEmpty());
}

void TfrPage2::RDMMSG(const NoticeEvent &notice)
{
    // Only a scan prompt can use a notice that reached the page.
    QWidget *overlay = m_context.navigation().currentOverlay();
    // A notice is forwarded only when the overlay on top is a scan prompt; otherwise it is
    // dropped.
    if (m_context.frames().isFrameOf(overlay, FrameRole::ScanPrompt))
        QCoreApplication::postEvent(overlay, notice.forwarded(EventType::WM_RDMMSG));
}

void TfrPage2::resizeEvent(QResizeEvent *event)
{
    TfrFlyFrame::resizeEvent(event);
    layoutControls();
}

void TfrPage2::layoutControls()
{
    m_transPnl1->setGeometry(rect());
    m_panel0->setGeometry(rect());
    const int right = width() - kMargin;

    // First row: the title and the actions; the hint and 冲正 at the right.
    m_label1->move(kLeft, kRowTop + (kRowHeight - m_label1->height()) / 2);
    // right() + 1 is the first pixel after a widget, so each control starts its gap exactly there.
    m_btnAdd->move(m_label1->geometry().right() + 1 + 20, kRowTop);
    m_btnMenu->move(m_btnAdd->geometry().right() + 1 + kGap, kRowTop);
    m_btnReverse->move(right - m_btnReverse->width(), kRowTop);
    m_label0->move(m_btnReverse->x() - kGap - m_label0->width(), kRowTop + (kRowHeight - m_label0->height()) / 2);

    // Second row: the period, its range when chosen, then the search box and
    // its buttons, which take a row of their own when the width is short.
    int top = kRowTop + kRowHeight + 6;
    int x = kLeft;
    for (QCheckBox *box : {m_checkBox1, m_checkBox2, m_checkBox3}) {
        box->move(x, top + (kBoxHeight - box->height()) / 2);
        x = box->geometry().right() + 1 + 4;
    }
    x += kGap;
    if (m_checkBox3->isChecked()) {
        m_panel1->move(x, top + (kBoxHeight - m_panel1->height()) / 2);
        x = m_panel1->geometry().right() + 1 + kGap;
    }
    // The search box moves to its own row when even its smallest width does not fit. At width
    // 1000, right is 984: with x at 400, 400 + 240 + 12 + 256 = 908 fits; with x at 720, 1228 does
    // not, so x goes back to 24.
    if (x + kEditMin + kGap + kBoxWidth > right) {
        top += kBoxHeight + 6;
        x = kLeft;
    }
    // Continuing the example: with x at 400 the box gets 984 - 256 - 12 - 400 = 316 px, and 搜索's
    // box starts at 728. On its own row, with x at 24, the 692 px left is cut to 480.
    const int editWidth = qBound(kEditMin, right - kBoxWidth - kGap - x, kEditMax);
    m_editBox->setGeometry(x, top + (kBoxHeight - 34) / 2, editWidth, 34);
    m_box1->move(m_editBox->geometry().right() + 1 + kGap, top);

    // The list: the page's whole width below the controls.
    const int gridTop = top + kBoxHeight + 6;
    // The list spans from the left margin to the right margin, width - 32, and fills the height
    // below the controls down to 6 px from the bottom.
    m_grid->setGeometry(kMargin, gridTop, qMax(0, right - kMargin), qMax(0, height() - gridTop - 6));
    updateScrollBar();
}

void TfrPage2::updateScrollBar()
{
    if (!m_grid->isVisible() || !m_cds->isActive())
        return;
    // The bar shows past the usual row count, and also whenever a small
    // window cannot show every listed bill.
    const int rows = m_cds->recordCount();
    // The product is computed in long long so that a very large row count cannot overflow int. For
    // example, 10 rows of 26 px need 260 px; in a 200 px viewport they do not fit, and the bar
    // shows.
    const bool fit = static_cast<long long>(rows) * m_grid->dataRowHeight() <= m_grid->viewport()->height();
    const bool shown = rows > kBillGridRowsWithoutScrollBar || !fit;
    // The grid is changed only when the state differs, so repeated layouts do not switch the bar
    // again.
    if (shown != m_grid->verticalScrollBarShown())
        m_grid->setVerticalScrollBarShown(shown);
}

} // namespace tallyon
