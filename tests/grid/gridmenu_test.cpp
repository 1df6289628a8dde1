// The grid menu: its entries, captions and shortcuts, which grid it acts
// on, and each command through its action (clipboard, delete, find, print
// preview, saving the selection).
#include "gridfinddialog.h"
#include "gridmenu.h"
#include "gridwidgettest.h"
#include "tallyonapplication.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QContextMenuEvent>

namespace tallyon {
namespace {

// Fixture on top of GridWidgetTest that adds a second focus target, an edit box below the grid,
// and a GridMenu attached to the window. Tests can then move focus off the grid and check that the
// menu's actions follow it.
class GridMenuTest : public test::GridWidgetTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so that window and grid exist before the edit box and the menu
        // are attached to the window.
        GridWidgetTest::SetUp();
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("EditBox"));
        other->setGeometry(0, 400, 100, 20);
        other->show();
        // The menu is made without a parent. attachTo puts it under the window, so TearDown never
        // deletes it itself.
        menu = new GridMenu;
        menu->attachTo(&window);
        // The grid gets focus last, and processEvents delivers the focus change, so every test
        // starts with the grid as the menu's target.
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Clearing the reporter drops any lambda that captured a test's local list, which would
        // dangle once that test returns.
        setErrorReporter({});
        // Commands open top-level dialogs (find, print preview, save). Closing the visible ones
        // keeps one test's dialog from being found by the next.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible())
                w->close();
        // Flushing deferred deletes destroys objects queued with deleteLater before the fixture's
        // window goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void trigger(const char *name)
    {
        // Looks the action up by object name, so actions kept off the popup (clear, row delete)
        // can be triggered too.
        QAction *a = menu->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        // Enabled states are recomputed for the current focus on each popup, so this must run
        // before the check. The assert message names the focused widget's class to show why an
        // action was disabled.
        menu->GridMenuPopup();
        ASSERT_TRUE(a->isEnabled()) << name << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        a->trigger();
        // Lets queued work started by the action run before the test checks its effects.
        QCoreApplication::processEvents();
    }
    /// After a dialog closes the window and its grid are active again.
    void refocusGrid()
    {
        // Deferred deletes go first so a closed dialog is really gone before the window is
        // activated again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.activateWindow();
        // The wait matters because focus given to a widget in an inactive window does not make it
        // the application's focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    /// Types path into the save dialog's name box and presses save.
    static void saveAs(QFileDialog *dialog, const QString &path)
    {
        // The name box is found by the object name QFileDialog gives it, so this only works with
        // Qt's own dialog, not a native one.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // Accepting through QDialog avoids looking up the dialog's own buttons, which differ
        // between widget styles.
        static_cast<QDialog *>(dialog)->accept(); // as the save button does
        QCoreApplication::processEvents();
    }
    // Returns null when no child has that name. Tests use this to assert that no question box
    // appeared.
    template <typename T> T *dialog(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    QLineEdit *other = nullptr;
    GridMenu *menu = nullptr; // owned by the window
};

// The table is compared position by position with the popup's action list, so the order of entries
// and separators is checked as well as their texts.
TEST_F(GridMenuTest, EntriesCaptionsAndShortcutsInOrder)
{
    struct Entry {
        const char *name; // "" for a separator
        const char *caption;
        const char *shortcut;
    };
    const Entry entries[] = {
        {"atDeleteDB", "删除选中记录", ""},
        {"", "", ""},
        {"GridSelectCut1", "剪切选区", "Ctrl+X"},
        {"GridSelectCopy1", "复制选区", "Ctrl+C"},
        {"GridSelectDelete1", "删除选区", "Ctrl+Del"},
        {"GridSelectPaste1", "粘贴到光标处", "Ctrl+V"},
        {"", "", ""},
        {"GridSelectAll1", "全部选择", "Ctrl+A"},
        {"GridFindDlg1", "查找搜索", "Ctrl+F"},
        {"", "", ""},
        {"GridOptimizeWidth1", "自动调栅格宽度", ""},
        {"", "", ""},
        {"GridPrnView1", "打印预览选区", "Ctrl+P"},
        {"GridSelectSave1", "把选区另存为EXCELL文件", "Ctrl+S"},
    };
    const QList<QAction *> actions = menu->menu()->actions();
    // The size is checked first so that indexing actions with the table's index stays in range.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(entries)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const Entry &e = entries[i];
        if (!*e.name) {
            EXPECT_TRUE(actions[i]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(e.name)) << i;
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(e.caption)) << i;
        // PortableText gives the same form on every platform, so an empty string in the table
        // means the action has no shortcut.
        EXPECT_EQ(actions[i]->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(e.shortcut)) << i;
    }
    EXPECT_EQ(menu->ppmDel(), actions[0]);
    EXPECT_EQ(menu->menu()->objectName(), QStringLiteral("GridMenu"));

    // These actions carry shortcuts and can be reached through action(), but they must not appear
    // in the popup itself.
    const Entry outside[] = {{"GridSelectClear1", "放弃选择  ", "Ctrl+Q"},
                             {"GridRowDelete1", "删除一行", "Ctrl+D"},
                             {"DataSetDelete1", "&Delete", ""}};
    for (const Entry &e : outside) {
        QAction *a = menu->action(QString::fromLatin1(e.name));
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(e.shortcut));
        EXPECT_FALSE(actions.contains(a));
    }
    // An object named ActionList1 must exist among the window's children.
    EXPECT_NE(window.findChild<QObject *>(QStringLiteral("ActionList1")), nullptr);
}

// targetGrid is the grid only while it has focus. When the edit box has focus the copy action is
// disabled, so its shortcut does not take the key from the box.
TEST_F(GridMenuTest, ActsOnTheFocusedGridOnly)
{
    QAction *copy = menu->action(QStringLiteral("GridSelectCopy1"));
    EXPECT_EQ(menu->targetGrid(), grid);
    EXPECT_TRUE(copy->isEnabled());
    other->setFocus();
    // processEvents lets the focus change reach the menu before targetGrid is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->targetGrid(), nullptr);
    EXPECT_FALSE(copy->isEnabled()); // so Ctrl+C stays with the edit box
    grid->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(copy->isEnabled());
}

// Each popup sets the delete entry from the grid's allowDelete. The fixture's grid starts without
// it, so both delete actions are off at first.
TEST_F(GridMenuTest, DeleteEntryOnlyForGridsThatDelete)
{
    menu->GridMenuPopup();
    EXPECT_FALSE(menu->ppmDel()->isEnabled());
    EXPECT_FALSE(menu->action(QStringLiteral("GridRowDelete1"))->isEnabled());
    grid->setAllowDelete(true);
    menu->GridMenuPopup();
    EXPECT_TRUE(menu->ppmDel()->isEnabled());
    grid->setAllowDelete(false);
    menu->GridMenuPopup();
    EXPECT_FALSE(menu->ppmDel()->isEnabled()); // disabled again for a grid that does not delete
}

// The right-click lands on column 1, which has the menu as its popup, while the edit box holds
// focus. The grid has to take focus so that GridMenuPopup treats it as the target.
TEST_F(GridMenuTest, RightClickOpensTheColumnsMenuOverTheGrid)
{
    grid->setAllowDelete(true);
    grid->setColumnPopupMenu(1, menu->menu());
    other->setFocus();
    QCoreApplication::processEvents();
    QWidget *opened = nullptr;
    bool deleteEnabled = false;
    // The first case expects opened to be set as soon as sendEvent returns, without a
    // processEvents. So this timer runs inside the event loop of the shown popup, records it and
    // the delete state, and closes it.
    QTimer::singleShot(0, [&] {
        opened = QApplication::activePopupWidget();
        deleteEnabled = menu->ppmDel()->isEnabled();
        if (opened)
            opened->close();
    });
    // The point is in viewport coordinates. The event also carries it in global coordinates, as a
    // real right-click would.
    const QPoint pos = grid->visualRect(at(2, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, grid->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_EQ(opened, menu->menu());
    EXPECT_TRUE(deleteEnabled); // the grid took the focus and GridMenuPopup saw it
    // The popup took activation, so the window and grid are made active again before the second
    // click.
    refocusGrid();

    // A column without a menu opens none.
    opened = nullptr;
    QTimer::singleShot(0, [&] {
        opened = QApplication::activePopupWidget();
        if (opened)
            opened->close();
    });
    const QPoint pos2 = grid->visualRect(at(2, 2)).center();
    QContextMenuEvent event2(QContextMenuEvent::Mouse, pos2, grid->viewport()->mapToGlobal(pos2));
    QApplication::sendEvent(grid->viewport(), &event2);
    // No popup ran an event loop here, so the timer only fires now, and opened stays null.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, nullptr);
}

// Rows 0–1 by columns 1–2 are copied with a tab between cells and a newline between rows, and no
// newline after the last row.
TEST_F(GridMenuTest, ShortcutCopiesTheSelection)
{
    grid->setMultiSelect(true);
    selectCells(0, 1, 1, 2);
    // The clipboard is cleared first so an old value cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("会员1\t1.1\n会员2\t2.1"));
}

// Cutting the single cell at row 2, column 1 copies it and empties it. Paste then writes that text
// into the current cell, row 5.
TEST_F(GridMenuTest, CutAndPasteThroughTheClipboard)
{
    grid->setMultiSelect(true);
    selectCells(2, 1, 2, 1);
    trigger("GridSelectCut1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("会员3"));
    EXPECT_EQ(shown(2, 1), QString());
    grid->setCurrentIndex(at(5, 1));
    trigger("GridSelectPaste1");
    EXPECT_EQ(shown(5, 1), QStringLiteral("会员3"));
}

TEST_F(GridMenuTest, SelectAllAndClear)
{
    grid->setMultiSelect(true);
    trigger("GridSelectAll1");
    // Select all marks whole rows, and the grid shows 20 rows, so all 20 count.
    EXPECT_EQ(grid->selectedWholeRows().size(), 20u);
    trigger("GridSelectClear1");
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
}

// Both delete paths are covered. Selected rows are deleted with no question (20 to 18). Otherwise
// only the current row goes, after a question: answering No keeps 18, Yes gives 17. With
// confirmDelete off, GridRowDelete1 deletes with no box (16).
TEST_F(GridMenuTest, DeleteSelectedRecordsOrAskForTheCurrentRow)
{
    grid->setAllowDelete(true);
    grid->setMultiSelect(true);
    // Selected rows go without a question.
    grid->selectRow(0);
    grid->selectionModel()->select(at(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trigger("atDeleteDB");
    EXPECT_EQ(cds.recordCount(), 18);
    EXPECT_EQ(dialog<QMessageBox>("GridDeleteQuestion"), nullptr);

    // Otherwise the current row, after "要删除一行数据吗?".
    grid->clearSelection();
    grid->setCurrentIndex(at(4, 1));
    // The selection is cleared again after the move, so whatever setCurrentIndex selected cannot
    // send the delete down the selected-rows path.
    grid->clearSelection();
    trigger("atDeleteDB");
    auto *box = dialog<QMessageBox>("GridDeleteQuestion");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("要删除一行数据吗?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("会员管理"));
    box->button(QMessageBox::No)->click();
    refocusGrid();
    EXPECT_EQ(cds.recordCount(), 18);

    trigger("atDeleteDB");
    box = dialog<QMessageBox>("GridDeleteQuestion");
    ASSERT_NE(box, nullptr);
    // The name is read before the click because deleting moves the dataset's current record away
    // from the doomed row.
    const std::string doomed = cds.asText("cus_name");
    box->button(QMessageBox::Yes)->click();
    refocusGrid();
    EXPECT_EQ(cds.recordCount(), 17);
    EXPECT_FALSE(cds.locate("cus_name", Value{doomed}));

    // "删除一行" without the question when the grid does not ask.
    grid->setConfirmDelete(false);
    trigger("GridRowDelete1");
    EXPECT_EQ(cds.recordCount(), 16);
}

// A hit moves both the grid and the dataset: grid row 16 counts from 0, recNo 17 counts from 1. A
// miss keeps the position and shows the searched text in the status label.
TEST_F(GridMenuTest, FindDialogMovesTheGrid)
{
    trigger("GridFindDlg1");
    auto *find = dialog<GridFindDialog>("GridFindDialog");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->grid(), grid);
    find->findChild<QLineEdit *>(QStringLiteral("edFind"))->setText(QStringLiteral("会员17"));
    find->findChild<QPushButton *>(QStringLiteral("btFindNext"))->click();
    EXPECT_EQ(grid->currentIndex().row(), 16);
    EXPECT_EQ(cds.recNo(), 17);
    auto *status = find->findChild<QLabel *>(QStringLiteral("lbStatus"));
    EXPECT_TRUE(status->text().isEmpty());
    find->findChild<QLineEdit *>(QStringLiteral("edFind"))->setText(QStringLiteral("没有这个"));
    find->findChild<QPushButton *>(QStringLiteral("btFindNext"))->click();
    EXPECT_TRUE(status->text().contains(QStringLiteral("没有这个")));
    EXPECT_EQ(grid->currentIndex().row(), 16);
}

TEST_F(GridMenuTest, FittingWidthsRaisesTheWidthSignal)
{
    QSignalSpy widths(grid, &DataGrid::columnWidthsChanged);
    trigger("GridOptimizeWidth1");
    // Fitting all columns emits the signal once in total, not once per column.
    EXPECT_EQ(widths.count(), 1);
}

// Rows 3–4 by columns 1–2 are selected. The preview document holds only those cells and their
// column titles. Titles of unselected columns (number, score) and neighbouring rows 3 and 6 must
// be absent.
TEST_F(GridMenuTest, PrintPreviewShowsTheSelectionWithTitles)
{
    grid->setMultiSelect(true);
    selectCells(3, 1, 4, 2);
    trigger("GridPrnView1");
    auto *preview = dialog<QPrintPreviewDialog>("GridPrintPreview");
    ASSERT_NE(preview, nullptr);
    auto *doc = preview->findChild<QTextDocument *>(QStringLiteral("GridPrintDocument"));
    ASSERT_NE(doc, nullptr);
    const QString text = doc->toPlainText();
    for (const char *want : {"会员姓名", "余额", "会员4", "4.1", "会员5", "5.1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
    for (const char *not_ : {"编号", "积分", "会员3", "会员6"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(not_))) << not_;
    preview->close();
}

// Rows 1–2 by columns 1–4 are saved twice, once as a workbook and once as CSV. A name given
// without an extension under the default filter gets .xlsx added.
TEST_F(GridMenuTest, SaveSelectionAsWorkbookOrCsv)
{
    QTemporaryDir dir;
    grid->setMultiSelect(true);
    selectCells(1, 1, 2, 4);
    trigger("GridSelectSave1");
    auto *save = dialog<QFileDialog>("GridSaveDialog");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    const QString xlsx = dir.filePath(QStringLiteral("members"));
    saveAs(save, xlsx);
    const std::string sheet = test::unzipEntry(xlsx + QStringLiteral(".xlsx"), "xl/worksheets/sheet1.xml");
    const std::string strings = test::unzipEntry(xlsx + QStringLiteral(".xlsx"), "xl/sharedStrings.xml");
    ASSERT_FALSE(sheet.empty());
    for (const char *want : {"会员姓名", "余额", "积分", "登记时间", "会员2", "会员3"})
        EXPECT_NE(strings.find(want), std::string::npos) << want;
    // Numbers and dates are numbers: 2.1, 3 and the date 2024-03-02 08:30.
    EXPECT_NE(sheet.find("<c r=\"B2\"><v>2.1</v></c>"), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"C3\"><v>3</v></c>"), std::string::npos);
    // Row 1 holds titles, so data begins at row 2. The date is a day number whose fraction is 8.5
    // hours / 24 = 0.3541666…
    EXPECT_NE(sheet.find("<v>45353.35416666666"), std::string::npos);
    EXPECT_EQ(strings.find("编号"), std::string::npos); // not selected

    refocusGrid();
    trigger("GridSelectSave1");
    save = dialog<QFileDialog>("GridSaveDialog");
    ASSERT_NE(save, nullptr);
    // Choosing the CSV filter writes plain text. Midnight dates drop their time, and lines end
    // with CRLF.
    save->selectNameFilter(QStringLiteral("CSV 文件 (*.csv)"));
    const QString csv = dir.filePath(QStringLiteral("members.csv"));
    saveAs(save, csv);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first three bytes of the file are left out, so the comparison covers only the text after
    // them.
    EXPECT_EQ(QString::fromUtf8(f.readAll().mid(3)),
              QStringLiteral("会员姓名,余额,积分,登记时间\r\n会员2,2.1,2,2024-03-02 08:30:00\r\n"
                             "会员3,3.1,3,2024-03-03\r\n"));
}

// Pasting a non-number into column 2, a number column, fails. The message goes to the installed
// reporter exactly once, not into a message box.
TEST_F(GridMenuTest, FailuresGoToTheErrorBox)
{
    QStringList errors;
    setErrorReporter([&errors](const QString &msg) { errors << msg; });
    QGuiApplication::clipboard()->setText(QStringLiteral("不是数字"));
    grid->setCurrentIndex(at(0, 2));
    trigger("GridSelectPaste1");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
}

} // namespace
} // namespace tallyon
