// GridMenu: the main window's popup menu of the data grids (GridMenu) and
// the grid actions behind it (ActionList1), acting on the grid that has the
// focus.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace tallyon {

class DataGrid;
class GridFindDialog;

/// The grid commands and their menu.
///
/// Entries of the menu, in order: ppmDel "删除选中记录" (atDeleteDB),
/// "剪切选区" Ctrl+X, "复制选区" Ctrl+C, "删除选区" Ctrl+Del, "粘贴到光标处"
/// Ctrl+V, "全部选择" Ctrl+A, "查找搜索" Ctrl+F, "自动调栅格宽度",
/// "打印预览选区" Ctrl+P, "把选区另存为EXCELL文件" Ctrl+S, with separators
/// between the groups. ActionList1 also holds "放弃选择  " Ctrl+Q, "删除一行"
/// Ctrl+D and "&Delete" (the dataset's delete), which are not in the menu.
/// Actions are QObjects named after their designer names (GridSelectCopy1 …).
///
/// The actions work on the grid that has the focus (or the grid the menu
/// was opened over) and are disabled while no grid has the focus, so their
/// shortcuts leave other controls alone. Dialogs (find, print preview,
/// save, the question before deleting a row) are opened modeless or
/// window-modal, never with a nested event loop. Failures are shown with
/// the program's error box (reportError).
///
/// The first GridMenu made is the application's (instance()); stored grid
/// layouts give it to every column they build, so it must exist before the
/// main window builds its pages.
class GridMenu : public QObject {
    Q_OBJECT
public:
    explicit GridMenu(QObject *parent = nullptr);
    ~GridMenu() override;

    /// Makes window the owner of this object and of the shortcuts (the
    /// actions are added to it); a TfmMain's context also gets the menu.
    void attachTo(QWidget *window);

    QMenu *menu() const { return m_menu; }
    /// The action named name ("GridSelectCopy1", "atDeleteDB", …), or null.
    QAction *action(const QString &name) const;
    /// The menu entry ppmDel (the action atDeleteDB).
    QAction *ppmDel() const { return m_atDeleteDB; }
    /// The grid the commands act on now, or null.
    DataGrid *targetGrid() const;

    /// Enables the actions for the target grid, as when the menu opens
    /// (GridMenuPopup): ppmDel only for grids that allow deleting rows.
    void GridMenuPopup();

private:
    QAction *addAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                       const char *icon, void (GridMenu::*handler)());
    void run(const std::function<void(DataGrid &)> &command);
    void onFocusChanged(QWidget *old, QWidget *now);
    void askDeleteRow(DataGrid &grid);

    void atDeleteDBExecute();
    void GridSelectCut1Execute();
    void GridSelectCopy1Execute();
    void GridSelectDelete1Execute();
    void GridSelectPaste1Execute();
    void GridSelectAll1Execute();
    void GridFindDlg1Execute();
    void GridOptimizeWidth1Execute();
    void GridPrnView1Execute();
    void GridSelectSave1Execute();
    void GridSelectClear1Execute();
    void GridRowDelete1Execute();
    void DataSetDelete1Execute();

    QObject *m_actionList;
    QMenu *m_menu;
    QAction *m_atDeleteDB = nullptr;
    QPointer<DataGrid> m_popupGrid;
    QPointer<GridFindDialog> m_findDialog;
};

} // namespace tallyon
