// LoadGridLayout and SaveGridLayout over the DBgrid table.
#include "gridlayout.h"

#include "clientdataset.h"
#include "dataerror.h"
#include "dataservice.h"
#include "datagrid.h"
#include "gridmenu.h"
#include "programcontext.h"

#include <QMenu>
#include <QRegularExpression>

namespace tallyon {
namespace {

/// Keeps the grid's column collection in an update for the scope.
class ColumnsUpdate {
public:
    // The destructor ends the update even when LoadGridLayout throws part way through adding
    // columns.
    explicit ColumnsUpdate(DataGrid &grid) : m_grid(grid) { m_grid.beginColumnsUpdate(); }
    ~ColumnsUpdate() { m_grid.endColumnsUpdate(); }
    ColumnsUpdate(const ColumnsUpdate &) = delete;
    ColumnsUpdate &operator=(const ColumnsUpdate &) = delete;

private:
    DataGrid &m_grid;
};

Qt::Alignment alignmentOf(std::int64_t stored)
{
    // 1 gives right, 2 gives centre; every other value, including 0 and negatives, gives left.
    switch (stored) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

/// Sets a whole-number field of the record being edited when it differs
/// (a null counts as different).
void setIfDifferent(ClientDataSet &cds, const char *field, int value)
{
    if (cds.isNull(field) || cds.asInt(field) != value)
        cds.setInt(field, value);
}

} // namespace

void checkGridLayoutName(const QString &name)
{
    // The query builders paste the name straight into SQL text, so every loader and saver calls
    // this first. An empty name fails too, because + needs at least one character.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(name).hasMatch())
        throw DataError("The grid layout name '" + name.toStdString()
                        + "' is not a plain name (only letters, digits and _ are allowed)");
}

std::string gridLayoutLoadSql(const QString &name)
{
    // The load reads only visible rows that have a non-empty field name, ordered by Column_Site.
    return " SELECT * FROM DBgrid   WHERE(DBGrid_No='" + name.toStdString() + "')" + " and(Column_Visible=True)"
           + " and(Column_FieldName>'')" + " Order By Column_Site";
}

std::string gridLayoutSaveSql(const QString &name)
{
    // The save reads every row of the layout, hidden ones too, so any field the grid shows can
    // find its row.
    return " select * from dbgrid  where(DBgrid_no like '" + name.toStdString() + "')";
}

int gridLayoutWidth(int storedWidth)
{
    // Worked values: 0 and 20 become 28, 64 becomes 65, and 100 stays 100.
    if (storedWidth < 28)
        return 28;
    if (storedWidth == 64)
        return 65;
    return storedWidth;
}

void LoadGridLayout(DataService &service, DataGrid &grid, const QString &name, QMenu *popupMenu)
{
    checkGridLayoutName(name);
    ClientDataSet cds;
    cds.loadPacket(service.query(gridLayoutLoadSql(name)));

    // The update spans the clear and all of the adds, and ends when the function returns.
    ColumnsUpdate update(grid);
    grid.clearColumns();
    for (cds.first(); !cds.eof(); cds.next()) {
        GridColumn col;
        col.visible = true;
        col.autoFitColWidth = false;
        col.toolTips = true;
        col.buttonStyle = ColumnButtonStyle::None;
        col.titleAlignment = Qt::AlignCenter;
        col.title = QString::fromStdString(cds.asText("Column_Title"));
        col.fieldName = QString::fromStdString(cds.asText("Column_FieldName"));
        // A null width counts as 0, which gives a 28-pixel column that the grid then sizes to its
        // content.
        const int stored = cds.isNull("Column_Width") ? 0 : static_cast<int>(cds.asInt("Column_Width"));
        col.width = gridLayoutWidth(stored);
        // No width stored yet: the grid fits the column to its content.
        col.autoWidth = stored <= 0;
        col.alignment = alignmentOf(cds.asInt("Column_Align"));
        col.readOnly = cds.asBool("Column_ReadOnly");
        col.tag = static_cast<int>(cds.asInt("opindex"));
        const int c = grid.addColumn(col);
        grid.setColumnPopupMenu(c, popupMenu);
    }
}

bool SaveGridLayout(DataService &service, DataGrid &grid, const QString &name)
{
    // While the columns are being rebuilt (as in LoadGridLayout), nothing is read or written, so a
    // half-built column set is never saved.
    if (grid.columnsUpdating())
        return false;
    checkGridLayoutName(name);
    ClientDataSet cds;
    cds.loadPacket(service.query(gridLayoutSaveSql(name)));
    // Walking by display position writes the on-screen order into Column_site. A column whose
    // field has no row in the layout is skipped.
    for (int pos = 0; pos < grid.gridColumnCount(); ++pos) {
        const GridColumn col = grid.column(grid.columnAtPosition(pos));
        if (!cds.locate("Column_fieldname", Value{col.fieldName.toStdString()}))
            continue;
        // locate has already moved to the field's row; edit opens it for the changes below.
        cds.edit();
        setIfDifferent(cds, "Column_site", pos);
        // A width the grid chose stays the grid's to choose.
        if (!col.autoWidth)
            setIfDifferent(cds, "Column_Width", col.width);
    }
    // checkBrowseMode posts the last open edit, so changeCount includes it.
    cds.checkBrowseMode();
    if (cds.changeCount() == 0)
        return false;
    // Reaching this line means at least one row changed; an unchanged layout returned false above
    // without calling UpdateDelta.
    service.UpdateDelta("dbgrid", cds.delta());
    return true;
}

// These overloads use the shared data service, and the load also attaches the program's grid menu
// to every column; the save overload drops the did-write result.
void LoadGridLayout(ProgramContext &context, DataGrid &grid, const QString &name)
{
    LoadGridLayout(context.sharedDataService(), grid, name, context.gridMenu());
}

void SaveGridLayout(ProgramContext &context, DataGrid &grid, const QString &name)
{
    SaveGridLayout(context.sharedDataService(), grid, name);
}

} // namespace tallyon
