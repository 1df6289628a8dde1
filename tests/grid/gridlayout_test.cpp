// Stored grid column layouts on a scratch database made from the shipped
// schema and seed rows: what a load builds, what a save writes, and when a
// save sends nothing at all.
#include "dataerror.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "datagrid.h"
#include "gridlayout.h"
#include "gridmenu.h"
#include "gridtestdata.h"
#include "programcontext.h"
#include "testdb.h"

#include <QMenu>
#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cctype>
#include <tuple>

namespace tallyon {
namespace {

/// Records every statement the data service's connection runs.
class StatementLog {
public:
    // Registers a SQLITE_TRACE_STMT callback with this object as its context, so every statement
    // the service's connection starts is recorded. The destructor unregisters it with mask 0.
    // Copying is deleted because two objects would share one registration, and either one's
    // destructor would remove it.
    explicit StatementLog(DataService &service) : m_db(fileConnection(service))
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementLog::trace, this);
    }
    ~StatementLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    /// Statements other than reads: what storing a change set runs.
    int writes() const
    {
        int n = 0;
        for (const std::string &s : m_statements) {
            const std::string head = upper(s).substr(0, 6);
            if (head != "SELECT" && head != "PRAGMA")
                ++n;
        }
        return n;
    }
    /// Statements whose text contains needle (case-insensitive).
    int containing(const std::string &needle) const
    {
        int n = 0;
        for (const std::string &s : m_statements)
            if (upper(s).find(upper(needle)) != std::string::npos)
                ++n;
        return n;
    }
    std::size_t count() const { return m_statements.size(); }
    void clear() { m_statements.clear(); }

private:
    // Strips leading whitespace only and upper-cases the rest. Blank text gives an empty string.
    static std::string upper(const std::string &s)
    {
        std::string out;
        const auto start = s.find_first_not_of(" \t\r\n");
        if (start == std::string::npos)
            return out;
        for (const char c : s.substr(start))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    // For SQLITE_TRACE_STMT the third argument is the statement. sqlite3_sql gives its prepared
    // text, and the callback must return 0.
    static int trace(unsigned, void *self, void *stmt, void *)
    {
        if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)))
            static_cast<StatementLog *>(self)->m_statements.emplace_back(sql);
        return 0;
    }
    sqlite3 *m_db;
    std::vector<std::string> m_statements;
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { service = db.open(); }

    void exec(const std::string &sql) { service->execute(sql); }
    /// Adds a row of the test layout "t".
    void addRow(const std::string &field, int width, int site, bool visible = true, int align = 0, bool ro = false,
                int opindex = 0)
    {
        exec("INSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Title, Column_Width, Column_Align, "
             "Column_ReadOnly, Column_Visible, Column_Site, opindex) VALUES('t', '"
             + field + "', 'T_" + field + "', " + std::to_string(width) + ", " + std::to_string(align) + ", "
             + (ro ? "1" : "0") + ", " + (visible ? "1" : "0") + ", " + std::to_string(site) + ", "
             + std::to_string(opindex) + ")");
    }
    // Field names in display order, through columnAtPosition, for the fixture's grid.
    std::vector<QString> fieldsInOrder() const
    {
        std::vector<QString> out;
        for (int pos = 0; pos < grid.gridColumnCount(); ++pos)
            out.push_back(grid.column(grid.columnAtPosition(pos)).fieldName);
        return out;
    }
    /// (field, site, width) of the stored rows of a layout, by row_id.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> stored(const std::string &layout)
    {
        const DataPacket p = service->query("SELECT Column_FieldName, Column_Site, Column_Width FROM DBgrid "
                                            "WHERE DBGrid_No='" + layout + "' ORDER BY row_id");
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> out;
        for (const Row &r : p.rows)
            out.emplace_back(valueToText(r[0]), valueToInt(r[1]), valueToInt(r[2]));
        return out;
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
    DataGrid grid;
};

TEST_F(LayoutTest, StatementTexts)
{
    // The load picks shown rows with a non-empty field name, ordered by site. The save query
    // matches the name with like and filters nothing else, so it reads hidden rows too.
    EXPECT_EQ(gridLayoutLoadSql(QStringLiteral("vipinfo")),
              " SELECT * FROM DBgrid   WHERE(DBGrid_No='vipinfo') and(Column_Visible=True) and(Column_FieldName>'')"
              " Order By Column_Site");
    EXPECT_EQ(gridLayoutSaveSql(QStringLiteral("vipinfo")), " select * from dbgrid  where(DBgrid_no like 'vipinfo')");
}

TEST_F(LayoutTest, WidthRules)
{
    // Widths below 28, zero and negatives included, become 28. 64 becomes 65, while 63 and 65 stay
    // as they are.
    const int cases[][2] = {{20, 28}, {27, 28}, {28, 28}, {63, 63}, {64, 65}, {65, 65}, {0, 28}, {-5, 28}};
    for (const auto &c : cases)
        EXPECT_EQ(gridLayoutWidth(c[0]), c[1]) << c[0];

    addRow("a", 20, 0);
    addRow("b", 64, 1);
    addRow("c", 65, 2);
    // Rows a, b and c are stored as 20, 64 and 65 wide. They load as 28, 65 and 65.
    LoadGridLayout(*service, grid, QStringLiteral("t"), nullptr);
    ASSERT_EQ(grid.gridColumnCount(), 3);
    EXPECT_EQ(grid.column(0).width, 28);
    EXPECT_EQ(grid.column(1).width, 65);
    EXPECT_EQ(grid.column(2).width, 65);
    EXPECT_EQ(grid.columnWidth(0), 28); // what the grid really shows
}

TEST_F(LayoutTest, OnlyVisibleNamedRowsInSiteOrder)
{
    // Rows are inserted out of site order. Sites 1, 2 and 3 are taken by a hidden row, an empty
    // field name and a row with no field name. The filter Column_FieldName>'' is not true for
    // NULL, so that row is dropped as well.
    addRow("third", 80, 5);
    addRow("hidden", 80, 1, false);
    addRow("first", 80, 0);
    addRow("", 80, 2);
    exec("INSERT INTO DBgrid(DBGrid_No, Column_Title, Column_Site) VALUES('t', 'no field', 3)");
    addRow("second", 80, 4);
    LoadGridLayout(*service, grid, QStringLiteral("t"), nullptr);
    EXPECT_EQ(fieldsInOrder(), (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"),
                                                     QStringLiteral("third")}));
}

TEST_F(LayoutTest, ColumnSettingsFromTheRow)
{
    // Column_Align 0, 1 and 2 map to left, right and horizontal centre. Column_ReadOnly maps to
    // readOnly, and opindex becomes the column's tag.
    addRow("l", 80, 0, true, 0, false, 3);
    addRow("r", 90, 1, true, 1, true, 0);
    addRow("c", 70, 2, true, 2, false, 0);
    QMenu menu;
    LoadGridLayout(*service, grid, QStringLiteral("t"), &menu);
    ASSERT_EQ(grid.gridColumnCount(), 3);
    const GridColumn l = grid.column(0);
    EXPECT_EQ(l.title, QStringLiteral("T_l"));
    EXPECT_EQ(l.alignment, Qt::AlignLeft);
    EXPECT_FALSE(l.readOnly);
    EXPECT_EQ(l.tag, 3);
    EXPECT_EQ(l.titleAlignment, Qt::AlignCenter);
    EXPECT_TRUE(l.visible);
    EXPECT_TRUE(l.toolTips);
    EXPECT_FALSE(l.autoFitColWidth);
    EXPECT_EQ(l.buttonStyle, ColumnButtonStyle::None);
    EXPECT_EQ(grid.column(1).alignment, Qt::AlignRight);
    EXPECT_TRUE(grid.column(1).readOnly);
    EXPECT_EQ(grid.column(2).alignment, Qt::AlignHCenter);
    // The menu passed to the load becomes the popup of every loaded column.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.columnPopupMenu(c), &menu) << c;
}

TEST_F(LayoutTest, SeededLayoutsLoad)
{
    struct Case {
        const char *name;
        int columns;
        const char *firstTitle;
    };
    // Counts are of shown columns only. For example, vipinfo stores 12 rows with wxid hidden, so
    // 11 load. The same grid is reused, so each load must replace the previous columns.
    const Case cases[] = {{"vipinfo", 11, "编号"}, {"consumer", 9, "单号"}, {"recharge", 5, "编号"},
                          {"sysuser", 6, "姓名"},  {"sysvalue", 3, "项目"}};
    for (const Case &c : cases) {
        LoadGridLayout(*service, grid, QString::fromUtf8(c.name), nullptr);
        EXPECT_EQ(grid.gridColumnCount(), c.columns) << c.name;
        EXPECT_EQ(grid.column(grid.columnAtPosition(0)).title, QString::fromUtf8(c.firstTitle)) << c.name;
    }
    // A name without rows leaves the grid without columns.
    LoadGridLayout(*service, grid, QStringLiteral("nosuchlayout"), nullptr);
    EXPECT_EQ(grid.gridColumnCount(), 0);
}

TEST_F(LayoutTest, NamesThatAreNotPlainAreRefusedBeforeAnyStatement)
{
    // The first load gives the grid 3 columns, so the refused loads below can be shown to leave
    // them alone. The log starts only afterwards.
    LoadGridLayout(*service, grid, QStringLiteral("sysvalue"), nullptr);
    StatementLog log(*service);
    // A quote, a space, the empty name, an injection attempt and non-ASCII text are all refused,
    // while Layout_2 is accepted.
    for (const char *name : {"vip'info", "a b", "", "x')or('1'='1", "会员"}) {
        EXPECT_THROW(LoadGridLayout(*service, grid, QString::fromUtf8(name), nullptr), DataError) << name;
        EXPECT_THROW(SaveGridLayout(*service, grid, QString::fromUtf8(name)), DataError) << name;
    }
    // No statement at all reached the connection, so the name is checked before any SQL is sent.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(grid.gridColumnCount(), 3); // the failed loads left the columns alone
    EXPECT_NO_THROW(checkGridLayoutName(QStringLiteral("Layout_2")));
}

TEST_F(LayoutTest, UnchangedGridSendsNoChangeSet)
{
    LoadGridLayout(*service, grid, QStringLiteral("vipinfo"), nullptr);
    StatementLog log(*service);
    // An unchanged grid makes the save report false after reading the layout, and it writes
    // nothing.
    EXPECT_FALSE(SaveGridLayout(*service, grid, QStringLiteral("vipinfo")));
    EXPECT_EQ(log.writes(), 0);
    EXPECT_GE(log.count(), 1u); // the layout was read
}

TEST_F(LayoutTest, ReorderSavesPositionsAndReloadsInThatOrder)
{
    // Sites 0 to 3 are shown. "gone" is hidden at site 4.
    addRow("a", 80, 0);
    addRow("b", 80, 1);
    addRow("c", 80, 2);
    addRow("d", 80, 3);
    addRow("gone", 80, 4, false); // not shown: keeps its site
    LoadGridLayout(*service, grid, QStringLiteral("t"), nullptr);
    // Position 3 (d) moves to the front, giving d a b c. Then position 3 (c) moves to 2, giving d
    // a c b. The save stores display positions as sites: d 0, a 1, c 2, b 3.
    grid.moveColumnPosition(3, 0); // d a b c
    grid.moveColumnPosition(3, 2); // d a c b

    StatementLog log(*service);
    EXPECT_TRUE(SaveGridLayout(*service, grid, QStringLiteral("t")));
    const auto rows = stored("t");
    EXPECT_EQ(std::get<1>(rows[0]), 1); // a
    EXPECT_EQ(std::get<1>(rows[1]), 3); // b
    EXPECT_EQ(std::get<1>(rows[2]), 2); // c
    EXPECT_EQ(std::get<1>(rows[3]), 0); // d
    EXPECT_EQ(std::get<1>(rows[4]), 4); // gone

    DataGrid again;
    LoadGridLayout(*service, again, QStringLiteral("t"), nullptr);
    std::vector<QString> order;
    for (int pos = 0; pos < again.gridColumnCount(); ++pos)
        order.push_back(again.column(again.columnAtPosition(pos)).fieldName);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c"),
                                           QStringLiteral("b")}));

    // Saving the reloaded grid changes nothing more.
    log.clear();
    EXPECT_FALSE(SaveGridLayout(*service, again, QStringLiteral("t")));
    EXPECT_EQ(log.writes(), 0);
}

TEST_F(LayoutTest, OnlyRowsThatDifferAreChanged)
{
    // Stored 20 but shown 28, so the grid differs from its row and the save writes 28.
    addRow("a", 20, 0); // shown 28 wide: the save stores 28
    addRow("b", 80, 1);
    addRow("c", 80, 2);
    LoadGridLayout(*service, grid, QStringLiteral("t"), nullptr);
    // Logical column 2 is c.
    grid.setColumnWidth(2, 123);
    // A column with no stored row is not inserted, so the table keeps exactly three rows.
    grid.addColumn(test::makeColumn("extra", "无行")); // no row: not saved
    // Another writer changes b after the load. b's row matches the grid in site and width, so the
    // save must leave it alone and keep the new title.
    exec("UPDATE DBgrid SET Column_Title='changed elsewhere' WHERE DBGrid_No='t' AND Column_FieldName='b'");

    EXPECT_TRUE(SaveGridLayout(*service, grid, QStringLiteral("t")));
    const auto rows = stored("t");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_tuple(std::string("a"), std::int64_t{0}, std::int64_t{28}));
    EXPECT_EQ(rows[1], std::make_tuple(std::string("b"), std::int64_t{1}, std::int64_t{80}));
    EXPECT_EQ(rows[2], std::make_tuple(std::string("c"), std::int64_t{2}, std::int64_t{123}));
    // The untouched row kept what another writer stored.
    const DataPacket b = service->query("SELECT Column_Title FROM DBgrid WHERE DBGrid_No='t' AND Column_FieldName='b'");
    EXPECT_EQ(valueToText(b.rows.at(0).at(0)), "changed elsewhere");
    // Other layouts are untouched.
    EXPECT_EQ(std::get<2>(stored("vipinfo").at(0)), 0);
}

TEST_F(LayoutTest, LoadingTriggersNoSave)
{
    // Connects a handler that saves on every width change. If loading or showing emitted
    // columnWidthsChanged, a save would follow.
    QSignalSpy widths(&grid, &DataGrid::columnWidthsChanged);
    int saves = 0;
    StatementLog log(*service);
    QObject::connect(&grid, &DataGrid::columnWidthsChanged, [&] {
        ++saves;
        SaveGridLayout(*service, grid, QStringLiteral("vipinfo"));
    });
    grid.beginColumnsUpdate();
    // Between beginColumnsUpdate and endColumnsUpdate, a save returns false without sending
    // anything.
    EXPECT_FALSE(SaveGridLayout(*service, grid, QStringLiteral("vipinfo"))); // inside an update: nothing
    grid.endColumnsUpdate();
    LoadGridLayout(*service, grid, QStringLiteral("vipinfo"), nullptr);
    grid.show();
    // Processes pending events so that any delayed resize signal would arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(widths.count(), 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(log.writes(), 0);
    // "like" occurs only in the save's query, so a count of 0 means no save even read the layout.
    EXPECT_EQ(log.containing("like"), 0); // the save's query never ran
}

TEST_F(LayoutTest, ProgramFormsUseTheSharedServiceAndTheGridMenu)
{
    ProgramContext context;
    // The context gets its own connection to the scratch database. The fixture's service is used
    // only to set up and check rows.
    context.setSharedDataService(db.open());
    GridMenu menu;
    context.setGridMenu(menu.menu());
    exec("UPDATE DBgrid SET Column_Width=90 WHERE DBGrid_No='sysuser'"); // widths of the user's, not the grid's
    // This overload takes both the service and the popup menu from the context.
    LoadGridLayout(context, grid, QStringLiteral("sysuser"));
    ASSERT_EQ(grid.gridColumnCount(), 6);
    EXPECT_EQ(grid.columnPopupMenu(0), menu.menu());
    grid.setColumnWidth(0, 111);
    SaveGridLayout(context, grid, QStringLiteral("sysuser"));
    // The fixture's connection sees the 111 that the context's connection stored in the first
    // sysuser row.
    EXPECT_EQ(std::get<2>(stored("sysuser").at(0)), 111);
}

} // namespace
} // namespace tallyon
