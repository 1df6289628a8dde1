// GridFindDialog: the grid menu's find dialog: searches the shown cells of
// a grid and moves the grid to each hit.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tallyon {

class DataGrid;

/// Modeless find dialog ("GridFindDialog") working on one grid at a time.
/// Controls: edFind (the text), cbCurrentColumn, cbWholeCell,
/// cbCaseSensitive, btFindNext, btClose, lbStatus (the "not found" note).
class GridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFindDialog(QWidget *parent = nullptr);

    void setGrid(DataGrid *grid);
    DataGrid *grid() const { return m_grid; }
    /// Searches from the grid's current cell on; false (with a note) when
    /// the text is nowhere, or there is no grid.
    bool findNext();

private:
    QPointer<DataGrid> m_grid;
    QLineEdit *m_text;
    QCheckBox *m_currentColumn;
    QCheckBox *m_wholeCell;
    QCheckBox *m_caseSensitive;
    QLabel *m_status;
};

} // namespace tallyon
