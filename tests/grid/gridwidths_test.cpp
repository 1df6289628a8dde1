// Column widths the grid chooses: a stored layout without widths shows
// every value whole at first show (telephone numbers, dates, 7-digit
// numbers, totals up to 99,999,999.99) and shares out the free width; a
// width the user stored wins; 自动调栅格宽度 keeps the columns in view;
// empty, huge and outdated layouts and lists do no harm.
#include "datagrid.h"
#include "dataservice.h"
#include "gridlayout.h"
#include "gridsumlist.h"
#include "gridtestdata.h"
#include "testdb.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

class GridWidthsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = db.open();
        window.resize(740, 580);
        grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 740, 580);
        grid->setTitleHeight(24);
        grid->setDataRowHeight(26);
        grid->setAutoSortMarking(true);
        grid->setFooterRowCount(1);
        QFont footer(QStringLiteral("宋体"));
        footer.setPixelSize(15);
        footer.setBold(true);
        grid->setFooterFont(footer);
        grid->setFooterParamsHandler([this](int c, FooterCell &cell) {
            fillTotalsFooter(sums, grid->column(c).fieldName, grid->isFirstVisibleColumn(c), cell);
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { grid->setDataSet(nullptr); }

    /// Loads a stored layout and the rows of sql into the grid, as a list page does.
    void show(const QString &layout, const std::string &sql, const char *sumField)
    {
        grid->setDataSet(&cds);
        LoadGridLayout(*service, *grid, layout, nullptr);
        sums.setDataSet(&cds);
        sums.addItem(SumKind::Count, QStringLiteral("cus_name"));
        if (sumField)
            sums.addItem(SumKind::Sum, QString::fromLatin1(sumField));
        cds.loadPacket(service->query(sql));
        QCoreApplication::processEvents();
    }
    int column(const char *field) const { return grid->columnOfField(QString::fromLatin1(field)); }
    /// The width a cell needs to show text whole (the cell's margins included).
    int cellNeed(const QString &text) const { return QFontMetrics(grid->font()).horizontalAdvance(text) + 6; }
    int footerNeed(const QString &text) const { return QFontMetrics(grid->footerFont()).horizontalAdvance(text) + 6; }
    int shownTotal() const
    {
        int total = 0;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (!grid->horizontalHeader()->isSectionHidden(c))
                total += grid->columnWidth(c);
        return total;
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
    ClientDataSet cds;
    GridSumList sums;
    QWidget window;
    DataGrid *grid = nullptr;
};

TEST_F(GridWidthsTest, FirstShowHoldsTelephoneDateNumberAndTotalWhole)
{
    service->execute("INSERT INTO wxVIPcard(row_id,wxid,cus_name,cus_tel,balances,score,regdate,cus_addr) VALUES"
                     "(1234567,'w1','张三','13800138000',25272345.67,12,'2026-11-02 10:00:00','一号路'),"
                     "(1234568,'w2','李四','13900139000',-1234.5,3,'2026-12-31 23:59:59','二号路')");
    show(QStringLiteral("vipinfo"), "SELECT * FROM wxVIPcard WHERE wxid<>'0000' ORDER BY row_id", "balances");
    struct Case {
        const char *field;
        const char *text;
    };
    const Case cells[] = {{"cus_tel", "13800138000"}, {"regdate", "2026-12-31 23:59:59"}, {"row_id", "1234568"},
                          {"balances", "25272345.67"}, {"cus_name", "会员姓名"}};
    for (const Case &c : cells)
        EXPECT_GE(grid->columnWidth(column(c.field)), cellNeed(QString::fromUtf8(c.text))) << c.field;
    // The footer's total is shown whole, also the largest one a shop has.
    const QString total = grid->footerCell(column("balances")).text;
    EXPECT_EQ(total, QStringLiteral("25271111.17"));
    EXPECT_GE(grid->columnWidth(column("balances")), footerNeed(QStringLiteral("99999999.99")));
    // Nothing is cut: no text is wider than its cell.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        for (int r = 0; r < cds.recordCount(); ++r)
            EXPECT_GE(grid->columnWidth(c), cellNeed(grid->dataModel()->displayText(r, c))) << c << "/" << r;
}

TEST_F(GridWidthsTest, ColumnsShareTheFreeWidthFromMinimumToFourK)
{
    service->execute("INSERT INTO wxconsumer(row_id,cus_name,descript,amount,ywd_date) VALUES"
                     "(99,'张三','洗车(1次*30元);',30,'2026-12-01 09:00:00')");
    show(QStringLiteral("consumer"), "SELECT * FROM wxconsumer", "amount");
    const int amount = column("amount");
    const int need = grid->neededColumnWidth(amount);
    for (const int width : {980 - 390, 1400, 3840}) {
        window.resize(width, 580);
        grid->resize(width, 580);
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        if (shownTotal() <= grid->viewport()->width()) {
            EXPECT_EQ(shownTotal(), grid->viewport()->width()); // no empty strip right of the columns
            EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        }
        EXPECT_GE(grid->columnWidth(amount), need); // the free width goes to texts, never taken from values
    }
    // At 4K the description takes the room, the amount stays as wide as it needs.
    EXPECT_EQ(grid->columnWidth(amount), need);
    EXPECT_GT(grid->columnWidth(column("descript")), 600);
}

TEST_F(GridWidthsTest, AWidthTheUserStoredWins)
{
    service->execute("UPDATE DBgrid SET Column_Width=60 WHERE DBGrid_No='vipinfo' AND Column_FieldName='cus_tel'");
    service->execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel) VALUES('w1','张三','13800138000')");
    show(QStringLiteral("vipinfo"), "SELECT * FROM wxVIPcard", "balances");
    EXPECT_EQ(grid->columnWidth(column("cus_tel")), 60);

    // 自动调栅格宽度 is the user's choice too: every shown column's width is stored.
    grid->optimizeColumnWidths();
    SaveGridLayout(*service, *grid, QStringLiteral("vipinfo"));
    const DataPacket zero = service->query("SELECT count(*) FROM DBgrid WHERE DBGrid_No='vipinfo' AND Column_Width=0");
    EXPECT_EQ(valueToInt(zero.rows.at(0).at(0)), 1) << "only the hidden wxid column keeps no width";
}

TEST_F(GridWidthsTest, FittingKeepsTheAmountInViewBesideALongDescription)
{
    const std::string longText(3000, 'x');
    service->execute("INSERT INTO wxconsumer(cus_name,descript,amount,presum,place,nickname) VALUES('张三','" + longText
                     + "',30,100,'一号店','三哥')");
    show(QStringLiteral("consumer"), "SELECT * FROM wxconsumer", "amount");
    // At first show the long text already gives way, down to 160 pixels.
    EXPECT_EQ(grid->columnWidth(column("descript")), 160);
    EXPECT_GE(grid->columnWidth(column("ywd_date")), grid->neededColumnWidth(column("ywd_date")));
    grid->optimizeColumnWidths();
    QCoreApplication::processEvents();
    EXPECT_LE(shownTotal(), grid->viewport()->width());
    const int amount = column("amount");
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_LE(header->sectionViewportPosition(amount) + header->sectionSize(amount), grid->viewport()->width());
    EXPECT_GE(grid->columnWidth(amount), cellNeed(QStringLiteral("30")));
    // The long text gave way, the short texts did not.
    EXPECT_LT(grid->columnWidth(column("descript")), cellNeed(QString::fromStdString(longText)));
    EXPECT_GE(grid->columnWidth(column("place")), cellNeed(QStringLiteral("一号店")));
}

TEST_F(GridWidthsTest, EmptyHugeAndOutdatedListsDoNoHarm)
{
    // A layout naming a field the table no longer has: left out, no crash.
    service->execute("INSERT INTO DBgrid(DBGrid_No,Column_FieldName,Column_Title,Column_Width,Column_Visible,"
                     "Column_Site) VALUES('vipinfo','old_field','旧栏',0,1,3),('vipinfo','gone','旧栏2',90,1,99)");
    show(QStringLiteral("vipinfo"), "SELECT * FROM wxVIPcard WHERE 1<>1", "balances");
    EXPECT_EQ(cds.recordCount(), 0);
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(column("old_field")));
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(column("gone")));
    EXPECT_GE(grid->columnWidth(column("cus_tel")), QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(
                                                        QStringLiteral("电话")));
    EXPECT_EQ(grid->footerCell(column("row_id")).text, QStringLiteral("合计0行"));
    grid->optimizeColumnWidths();
    EXPECT_NO_THROW(SaveGridLayout(*service, *grid, QStringLiteral("vipinfo")));

    // 100,000 rows: widths from the first rows, every command still works.
    grid->setDataSet(nullptr);
    grid->clearColumns();
    grid->beginColumnsUpdate();
    for (GridColumn c : test::memberColumns()) {
        c.autoWidth = true;
        grid->addColumn(c);
    }
    grid->endColumnsUpdate();
    ClientDataSet many;
    many.loadPacket(test::memberPacket(100000));
    grid->setDataSet(&many);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->model()->rowCount(), 100000);
    EXPECT_GE(grid->columnWidth(1), cellNeed(QStringLiteral("会员1000")));
    grid->optimizeColumnWidths();
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    grid->setDataSet(nullptr);
}

} // namespace
} // namespace tallyon
