// Grid column layouts: the columns of the main data grids are rows of the
// table DBgrid under a layout name ("vipinfo", "consumer", "recharge",
// "sysuser", "sysvalue"), built when a screen is made and written back when
// the user changes column widths.
#pragma once

#include <QString>

#include <string>

class QMenu;

namespace tallyon {

class DataGrid;
class DataService;
class ProgramContext;

/// The statement that reads a layout's visible, named columns in order.
/// The name goes into the text as it is, so it must pass checkGridLayoutName.
std::string gridLayoutLoadSql(const QString &name);
/// The statement that reads all rows of a layout for saving.
std::string gridLayoutSaveSql(const QString &name);

/// Layout names are fixed names of the program, placed into the statement
/// text unquoted: only letters, digits and "_" are accepted. Throws
/// DataError for any other name, before anything is sent.
void checkGridLayoutName(const QString &name);

/// A stored width as the grid uses it: below 28 gives 28, exactly 64 gives 65.
int gridLayoutWidth(int storedWidth);

/// Replaces all columns of grid by the layout's visible rows with a field
/// name, in Column_Site order: title, field, width (see gridLayoutWidth; a
/// stored width of 0 or none makes an automatic column, GridColumn::autoWidth),
/// alignment (0 left, 1 right, 2 centre), read-only, opindex as tag;
/// titles centred, tool tips on, no automatic width fitting, no drop-down
/// button, popupMenu (may be null) as each column's menu. The columns are
/// built inside a column update, so no layout save happens meanwhile.
/// A layout without such rows leaves the grid without columns. Throws
/// DataError when the name is refused or the query fails; the grid's
/// columns are then unchanged.
void LoadGridLayout(DataService &service, DataGrid &grid, const QString &name, QMenu *popupMenu);

/// Stores the grid's column order and widths in the layout: for the column
/// at position i, the first row whose Column_FieldName equals its field
/// gets Column_Site i and Column_Width the column's width, each only where
/// it differs. UpdateDelta on "dbgrid" is called only when a row changed.
/// Does nothing while the grid's columns are being built. Returns whether
/// changes were sent. Throws DataError when the name is refused or the
/// query or UpdateDelta fails.
bool SaveGridLayout(DataService &service, DataGrid &grid, const QString &name);

/// The program's forms: the context's shared data service and grid menu
/// (none before the grid component made it).
void LoadGridLayout(ProgramContext &context, DataGrid &grid, const QString &name);
void SaveGridLayout(ProgramContext &context, DataGrid &grid, const QString &name);

} // namespace tallyon
