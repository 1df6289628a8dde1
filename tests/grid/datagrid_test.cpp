// The data grid as the list screens use it: footer, heights, indicator,
// scroll bar, width signals and fitting, sort marking, the pick-list
// editor, the current record, and the selection commands.
#include "dataerror.h"
#include "gridwidgettest.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QPainter>
#include <QHelpEvent>

namespace tallyon {
namespace {

using test::GridWidgetTest;

class DataGridTest : public GridWidgetTest {
protected:
    /// The list pages' totals footer over count(cus_name), sum(balances), sum(score).
    void useTotalsFooter()
    {
        sums.setDataSet(&cds);
        sums.addItem(SumKind::Count, QStringLiteral("cus_name"));
        sums.addItem(SumKind::Sum, QStringLiteral("balances"));
        sums.addItem(SumKind::Sum, QStringLiteral("score"));
        grid->setFooterRowCount(1);
        grid->setFooterParamsHandler([this](int c, FooterCell &cell) {
            fillTotalsFooter(sums, grid->column(c).fieldName, grid->isFirstVisibleColumn(c), cell);
        });
    }
    /// Drags the right border of a column's title by dx, as the user does.
    void dragTitleBorder(int column, int dx)
    {
        QHeaderView *h = grid->horizontalHeader();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
        const int y = h->height() / 2;
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(h->viewport(), QPoint(x + dx / 2, y));
        QTest::mouseMove(h->viewport(), QPoint(x + dx, y));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(x + dx, y));
    }
    void clickTitle(int column)
    {
        QHeaderView *h = grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }

    GridSumList sums;
};

TEST_F(DataGridTest, FooterShowsTheScreensTotals)
{
    useTotalsFooter();
    // balances 1.1 … 20.1 sum to 212; score 1 … 20 to 210.
    EXPECT_EQ(grid->footerCell(0).text, QStringLiteral("合计20行"));
    EXPECT_EQ(grid->footerCell(1).text, QString());
    EXPECT_EQ(grid->footerCell(2).text, QStringLiteral("212"));
    EXPECT_EQ(grid->footerCell(3).text, QStringLiteral("210"));
    EXPECT_EQ(grid->footerCell(2).alignment, Qt::AlignCenter);

    // The count follows the dataset; the text follows the leftmost column.
    cds.append();
    cds.setText("cus_name", "新");
    cds.setDouble("balances", 0.5);
    cds.post();
    EXPECT_EQ(grid->footerCell(0).text, QStringLiteral("合计21行"));
    EXPECT_EQ(grid->footerCell(2).text, QStringLiteral("212.5"));
    grid->moveColumnPosition(1, 0);
    EXPECT_EQ(grid->footerCell(1).text, QStringLiteral("合计21行"));
    EXPECT_EQ(grid->footerCell(0).text, QString());
}

TEST_F(DataGridTest, FooterSitsUnderTheRowsWhichStayReachable)
{
    useTotalsFooter();
    grid->setDataRowHeight(26);
    QCoreApplication::processEvents();
    const QRect footer = grid->footerRect();
    const QRect vp = grid->viewport()->geometry();
    ASSERT_FALSE(footer.isEmpty());
    EXPECT_EQ(footer.top(), vp.bottom() + 1);
    EXPECT_GE(footer.height(), 26);
    EXPECT_EQ(footer.right(), vp.right());
    EXPECT_LE(footer.bottom(), grid->contentsRect().bottom());

    // Scrolled to the end, the last row is wholly above the footer.
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = grid->visualRect(at(19, 1));
    EXPECT_GT(last.height(), 0);
    EXPECT_LE(last.bottom(), grid->viewport()->height() - 1);
    EXPECT_GE(last.top(), 0);

    grid->setFooterRowCount(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->footerRect().isEmpty());
    EXPECT_EQ(grid->viewport()->geometry().bottom(), grid->contentsRect().bottom()
                                                         - (grid->horizontalScrollBar()->isVisible()
                                                                ? grid->horizontalScrollBar()->height()
                                                                : 0));
}

TEST_F(DataGridTest, HeightsIndicatorAndScrollBar)
{
    grid->setTitleHeight(24);
    grid->setDataRowHeight(26);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->horizontalHeader()->height(), 24);
    EXPECT_EQ(grid->rowHeight(5), 26);

    EXPECT_FALSE(grid->hasIndicator());
    grid->setIndicator(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->verticalHeader()->width(), 12);

    grid->setVerticalScrollBarShown(false); // 20 rows do not fit, still no bar
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->verticalScrollBarShown());
    cds.loadPacket(test::memberPacket(2));
    grid->setVerticalScrollBarShown(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_TRUE(grid->verticalScrollBarShown());
}

TEST_F(DataGridTest, WidthSignalOnlyForTheUserAndForFitting)
{
    QSignalSpy widths(grid, &DataGrid::columnWidthsChanged);
    // Building columns and setting widths in code raise nothing.
    grid->beginColumnsUpdate();
    grid->clearColumns();
    for (const GridColumn &c : test::memberColumns())
        grid->addColumn(c);
    grid->setColumnWidth(1, 150);
    grid->endColumnsUpdate();
    grid->setColumnWidth(2, 99);
    QCoreApplication::processEvents();
    EXPECT_EQ(widths.count(), 0);

    dragTitleBorder(1, 40); // one signal for the whole drag
    EXPECT_EQ(widths.count(), 1);
    EXPECT_EQ(grid->column(1).width, 190);

    clickTitle(2); // a click is no resize
    EXPECT_EQ(widths.count(), 1);

    grid->optimizeColumnWidths();
    EXPECT_EQ(widths.count(), 2);
    // The columns need less than the grid's width: they share it out.
    int total = 0;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        total += grid->columnWidth(c);
    EXPECT_EQ(total, grid->viewport()->width());

    // Refitting to a new grid width is no user change.
    grid->setAutoFitColWidths(true);
    window.resize(600, 420);
    grid->resize(600, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(widths.count(), 2);
}

TEST_F(DataGridTest, FittedColumnsShareTheWidth)
{
    GridColumn fixed = grid->column(0);
    fixed.autoFitColWidth = false;
    fixed.width = 50;
    grid->setColumn(0, fixed);
    grid->setAutoFitColWidths(true);
    for (const int width : {720, 500, 900}) {
        grid->resize(width, 420);
        QCoreApplication::processEvents();
        int total = 0;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            total += grid->columnWidth(c);
        EXPECT_EQ(total, grid->viewport()->width()) << width;
        EXPECT_EQ(grid->columnWidth(0), 50) << width;
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    }
    // Shares follow the columns' widths: 会员姓名 (90) is wider than 积分 (70).
    EXPECT_GT(grid->columnWidth(1), grid->columnWidth(3));
}

TEST_F(DataGridTest, TitleClicksMarkAndOrder)
{
    clickTitle(2);
    EXPECT_FALSE(grid->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员1")); // nothing sorted without sort marking

    grid->setAutoSortMarking(true);
    clickTitle(2);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员1"));
    clickTitle(2);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员20"));
    cds.first();
    EXPECT_EQ(cds.asText("cus_name"), "会员20");
}

TEST_F(DataGridTest, PickListColumnEditsThroughADropDown)
{
    grid->setCurrentIndex(at(0, 5));
    grid->edit(at(0, 5));
    auto *combo = grid->findChild<QComboBox *>(QStringLiteral("PickListEditor"));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("生效"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("失效"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("生效"));
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(cds.valueAt(0, cds.fieldNo("invalid")), Value{std::int64_t{1}});
    EXPECT_EQ(shown(0, 5), QStringLiteral("失效"));
    EXPECT_EQ(cds.state(), DataSetState::Edit); // pending until posted, as screens expect

    // Without the automatic button style the column edits as text.
    GridColumn plain = grid->column(5);
    plain.buttonStyle = ColumnButtonStyle::None;
    grid->setColumn(5, plain);
    grid->setCurrentIndex(at(1, 5));
    grid->edit(at(1, 5));
    EXPECT_NE(grid->findChild<QLineEdit *>(), nullptr);
}

TEST_F(DataGridTest, CurrentCellAndCurrentRecordFollowEachOther)
{
    const QRect cell = grid->visualRect(at(3, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(cds.recNo(), 4);
    cds.moveTo(7);
    EXPECT_EQ(grid->currentIndex().row(), 7);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    cds.loadPacket(test::memberPacket(5)); // a new search result starts at its first record
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(DataGridTest, SelectionAsText)
{
    grid->setMultiSelect(true);
    selectCells(1, 1, 2, 2);
    EXPECT_EQ(grid->selectionText(), QStringLiteral("会员2\t2.1\n会员3\t3.1"));
    grid->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("会员2\t2.1\n会员3\t3.1"));

    // The columns in the order they are shown; shown texts of key/pick columns.
    grid->moveColumnPosition(5, 0);
    selectCells(1, 1, 1, 1);
    grid->selectionModel()->select(at(1, 5), QItemSelectionModel::Select);
    EXPECT_EQ(grid->selectionText(), QStringLiteral("失效\t会员2"));

    // Ctrl-clicked cells that leave holes give empty cells.
    selectCells(0, 1, 0, 1);
    grid->selectionModel()->select(at(1, 2), QItemSelectionModel::Select);
    EXPECT_EQ(grid->selectionText(), QStringLiteral("会员1\t\n\t2.1"));

    // No selection: the current cell.
    grid->clearSelection();
    grid->selectionModel()->setCurrentIndex(at(4, 1), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(grid->selectionText(), QStringLiteral("会员5"));
}

TEST_F(DataGridTest, WholeRowSelection)
{
    grid->setRowSelect(true);
    grid->setMultiSelect(true);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at(2, 1)).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->visualRect(at(4, 3)).center());
    EXPECT_EQ(grid->selectedWholeRows(), (std::vector<int>{2, 4}));
    const ExportTable t = grid->selectionTable();
    EXPECT_EQ(t.titles.size(), 6);
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[1][1].toString(), QStringLiteral("会员5"));
}

TEST_F(DataGridTest, PasteFillsEditableCellsFromTheCurrentCell)
{
    grid->setCurrentIndex(at(18, 1));
    grid->pasteText(QStringLiteral("甲\t5\t9\n乙\t6\t8\n丙\t7\t7\n"));
    EXPECT_EQ(shown(18, 1), QStringLiteral("甲"));
    EXPECT_EQ(shown(19, 2), QStringLiteral("6"));
    EXPECT_EQ(shown(19, 3), QStringLiteral("8"));
    EXPECT_EQ(cds.recordCount(), 20); // no appending without insert rights

    grid->setAllowInsert(true);
    grid->setCurrentIndex(at(19, 1));
    grid->pasteText(QStringLiteral("乙\n丙"));
    cds.checkBrowseMode();
    EXPECT_EQ(cds.recordCount(), 21);
    EXPECT_EQ(shown(20, 1), QStringLiteral("丙"));

    // Read-only cells are skipped; pick texts are stored as keys.
    grid->setCurrentIndex(at(0, 0));
    grid->pasteText(QStringLiteral("999\t新名\t1\t2\t2024-01-01\t失效"));
    EXPECT_EQ(shown(0, 0), QStringLiteral("1"));
    EXPECT_EQ(shown(0, 1), QStringLiteral("新名"));
    EXPECT_EQ(cds.valueAt(0, cds.fieldNo("invalid")), Value{std::int64_t{1}});

    // A value the field cannot hold is an error.
    grid->setCurrentIndex(at(1, 2));
    EXPECT_THROW(grid->pasteText(QStringLiteral("abc")), DataError);

    // A read-only grid takes nothing.
    cds.cancel();
    grid->setAllowEdit(false);
    grid->setCurrentIndex(at(2, 1));
    grid->pasteText(QStringLiteral("丁"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("会员3"));
}

TEST_F(DataGridTest, DeletingTheSelection)
{
    grid->setMultiSelect(true);
    // Cells of an editable grid are emptied (read-only ones kept).
    selectCells(0, 0, 1, 2);
    EXPECT_TRUE(grid->canDeleteSelection());
    EXPECT_TRUE(grid->deleteSelection());
    EXPECT_EQ(shown(0, 0), QStringLiteral("1"));
    EXPECT_EQ(shown(0, 1), QString());
    EXPECT_EQ(shown(1, 2), QString());
    cds.cancelUpdates();

    // Whole rows go as records only where deleting is allowed.
    grid->selectRow(3);
    grid->selectionModel()->select(at(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->setAllowEdit(false);
    EXPECT_FALSE(grid->canDeleteSelection());
    EXPECT_FALSE(grid->deleteSelection());
    EXPECT_EQ(cds.recordCount(), 20);
    grid->setAllowDelete(true);
    EXPECT_TRUE(grid->deleteSelection());
    EXPECT_EQ(cds.recordCount(), 18);
    EXPECT_EQ(shown(3, 1), QStringLiteral("会员5"));
    EXPECT_EQ(shown(4, 1), QStringLiteral("会员7"));
    EXPECT_EQ(cds.changeCount(), 2);
}

TEST_F(DataGridTest, ToolTipsForCutOffTextsElseTheGridsHint)
{
    grid->setToolTip(QStringLiteral("双击进入会员详情"));
    GridColumn name = grid->column(1);
    name.toolTips = true;
    name.width = 30; // "会员12" does not fit
    grid->setColumn(1, name);
    auto tipAt = [this](int row, int column) {
        const QPoint pos = grid->visualRect(at(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, pos, grid->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tipAt(11, 1), QStringLiteral("会员12"));
    EXPECT_EQ(tipAt(11, 2), QStringLiteral("双击进入会员详情")); // fits, and no cell tips there
    QToolTip::hideText();
}

TEST_F(DataGridTest, ScreenHandlersForEnteredTextsAndCellDrawing)
{
    // The settings screen trims what is typed before it is stored.
    grid->setUpdateDataHandler([](int, QString &text) { text = text.trimmed(); });
    ASSERT_TRUE(grid->model()->setData(at(0, 1), QStringLiteral("  王五 ")));
    EXPECT_EQ(cds.asText("cus_name"), "王五");
    grid->setCurrentIndex(at(1, 1));
    grid->pasteText(QStringLiteral(" 赵六\t"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("赵六"));

    // … and draws a line under the last row of a group.
    grid->setDrawCellHandler([](QPainter &p, const QRect &r, int row, int) {
        if (row == 2)
            p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), QColor(0x28, 0xa8, 0xc8));
    });
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(at(2, 1));
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom()), QColor(0x28, 0xa8, 0xc8));
    EXPECT_NE(image.pixelColor(cell.center().x(), grid->visualRect(at(3, 1)).bottom()), QColor(0x28, 0xa8, 0xc8));
}

TEST_F(DataGridTest, FindMovesToTheHit)
{
    EXPECT_TRUE(grid->findNext(QStringLiteral("会员15"), {}));
    EXPECT_EQ(grid->currentIndex().row(), 14);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_EQ(cds.recNo(), 15);
    EXPECT_FALSE(grid->findNext(QStringLiteral("没有"), {}));
    EXPECT_EQ(grid->currentIndex().row(), 14);
}

} // namespace
} // namespace tallyon
