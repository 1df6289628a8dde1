// The column chooser (栅格设置): shows, hides and orders the columns of a
// stored grid layout, and puts back the layout the program ships with.
// The rules work on the layout's rows and are usable without a widget.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QPushButton;
class QTableWidget;

namespace tallyon {

class DataService;

/// One column of a stored layout as the chooser edits it; its position is
/// its place in the list.
struct GridLayoutRow {
    QString fieldName;
    QString title;
    bool visible = true;
    int width = 0; ///< as stored: 0 lets the grid choose
    bool operator==(const GridLayoutRow &) const = default;
};

/// The layout's rows that name a field, in Column_Site order (rows with the
/// same site in the order they were added); a field named twice is listed
/// once, by its first row, which is the one a save writes. Throws DataError
/// when the name is refused or the query fails.
std::vector<GridLayoutRow> readGridLayoutRows(DataService &service, const QString &name);

/// The rows of layout name in the seed text of the shipped database (its
/// INSERT INTO DBgrid statements), in Column_Site order; empty when the
/// text holds none.
std::vector<GridLayoutRow> gridLayoutRowsFromSeed(const QString &seedSql, const QString &name);

/// The layout as the program ships it (the seed rows built into the program,
/// so an installed run and a build give the same answer).
std::vector<GridLayoutRow> shippedGridLayoutRows(const QString &name);

/// What 恢复默认 gives: the shipped rows in their order, then the current
/// rows the shipped layout lacks, hidden and keeping their width.
std::vector<GridLayoutRow> resetGridLayoutRows(const std::vector<GridLayoutRow> &current,
                                               const std::vector<GridLayoutRow> &shipped);

/// Moves the row at from to position to; false (nothing moved) when either
/// is outside the list.
bool moveGridLayoutRow(std::vector<GridLayoutRow> &rows, int from, int to);

/// Writes the rows into the layout: the first stored row of each field gets
/// Column_Site = its place in rows, Column_Visible, Column_Width and
/// Column_Title, each only where it differs. Fields the layout has no row
/// for are skipped. UpdateDelta on "dbgrid" runs only when a row changed;
/// returns whether it ran. Throws DataError when the name is refused or the
/// query or the update fails (then nothing is written).
bool saveGridLayoutRows(DataService &service, const QString &name, const std::vector<GridLayoutRow> &rows);

/// The dialog ("GridColumnChooser", title 栅格设置): lvColumns lists the
/// columns (显示 tick box and title); btnUp 上移 and btnDown 下移 move the
/// current one, btnReset 恢复默认 lists the shipped layout, btnOk 确定
/// writes the list into the layout (greyed out while no column is ticked)
/// and btnCancel 取消 leaves the layout as it was.
class GridColumnChooser : public QDialog {
    Q_OBJECT
public:
    /// Reads the layout now (DataError when that fails).
    GridColumnChooser(DataService &service, const QString &layoutName, QWidget *parent = nullptr);

    /// The list as the dialog shows it now.
    std::vector<GridLayoutRow> rows() const;

    void moveUp();
    void moveDown();
    void resetToShipped();

    /// Opens a chooser over the layout, modeless over parent and deleted when
    /// closed; layoutSaved is sent after 确定 wrote a change.
    static GridColumnChooser *open(DataService &service, const QString &layoutName, QWidget *parent);

signals:
    void layoutSaved();

private:
    void accept() override;
    void showRows(const std::vector<GridLayoutRow> &rows, int current);
    void updateButtons();

    DataService &m_service;
    QString m_name;
    std::vector<GridLayoutRow> m_rows; ///< the fields and widths behind the list
    QTableWidget *m_list;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_ok;
};

} // namespace tallyon
