// TfrSysInfo: loading, colouring, pick lists and saving of the settings grid.
#include "tfrsysinfo.h"

#include "adminrules.h"
#include "adminstyle.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridlayout.h"
#include "imagebutton.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "startup.h"
#include "tfmshowtip.h"

#include <QLabel>
#include <QPainter>

namespace tallyon {

// Builds the labels, buttons and grid before loading any rows, so the grid's layout, typed-text
// handler and colouring are in place when the data set is attached. m_service is made in the init
// list from context, and the rows are loaded through it near the end.
TfrSysInfo::TfrSysInfo(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frSysInfo"));

    m_label0 = new QLabel(QStringLiteral("直接在表格中修改"), this);
    m_label0->setObjectName(QStringLiteral("Label0"));
    m_label0->setFont(verdanaFont(16));
    setTextColor(m_label0, admin::titleColour());
    addDragHandle(m_label0);

    m_label1 = admin::makeNote(
        this, "Label1",
        QStringLiteral("注意:对于单行文本地,尽量键盘输入,鼠标复制时有可能带入不可见字符,页面无法显示"), QRect());

    m_btSave = admin::makeButton(this, "btSave", QStringLiteral("保存"), QRect(0, 0, 96, 36));
    m_btSave->setToolTip(QStringLiteral("保存"));
    m_btSave->setImage(QStringLiteral(":/adminicons/save.svg"), QSize(18, 18));
    m_btFinger = admin::makeButton(this, "btFinger", QStringLiteral("必须保存!"), QRect(0, 0, 110, 36));
    m_btFinger->setFaceColors(QColor(255, 128, 0), QColor(255, 150, 40));
    connect(m_btSave, &QAbstractButton::clicked, this, &TfrSysInfo::btSaveClick);
    connect(m_btFinger, &QAbstractButton::clicked, this, &TfrSysInfo::btSaveClick);
    // The save buttons stay hidden until the data set enters Edit or Insert (tdsStateChange). Only
    // a completed btSaveClick hides them again.
    showSaveButtons(false);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataRowHeight(26);
    m_grid->setAllowEdit(true);
    m_grid->setAllowInsert(false);
    m_grid->setAllowDelete(false);
    // The stored layout decides the columns. If it has no ini_value column, m_valueColumn stays
    // -1, and both the typed-text handler and cdsAfterScroll's pick lists do nothing.
    LoadGridLayout(m_context, *m_grid, QString::fromLatin1(admin::kSettingsLayout));
    m_valueColumn = m_grid->columnOfField(QStringLiteral("ini_value"));
    if (m_valueColumn >= 0) {
        GridColumn c = m_grid->column(m_valueColumn);
        c.autoFitColWidth = true;
        c.buttonStyle = ColumnButtonStyle::Auto;
        m_grid->setColumn(m_valueColumn, c);
        m_grid->setAutoFitColWidths(true);
        // Kept as loaded, before any pick list is set, so that each row's pick list starts from
        // the same definition.
        m_valueColumnDef = c;
    }
    // UpdateData: what is typed into ini_value is stored without blanks.
    m_grid->setUpdateDataHandler([this](int column, QString &text) {
        if (column == m_valueColumn)
            text = admin::storedSettingText(text);
    });
    // Colours a cell from its row's change status and its field's current and old values. Columns
    // bound to no field (field < 0) keep the grid's own colour.
    m_grid->setCellParamsHandler([this](int row, int column, CellParams &p) {
        const int field = m_grid->dataModel()->fieldOf(column);
        if (field < 0)
            return;
        RecordStatus status = m_cds.statusAt(row);
        // The edit not posted yet counts too: the operator sees it at once.
        if (status == RecordStatus::Unchanged && row == m_cds.currentRow() && m_cds.isEditing())
            status = RecordStatus::Modified;
        const admin::CellMark mark = admin::settingsCellMark(
            status, QString::fromStdString(m_cds.field(field).name), m_cds.valueAt(row, field),
            m_cds.oldValueAt(row, field));
        if (mark != admin::CellMark::Normal)
            p.foreground = admin::colourOf(mark);
    });
    // Draws a 2-pixel line along the bottom of each row where admin::endsGroup reports the end of
    // a group.
    m_grid->setDrawCellHandler([this](QPainter &painter, const QRect &rect, int row, int) {
        if (admin::endsGroup(m_cds, row))
            painter.fillRect(QRect(rect.left(), rect.bottom() - 1, rect.width(), 2), admin::groupLineColour());
    });
    connect(m_grid, &DataGrid::columnWidthsChanged, this,
            [this] { SaveGridLayout(m_context, *m_grid, QString::fromLatin1(admin::kSettingsLayout)); });

    // Sorts the rows by classes, then by ini_index. The index is chosen after the packet is
    // loaded.
    m_cds.addIndex("cdsIndex1", "classes;ini_index");
    m_cds.loadPacket(m_service->query(admin::kSettingsQuery));
    m_cds.setIndexName("cdsIndex1");
    // A scroll or a reset refreshes the message label and the value column's pick list for the new
    // current row.
    m_cds.addDataObserver([this](const DataChangeEvent &e) {
        if (e.kind == DataChange::Scrolled || e.kind == DataChange::Reset)
            cdsAfterScroll();
    });
    m_cds.addStateObserver([this](DataSetState s) { tdsStateChange(s); });
    m_grid->setDataSet(&m_cds);
    m_label0->setText(QStringLiteral("直接在表格中修改"));
    // The observer was added after the load, so the first row's message and pick list are shown
    // here. On an empty set the label keeps its fixed text.
    if (!m_cds.isEmpty())
        cdsAfterScroll();
}

TfrSysInfo::~TfrSysInfo()
{
    // Detached first: m_cds is destroyed with the members, before the grid is destroyed as a child
    // widget, so the grid must not keep reading it.
    m_grid->setDataSet(nullptr);
}

void TfrSysInfo::cdsAfterScroll()
{
    // With no current row, for example an empty set, the label and column are left as they are.
    if (m_cds.currentRow() < 0)
        return;
    m_label0->setText(QString::fromStdString(m_cds.asText("ini_message")));
    if (m_valueColumn < 0)
        return;
    // From the definition as loaded, so the width the column was fitted to
    // never becomes its stored width.
    GridColumn c = m_valueColumnDef;
    c.pickList = admin::pickListOf(QString::fromStdString(m_cds.asText("ini_liststr")));
    // The column is set only when the list differs, so scrolling between rows with the same list
    // does not re-apply the column.
    if (c.pickList == m_grid->column(m_valueColumn).pickList)
        return;
    m_grid->setColumn(m_valueColumn, c);
}

// Browse state never hides the buttons here; only a completed save does.
void TfrSysInfo::tdsStateChange(DataSetState state)
{
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        showSaveButtons(true);
}

void TfrSysInfo::showSaveButtons(bool shown)
{
    m_btSave->setVisible(shown);
    m_btFinger->setVisible(shown);
}

void TfrSysInfo::btSaveClick()
{
    m_context.navigation().dismissTip();
    // Posts an edit still open, so that it is counted in changeCount and carried by delta. With
    // nothing changed, the label still reports saved and the buttons hide.
    m_cds.checkBrowseMode();
    if (m_cds.changeCount() > 0) {
        const int errors = m_service->UpdateDelta(admin::kSettingsTable, m_cds.delta());
        if (errors != 0) {
            // The change log is kept on failure, so the edited values and their colours stay and a
            // later click sends the same changes again.
            m_context.navigation().tip(admin::settingsNotSavedTip(errors), 2500);
            return;
        }
        // Makes the saved values the new originals, so changeCount drops to zero and the change
        // colouring ends.
        m_cds.mergeChangeLog();
        // Prints and screens read the shop's name from the settings record.
        LoadShopSettings(*m_service, m_context.shopSettings());
    }
    m_label0->setText(admin::settingsSavedText());
    showSaveButtons(false);
}

void TfrSysInfo::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_label0->setGeometry(10, 16, std::max(0, w - 20), 32);
    // The grid starts at y 58 and leaves 68 px below for the note and buttons. For example, a
    // height of 400 gives 400 - 126 = 274. std::max keeps sizes non-negative in a very small
    // window.
    m_grid->setGeometry(10, 8 + 50, std::max(0, w - 18), std::max(0, h - 8 - 50 - 8 - 60));
    m_label1->setGeometry(10, h - 60, std::max(0, w - 260), 52);
    m_btSave->move(w - 8 - m_btSave->width(), h - 56);
    // 保存 sits at the right edge, with 必须保存! 10 px to its left, both 56 px above the bottom.
    m_btFinger->move(m_btSave->x() - 10 - m_btFinger->width(), h - 56);
}

} // namespace tallyon
