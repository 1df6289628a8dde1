// GridMenu: the grid popup menu and the grid actions.
#include "gridmenu.h"

#include "datagrid.h"
#include "gridexport.h"
#include "gridfinddialog.h"
#include "gridprintpreview.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "tfmmain.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace tallyon {
namespace {

// Walks from w up through its parent widgets and returns the first DataGrid, so focus on a grid's
// cell editor or any other child still finds the grid; a null w or no grid among the parents gives
// null.
DataGrid *gridOf(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (auto *grid = qobject_cast<DataGrid *>(w))
            return grid;
    return nullptr;
}

// The save dialog reports the chosen filter as one of these strings, and the suffix choice
// compares it with kCsvFilter, so the same constants serve both setNameFilters and that
// comparison.
const QString kXlsxFilter = QStringLiteral("Excel 文件 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv)");
/// The property that holds a menu action's theme icon name until it is loaded.
constexpr const char *kThemeIcon = "themeIconName";

} // namespace

// m_actionList is a child of this object, so the actions go with it; m_menu has no parent and is
// deleted in the destructor.
GridMenu::GridMenu(QObject *parent)
    : QObject(parent), m_actionList(new QObject(this)), m_menu(new QMenu)
{
    setObjectName(QStringLiteral("GridMenu"));
    m_actionList->setObjectName(QStringLiteral("ActionList1"));
    m_menu->setObjectName(QStringLiteral("GridMenu"));
    m_menu->setSeparatorsCollapsible(false);

    m_atDeleteDB = addAction("atDeleteDB", QStringLiteral("删除选中记录"), {}, "edit-delete", &GridMenu::atDeleteDBExecute);
    m_atDeleteDB->setEnabled(false);
    m_menu->addAction(m_atDeleteDB);
    m_menu->addSeparator();
    m_menu->addAction(addAction("GridSelectCut1", QStringLiteral("剪切选区"), QKeySequence(Qt::CTRL | Qt::Key_X),
                                "edit-cut", &GridMenu::GridSelectCut1Execute));
    m_menu->addAction(addAction("GridSelectCopy1", QStringLiteral("复制选区"), QKeySequence(Qt::CTRL | Qt::Key_C),
                                "edit-copy", &GridMenu::GridSelectCopy1Execute));
    m_menu->addAction(addAction("GridSelectDelete1", QStringLiteral("删除选区"),
                                QKeySequence(Qt::CTRL | Qt::Key_Delete), "edit-clear",
                                &GridMenu::GridSelectDelete1Execute));
    m_menu->addAction(addAction("GridSelectPaste1", QStringLiteral("粘贴到光标处"), QKeySequence(Qt::CTRL | Qt::Key_V),
                                "edit-paste", &GridMenu::GridSelectPaste1Execute));
    m_menu->addSeparator();
    m_menu->addAction(addAction("GridSelectAll1", QStringLiteral("全部选择"), QKeySequence(Qt::CTRL | Qt::Key_A),
                                "edit-select-all", &GridMenu::GridSelectAll1Execute));
    m_menu->addAction(addAction("GridFindDlg1", QStringLiteral("查找搜索"), QKeySequence(Qt::CTRL | Qt::Key_F),
                                "edit-find", &GridMenu::GridFindDlg1Execute));
    m_menu->addSeparator();
    m_menu->addAction(addAction("GridOptimizeWidth1", QStringLiteral("自动调栅格宽度"), {}, nullptr,
                                &GridMenu::GridOptimizeWidth1Execute));
    m_menu->addSeparator();
    m_menu->addAction(addAction("GridPrnView1", QStringLiteral("打印预览选区"), QKeySequence(Qt::CTRL | Qt::Key_P),
                                "document-print-preview", &GridMenu::GridPrnView1Execute));
    m_menu->addAction(addAction("GridSelectSave1", QStringLiteral("把选区另存为EXCELL文件"),
                                QKeySequence(Qt::CTRL | Qt::Key_S), "document-save-as",
                                &GridMenu::GridSelectSave1Execute));
    // In the action list only: their shortcuts work on the focused grid.
    addAction("GridSelectClear1", QStringLiteral("放弃选择  "), QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr,
              &GridMenu::GridSelectClear1Execute);
    addAction("GridRowDelete1", QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D), nullptr,
              &GridMenu::GridRowDelete1Execute);
    addAction("DataSetDelete1", QStringLiteral("&Delete"), {}, nullptr, &GridMenu::DataSetDelete1Execute);

    // The theme's icons are looked up when the menu first opens: the lookup
    // reads the icon theme's files, which the start-up need not wait for.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Each icon is loaded at most once: the property is cleared after loading, so later
        // openings skip the action, and actions made without an icon name never carry the
        // property.
        for (QAction *a : m_menu->actions()) {
            const QString icon = a->property(kThemeIcon).toString();
            if (!icon.isEmpty()) {
                a->setIcon(QIcon::fromTheme(icon));
                a->setProperty(kThemeIcon, QVariant());
            }
        }
    });
    // Both handlers run on aboutToShow in connection order, so icons are set before the actions
    // are enabled for the grid the menu opens over.
    connect(m_menu, &QMenu::aboutToShow, this, &GridMenu::GridMenuPopup);
    connect(qApp, &QApplication::focusChanged, this, &GridMenu::onFocusChanged);
    // Run once at construction so that, with no grid focused yet, every action starts disabled.
    GridMenuPopup();
}

// m_findDialog is a QPointer: if its parent window already destroyed the dialog, it holds null and
// the delete does nothing.
GridMenu::~GridMenu()
{
    delete m_menu;
    delete m_findDialog;
}

// The action becomes a child of m_actionList, not of the menu; callers add it to the menu
// themselves. Its window-context shortcut fires only once attachTo has added it to a window. The
// icon name is only stored here, for the menu's first opening.
QAction *GridMenu::addAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                             const char *icon, void (GridMenu::*handler)())
{
    auto *a = new QAction(caption, m_actionList);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    if (icon)
        a->setProperty(kThemeIcon, QString::fromLatin1(icon));
    connect(a, &QAction::triggered, this, handler);
    return a;
}

// Taking window as parent makes the GridMenu, and with it every action, die with the window;
// adding the actions to the window lets their shortcuts work while the menu is closed.
void GridMenu::attachTo(QWidget *window)
{
    setParent(window);
    for (QObject *o : m_actionList->children())
        if (auto *a = qobject_cast<QAction *>(o))
            window->addAction(a);
    if (auto *main = qobject_cast<TfmMain *>(window))
        main->context().setGridMenu(m_menu);
}

// findChild searches by object name; GridMenuPopup uses the result without a null check, so the
// names it passes must match those given in the constructor.
QAction *GridMenu::action(const QString &name) const { return m_actionList->findChild<QAction *>(name); }

// The focused grid wins; otherwise the remembered grid, which as a QPointer turns null when that
// grid is destroyed.
DataGrid *GridMenu::targetGrid() const
{
    if (DataGrid *grid = gridOf(QApplication::focusWidget()))
        return grid;
    return m_popupGrid;
}

void GridMenu::onFocusChanged(QWidget *, QWidget *now)
{
    // The open menu itself may take the focus; the grid it was opened over
    // stays the target then.
    if (!now || qobject_cast<QMenu *>(now))
        return;
    // Focus moving to a widget outside any grid sets m_popupGrid to null, so GridMenuPopup then
    // disables every action.
    m_popupGrid = gridOf(now);
    GridMenuPopup();
}

void GridMenu::GridMenuPopup()
{
    DataGrid *grid = targetGrid();
    if (grid)
        m_popupGrid = grid;
    const bool any = grid != nullptr;
    // rows needs an active, non-empty dataset; it only gates the two single-row deletes.
    const bool rows = any && grid->dataSet() && grid->dataSet()->isActive() && !grid->dataSet()->isEmpty();
    // Every action first gets any; the lines below narrow some, and the rest (copy, clear, find,
    // width, preview, save) stay enabled for any grid. Example: a grid with allowEdit false and
    // allowDelete true gets cut and delete-selection but not paste.
    for (QObject *o : m_actionList->children())
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(any);
    if (!any)
        return;
    const bool changes = grid->allowEdit() || grid->allowDelete();
    action(QStringLiteral("GridSelectCut1"))->setEnabled(changes);
    action(QStringLiteral("GridSelectDelete1"))->setEnabled(changes);
    action(QStringLiteral("GridSelectPaste1"))->setEnabled(grid->allowEdit());
    action(QStringLiteral("GridSelectAll1"))->setEnabled(grid->multiSelect());
    action(QStringLiteral("GridRowDelete1"))->setEnabled(grid->allowDelete() && rows);
    action(QStringLiteral("DataSetDelete1"))->setEnabled(grid->allowDelete() && rows);
    m_atDeleteDB->setEnabled(grid->allowDelete());
}

// With no target grid the command is skipped. Only std::exception is caught and shown; other
// exceptions are not caught here.
void GridMenu::run(const std::function<void(DataGrid &)> &command)
{
    DataGrid *grid = targetGrid();
    if (!grid)
        return;
    try {
        command(*grid);
    } catch (const std::exception &e) {
        // Slots run inside Qt's event handling, which must not be unwound.
        reportError(QString::fromUtf8(e.what()));
    }
}

// open() makes the box window-modal and returns at once; the answer is handled in finished. No is
// the default, so pressing Enter keeps the row.
void GridMenu::askDeleteRow(DataGrid &grid)
{
    auto *box = new QMessageBox(QMessageBox::Question, applicationTitle(), QStringLiteral("要删除一行数据吗?"),
                                QMessageBox::Yes | QMessageBox::No, grid.window());
    box->setObjectName(QStringLiteral("GridDeleteQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::No);
    QPointer<DataGrid> target(&grid);
    connect(box, &QMessageBox::finished, this, [this, box, target](int) {
        // Any answer but the Yes button leaves the row, and so does a grid destroyed while the box
        // was open, since target is then null.
        if (!target || box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        try {
            target->deleteCurrentRecord();
        } catch (const std::exception &e) {
            reportError(QString::fromUtf8(e.what()));
        }
    });
    box->open();
}

void GridMenu::atDeleteDBExecute()
{
    // Whole selected rows are deleted without a question; with none, the current row of an active,
    // non-empty dataset is deleted only after the question; otherwise nothing happens.
    run([this](DataGrid &grid) {
        if (!grid.allowDelete())
            return;
        // Selected rows go at once; otherwise the current row, after asking.
        if (!grid.selectedWholeRows().empty())
            grid.deleteSelection();
        else if (grid.dataSet() && grid.dataSet()->isActive() && !grid.dataSet()->isEmpty())
            askDeleteRow(grid);
    });
}

void GridMenu::GridSelectCut1Execute()
{
    run([](DataGrid &grid) { grid.cutSelection(); });
}

void GridMenu::GridSelectCopy1Execute()
{
    run([](DataGrid &grid) { grid.copySelection(); });
}

void GridMenu::GridSelectDelete1Execute()
{
    run([](DataGrid &grid) { grid.deleteSelection(); });
}

void GridMenu::GridSelectPaste1Execute()
{
    run([](DataGrid &grid) { grid.pasteFromClipboard(); });
}

void GridMenu::GridSelectAll1Execute()
{
    run([](DataGrid &grid) { grid.selectAll(); });
}

void GridMenu::GridSelectClear1Execute()
{
    run([](DataGrid &grid) { grid.clearSelection(); });
}

void GridMenu::GridFindDlg1Execute()
{
    run([this](DataGrid &grid) {
        // One dialog is made, parented to the window of the first grid searched, and reused with
        // setGrid for whatever grid is the target; if that window destroys it, the QPointer is
        // null and a new one is made.
        if (!m_findDialog)
            m_findDialog = new GridFindDialog(grid.window());
        m_findDialog->setGrid(&grid);
        // show, raise and activateWindow together bring forward a dialog that is hidden or behind
        // other windows.
        m_findDialog->show();
        m_findDialog->raise();
        m_findDialog->activateWindow();
    });
}

void GridMenu::GridOptimizeWidth1Execute()
{
    run([](DataGrid &grid) { grid.optimizeColumnWidths(); });
}

void GridMenu::GridPrnView1Execute()
{
    run([](DataGrid &grid) {
        const ExportTable table = grid.selectionTable();
        // An empty selection opens no preview.
        if (table.rows.isEmpty())
            return;
        // A null result means the preview could not be opened, with its error already shown;
        // nothing more is done here.
        openGridPrintPreview(grid.window(), grid.font(), tableHtml(table));
    });
}

void GridMenu::GridSelectSave1Execute()
{
    run([](DataGrid &grid) {
        const ExportTable table = grid.selectionTable();
        // An empty selection opens no save dialog.
        if (table.rows.isEmpty())
            return;
        auto *dialog = new QFileDialog(grid.window(), QStringLiteral("把选区另存为EXCELL文件"));
        dialog->setObjectName(QStringLiteral("GridSaveDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters({kXlsxFilter, kCsvFilter});
        dialog->setDefaultSuffix(QStringLiteral("xlsx"));
        // The default suffix follows the filter: typing "list" with the CSV filter chosen gives
        // list.csv, with the other filter list.xlsx.
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &filter) {
            dialog->setDefaultSuffix(filter == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
        });
        // The selection is taken when the command runs, not when the file is chosen.
        connect(dialog, &QFileDialog::fileSelected, dialog, [table](const QString &path) {
            try {
                // This runs after run() has returned, so its failures are caught here instead.
                saveSpreadsheet(table, path);
            } catch (const std::exception &e) {
                reportError(QString::fromUtf8(e.what()));
            }
        });
        dialog->open();
    });
}

void GridMenu::GridRowDelete1Execute()
{
    run([this](DataGrid &grid) {
        // A grid that forbids deleting or has no current record is left alone.
        if (!grid.allowDelete() || !grid.dataSet() || !grid.dataSet()->isActive() || grid.dataSet()->isEmpty())
            return;
        // confirmDelete chooses between asking first and deleting at once.
        if (grid.confirmDelete())
            askDeleteRow(grid);
        else
            grid.deleteCurrentRecord();
    });
}

void GridMenu::DataSetDelete1Execute()
{
    // No checks here: the action is enabled by GridMenuPopup only for grids that allow deleting
    // and show at least one record.
    run([](DataGrid &grid) { grid.deleteCurrentRecord(); });
}

} // namespace tallyon
