// The member page.
#include "tfrpage3.h"

#include "chartscreens.h"
#include "clientdataset.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridcolumnchooser.h"
#include "gridlayout.h"
#include "imagebutton.h"
#include "memberimport.h"
#include "memberimportdialog.h"
#include "memberrules.h"
#include "memberwidgets.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tbox.h"
#include "navigator.h"
#include "tfmshowtip.h"
#include "tfrrecharge.h"
#include "tfrregwxid.h"
#include "tfrvipedit.h"
#include "tfrviputils.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

namespace tallyon {

namespace {

// Height of the grey title bar; the side panel and the grid start below it.
constexpr int kTitleHeight = 60;
// Width of the button column on the left; the search box and the grid start at this x.
constexpr int kGridLeft = 240;

} // namespace

TfrPage3::TfrPage3(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel)
    : TfrFlyFrame(mainWindow, parentPanel), m_context(context),
      m_service(context), m_cds(std::make_unique<ClientDataSet>())
{
    setObjectName(QStringLiteral("frPage3"));
    setAutoFillBackground(true);
    setBackground(this, Qt::white);
    setFont(verdanaFont(15));
    buildControls();
    setUpGrid();
}

TfrPage3::~TfrPage3()
{
    // The editor works on the dataset and the grid shows it: both go first.
    delete m_vipEdit;
    delete m_vipUtils;
    // The grid is detached before m_cds is destroyed with the other members, so it never reads a
    // deleted dataset.
    m_grid->setDataSet(nullptr);
}

TfrVipEdit *TfrPage3::vipEdit() const
{
    return m_vipEdit;
}

TfrVipUtils *TfrPage3::vipUtils() const
{
    return m_vipUtils;
}

void TfrPage3::buildControls()
{
    // Panel1 is the title bar; its filter lets a drag on it move the main window.
    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setAutoFillBackground(true);
    setBackground(m_panel1, QColor(168, 168, 168));
    m_panel1->installEventFilter(this);

    m_label1 = new QLabel(QStringLiteral("会员管理"), m_panel1);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(verdanaFont(21, true));
    setTextColor(m_label1, Qt::white);
    m_label1->setGeometry(24, 14, 180, 32);
    // The label is filtered too, so dragging over the title text moves the window as well.
    m_label1->installEventFilter(this);

    m_box1 = new TBox(m_panel1);
    m_box1->setObjectName(QStringLiteral("Box1"));
    m_box1->setBorderColor(Qt::white);
    m_btView = members::makeIconButton(m_box1, "btView", QStringLiteral("微信扫码搜索"), "scan");
    connect(m_btView, &QAbstractButton::clicked, this, &TfrPage3::btViewClick);
    QAction *search = members::makeSearchBox(m_box1, "EditBox", QStringLiteral("会员、手机"), &m_editBox);
    m_editBox->setFont(verdanaFont(19));
    setTextColor(m_editBox, QColor(40, 40, 40));
    // The filter makes a double-click on the search box hide the list and clear the text.
    m_editBox->installEventFilter(this);
    connect(search, &QAction::triggered, this, &TfrPage3::EditBoxButtonClick);

    // The buttons down the left side of the grid.
    m_side = new QWidget(this);
    m_side->setObjectName(QStringLiteral("Panel2"));
    m_side->setAutoFillBackground(true);
    setBackground(m_side, QColor(241, 238, 237));
    // Each entry gives a button its objectName, caption, icon and slot; the slot decides what the
    // button does, so PNGButton2 opens the statistics utilities and btnMenu the self-registration
    // screen.
    struct Button {
        const char *name;
        const char *caption;
        const char *icon;
        void (TfrPage3::*click)();
    };
    const Button buttons[] = {
        {"btnAdd", "增加会员", "add", &TfrPage3::btnAddClick},
        {"PNGButton2", "会员统计", "stats", &TfrPage3::btnMenuClick},
        {"btnMenu", "自助注册", "register", &TfrPage3::btnInfoClick},
        {"btPrint", "打印输出", "print", &TfrPage3::btPrintClick},
        {"btnImport", "批量导入", "fetch", &TfrPage3::btnImportClick},
        {"btnExport", "导出会员", "save", &TfrPage3::btnExportClick},
        {"btOption", "栅格设置", "grid", &TfrPage3::btOptionClick},
    };
    // The seven buttons stack from y 30 every 62 pixels, each 42 high, so the last one ends at 30
    // + 6 * 62 + 42 = 444.
    int top = 30;
    for (const Button &b : buttons) {
        ImageButton *button = members::makeActionButton(m_side, b.name, QString::fromUtf8(b.caption), b.icon);
        button->setGeometry(40, top, 160, 42);
        connect(button, &QAbstractButton::clicked, this, b.click);
        top += 62;
    }

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("双击进入会员详情"));
    // The grid stays hidden until a search finds rows.
    m_grid->hide();

    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel0->setAutoFillBackground(true);
    setBackground(m_panel0, Qt::white);
    m_panel0->hide();
    // Panel0 holds the inner frames (the editor and the utilities); it covers the whole page and
    // stays hidden until one of them is shown.
    innerFrames().setHolder(m_panel0);
}

void TfrPage3::setUpGrid()
{
    // The list is read-only; several rows can be selected at once.
    m_grid->setMultiSelect(true);
    m_grid->setAllowEdit(false);
    m_grid->setAllowInsert(false);
    m_grid->setAllowDelete(false);
    m_grid->setAutoSortMarking(true);
    m_grid->setTitleHeight(24);
    m_grid->setDataRowHeight(26);
    m_grid->setFooterRowCount(1);
    QFont footer(QStringLiteral("宋体"));
    footer.setPixelSize(15);
    footer.setBold(true);
    m_grid->setFooterFont(footer);
    m_grid->setDataSet(m_cds.get());
    // The stored layout is loaded after the dataset is attached, so the columns name fields of the
    // dataset the grid shows.
    loadGridLayout();

    // The handler's row is 0-based, so row + 1 is the record number: rows 4 and 9 (records 5 and
    // 10) are shaded.
    m_grid->setCellParamsHandler([](int row, int, CellParams &params) {
        params.background = members::isShadedRecord(row + 1) ? QColor(237, 238, 241) : QColor(Qt::white);
    });
    // Each footer cell recomputes the totals over the whole dataset, pending edits included, so
    // the footer follows every change.
    m_grid->setFooterParamsHandler([this](int c, FooterCell &cell) {
        cell.alignment = Qt::AlignCenter;
        cell.text = members::memberFooterText(members::memberTotals(*m_cds), m_grid->column(c).fieldName,
                                              m_grid->isFirstVisibleColumn(c));
    });
    // Every change of column widths is stored at once under the layout name "vipinfo".
    connect(m_grid, &DataGrid::columnWidthsChanged, this,
            [this] { SaveGridLayout(m_context, *m_grid, QStringLiteral("vipinfo")); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The title row and the space below the last row give no index.
        if (index.isValid())
            openMember(index.row());
    });
    // Releasing the mouse over the grid's cells dismisses the current tip.
    m_grid->viewport()->installEventFilter(this);
}

// This runs at setup and again after the column chooser saves, because a freshly loaded layout
// replaces the invalid column's settings set below.
void TfrPage3::loadGridLayout()
{
    LoadGridLayout(m_context, *m_grid, QStringLiteral("vipinfo"));
    // The stored 0 / 1 of invalid read 生效 / 失效.
    for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
        GridColumn column = m_grid->column(c);
        // Field names are matched without regard to case, so "Invalid" is found as well.
        if (column.fieldName.compare(QLatin1String("invalid"), Qt::CaseInsensitive) != 0)
            continue;
        column.checkBoxes = false;
        // Keys and picks pair up by position: stored "0" shows 生效 and "1" shows 失效.
        column.keyList = {QStringLiteral("0"), QStringLiteral("1")};
        column.pickList = {QStringLiteral("生效"), QStringLiteral("失效")};
        m_grid->setColumn(c, column);
    }
}

void TfrPage3::btOptionClick()
{
    // The chooser works with the context's shared data service; when it saves, the layout is read
    // back into the grid.
    auto *chooser = GridColumnChooser::open(m_context.sharedDataService(), QStringLiteral("vipinfo"), this);
    connect(chooser, &GridColumnChooser::layoutSaved, this, &TfrPage3::loadGridLayout);
}

// A scanned text is put into the search box and searched at once, as if it had been typed.
void TfrPage3::cbWX(const QString &data)
{
    m_editBox->setText(data);
    EditBoxButtonClick();
}

void TfrPage3::cbReg(const QString &data)
{
    m_context.navigation().tip(data, 2500);
}

// Any earlier tip is dismissed first, so it cannot sit over the new result.
void TfrPage3::EditBoxButtonClick()
{
    m_context.navigation().dismissTip();
    // The query runs before the dataset is touched, so an error is thrown while the previous list
    // is still shown.
    const DataPacket result = m_service->query(members::memberSearchSql(m_editBox->text()));
    m_cds->disableControls();
    try {
        m_cds->loadPacket(result);
    } catch (...) {
        m_cds->enableControls();
        throw;
    }
    m_cds->enableControls();
    QCoreApplication::processEvents();
    // An empty result hides the grid and says so for 2.5 seconds.
    if (m_cds->isEmpty()) {
        m_grid->hide();
        m_context.navigation().tip(QStringLiteral("未查询到数据"), 2500);
        return;
    }
    m_grid->show();
    m_grid->setVerticalScrollBarShown(members::showsVerticalScrollBar(m_cds->recordCount()));
    // The statement reads at most its limit: a full result is cut off, and
    // so are its totals.
    if (const std::optional<QString> tip = members::rowLimitTip(m_cds->recordCount(), members::kMemberListLimit))
        m_context.navigation().tip(*tip, 2500);
}

// The list is hidden and the text cleared; no new search runs.
void TfrPage3::EditBoxDblClick()
{
    m_grid->hide();
    m_editBox->clear();
}

void TfrPage3::btViewClick()
{
    m_context.navigation().scanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(this, &TfrPage3::cbWX), 30);
}

void TfrPage3::btnInfoClick()
{
    // The screen asks for an access code with an instance of its own.
    const std::unique_ptr<DataService> service = m_context.createDataService();
    Navigator &navigation = m_context.navigation();
    navigation.openOverlay<TfrRegWxid>([&](QWidget *panel) {
        return new TfrRegWxid(*service, m_context.qrLinks(), navigation.overlayHost(),
                              ScanCallback(this, &TfrPage3::cbReg), panel);
    });
}

// Takes focus away from whichever widget has it before another frame, a dialog or the printout
// opens.
void TfrPage3::clearActiveControl()
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

void TfrPage3::openEditor(int mode)
{
    clearActiveControl();
    // The editor is made only once: mode applies when it is created, and while it exists the same
    // editor is shown again as it is.
    if (!m_vipEdit) {
        m_vipEdit = new TfrVipEdit(m_context, this, *m_cds, static_cast<VipEditMode>(mode), m_panel0);
        // After a save the list shows and selects the saved member.
        connect(m_vipEdit, &TfrVipEdit::memberSaved, this, &TfrPage3::showSavedMember);
        innerFrames().add(m_vipEdit);
    }
    innerFrames().show(m_vipEdit);
}

void TfrPage3::showSavedMember()
{
    // The list shows the new member at once, selected, also when no
    // search had listed anything yet.
    if (!m_cds->isActive() || m_cds->currentRow() < 0)
        return;
    m_grid->show();
    m_grid->setVerticalScrollBarShown(members::showsVerticalScrollBar(m_cds->recordCount()));
    selectCurrentMember();
    // Closing the editor lets go of the dataset, which resets the grid's
    // selection: the member is selected again then.
    m_selectAfterEdit = true;
}

void TfrPage3::selectCurrentMember()
{
    const int row = m_cds->currentRow();
    // The row is checked against the grid's model too, since the grid may have fewer rows than the
    // dataset's current position suggests.
    if (!m_cds->isActive() || row < 0 || row >= m_grid->model()->rowCount())
        return;
    // The list allows several selected rows, so the old selection is cleared before the member's
    // row is selected.
    m_grid->selectionModel()->clearSelection();
    m_grid->selectRow(row);
    m_grid->scrollTo(m_grid->model()->index(row, 0));
}

void TfrPage3::btnAddClick()
{
    openEditor(static_cast<int>(VipEditMode::NewMember));
}

void TfrPage3::openMember(int row)
{
    if (!m_cds->isActive() || row < 0 || row >= m_cds->recordCount())
        return;
    // The current record moves only when no editor exists; an open editor keeps the record it
    // works on and is shown again.
    if (!m_vipEdit)
        m_cds->moveTo(row);
    openEditor(static_cast<int>(VipEditMode::EditMember));
}

void TfrPage3::btnMenuClick()
{
    clearActiveControl();
    if (!m_vipUtils) {
        m_vipUtils = openVipUtils(m_context, this, m_panel0);
        // When openVipUtils gives no frame, nothing is added or shown, and a later click tries
        // again.
        if (!m_vipUtils)
            return;
        innerFrames().add(m_vipUtils);
    }
    innerFrames().show(m_vipUtils);
}

void TfrPage3::btPrintClick()
{
    const std::optional<PrintRequest> request = members::memberListPrintRequest(*m_cds, this);
    // A closed or empty list prints nothing and shows no tip.
    if (!request)
        return;
    clearActiveControl();
    // When the print call fails, the tip says the print function is not installed.
    if (!m_context.print(*request))
        m_context.navigation().tip(QStringLiteral("打印功能未安装"), 2500);
}

void TfrPage3::btnImportClick()
{
    clearActiveControl();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择会员表格"), QString(),
                                                      QStringLiteral("会员表格 (*.xlsx *.csv)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty())
        openImportPreview(path);
}

MemberImportDialog *TfrPage3::openImportPreview(const QString &path)
{
    memberimport::Sheet sheet;
    // A SheetError becomes a 4-second tip and no dialog; any other exception is passed on to the
    // caller.
    try {
        sheet = memberimport::readSheet(path);
    } catch (const memberimport::SheetError &e) {
        m_context.navigation().tip(QString::fromUtf8(e.what()), 4000);
        return nullptr;
    }
    // The dialog imports with the page's data service; on Accepted the tip reports how many
    // members were added and updated, and the dialog is deleted later whatever its result.
    auto *dialog = new MemberImportDialog(*m_service, path, std::move(sheet), this);
    connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
        if (code == QDialog::Accepted) {
            const memberimport::ImportResult r = dialog->result();
            m_context.navigation().tip(QStringLiteral("已导入：新增%1位会员，更新%2位").arg(r.added).arg(r.updated), 3000);
        }
        dialog->deleteLater();
    });
    // open() shows the dialog and returns at once, so the finished handler above does the
    // follow-up.
    dialog->open();
    return dialog;
}

void TfrPage3::btnExportClick()
{
    clearActiveControl();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出全部会员"), QStringLiteral("会员.xlsx"),
                                                      QStringLiteral("Excel表格 (*.xlsx);;CSV文件 (*.csv)"));
    if (!path.isEmpty())
        exportMembersTo(path);
}

void TfrPage3::exportMembersTo(const QString &path)
{
    try {
        // Any std::exception of the export becomes a 4-second tip with its text; on success the
        // tip gives the count of members written.
        const int n = memberimport::exportMembers(*m_service, path);
        m_context.navigation().tip(QStringLiteral("已导出%1位会员").arg(n), 3000);
    } catch (const std::exception &e) {
        m_context.navigation().tip(QStringLiteral("导出失败：") + QString::fromUtf8(e.what()), 4000);
    }
}

void TfrPage3::killFrame(QWidget *)
{
    // The editor's unsaved changes are dropped now; the frames themselves
    // go once their own handlers have returned.
    if (m_vipEdit)
        m_vipEdit->releaseDataSet();
    // The inner frames are closed and the pointers cleared here, so the next click makes a new
    // editor or utilities frame.
    innerFrames().closeAll();
    m_vipEdit = nullptr;
    m_vipUtils = nullptr;
    // The saved member is selected again only when the list is visible; the flag is cleared either
    // way.
    if (m_selectAfterEdit && m_grid->isVisible())
        selectCurrentMember();
    m_selectAfterEdit = false;
}

void TfrPage3::RDMMSG(const NoticeEvent &notice)
{
    // Only a scan prompt or a recharge overlay on the main window can use
    // a notice that reached the page; any other notice is dropped here.
    QWidget *overlay = m_context.navigation().currentOverlay();
    if (!overlay)
        return;
    // The notice is posted, not sent, so the overlay handles it later from the event loop, as a
    // WM_RDMMSG event.
    if (m_context.frames().isFrameOf(overlay, FrameRole::ScanPrompt) || qobject_cast<TfrRecharge *>(overlay))
        QCoreApplication::postEvent(overlay, notice.forwarded(EventType::WM_RDMMSG));
}

void TfrPage3::resizeEvent(QResizeEvent *event)
{
    TfrFlyFrame::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_panel1->setGeometry(0, 0, w, kTitleHeight);
    // The search box is kept between 200 and 460 wide: a page 1000 wide gives 720, cut to 460; one
    // 400 wide gives 120, raised to 200.
    const int boxWidth = qMin(460, qMax(200, w - kGridLeft - 40));
    m_box1->setGeometry(kGridLeft, 10, boxWidth, 40);
    m_btView->setGeometry(6, 7, 26, 26);
    // The search field sits right of the scan button inside Box1, leaving 6 pixels at its right
    // edge.
    m_editBox->setGeometry(38, 4, boxWidth - 44, 32);
    m_side->setGeometry(0, kTitleHeight, kGridLeft, qMax(0, h - kTitleHeight));
    m_grid->setGeometry(kGridLeft, kTitleHeight, qMax(0, w - kGridLeft), qMax(0, h - kTitleHeight));
    // Panel0 covers the whole page, so an inner frame lies over both the title bar and the grid.
    m_panel0->setGeometry(rect());
}

bool TfrPage3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editBox && event->type() == QEvent::MouseButtonDblClick) {
        EditBoxDblClick();
        // Consuming the double-click keeps the line edit from also selecting a word in the text it
        // is about to clear.
        return true;
    }
    // The release is not consumed, so the grid still handles it after the tip is dismissed.
    if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_context.navigation().dismissTip();
    // A move only starts a window move while the left button is held, and only when the window has
    // a native handle.
    if ((watched == m_panel1 || watched == m_label1) && event->type() == QEvent::MouseMove) {
        // FrameMouseMove: dragging the title bar moves the main window.
        if (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
            if (QWindow *handle = window()->windowHandle())
                handle->startSystemMove();
    }
    return TfrFlyFrame::eventFilter(watched, event);
}

} // namespace tallyon
