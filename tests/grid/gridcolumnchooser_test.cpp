// The column chooser on a scratch database made from the shipped schema and
// seed rows: the shipped layouts it puts back, what its rules write into
// DBgrid and what a grid then shows, and the dialog driven by its controls.
#include "dataerror.h"
#include "datagrid.h"
#include "gridcolumnchooser.h"
#include "gridlayout.h"
#include "testdb.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace tallyon {

// Printed by GoogleTest when rows differ.
void PrintTo(const GridLayoutRow &r, std::ostream *os)
{
    *os << r.fieldName.toStdString() << "/" << r.title.toStdString() << "/" << (r.visible ? "shown" : "hidden") << "/"
        << r.width;
}

namespace {

// Builds a QStringList from Latin-1 C strings, so that expected field lists can be written as
// brace lists of plain ASCII names.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromLatin1(n);
    return out;
}

// Gives the field names of rows in list order. With onlyVisible set, hidden rows are skipped,
// which is what a loaded grid should show: for the shipped "vipinfo" rows it drops the hidden wxid
// row.
QStringList fieldsOf(const std::vector<GridLayoutRow> &rows, bool onlyVisible = false)
{
    QStringList out;
    for (const GridLayoutRow &r : rows)
        if (!onlyVisible || r.visible)
            out << r.fieldName;
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own scratch
// database and never sees another test's writes.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override { service = db.open(); }

    /// (field, visible, site, width, title) of the stored rows of a layout, by row_id.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::string>>
    stored(const std::string &layout)
    {
        // The layout name is pasted into the SQL text, and only fixed literal names are passed
        // here. Ordering by row_id gives insertion order rather than Column_Site order, so
        // comparing two snapshots catches any changed, added or removed row.
        const DataPacket p = service->query("SELECT Column_FieldName, Column_Visible, Column_Site, Column_Width, "
                                            "Column_Title FROM DBgrid WHERE DBGrid_No='"
                                            + layout + "' ORDER BY row_id");
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::string>> out;
        for (const Row &r : p.rows)
            out.emplace_back(valueToText(r[0]), valueToInt(r[1]), valueToInt(r[2]), valueToInt(r[3]),
                             valueToText(r[4]));
        return out;
    }
    // Loads the layout into a fresh DataGrid with no popup menu and lists field names by display
    // position. columnAtPosition maps a position to its logical column, so the result reflects the
    // order the grid really shows after a load.
    QStringList gridFields(const QString &layout)
    {
        DataGrid grid;
        LoadGridLayout(*service, grid, layout, nullptr);
        QStringList out;
        for (int pos = 0; pos < grid.gridColumnCount(); ++pos)
            out << grid.column(grid.columnAtPosition(pos)).fieldName;
        return out;
    }

    // service is declared after db, so it is destroyed first.
    test::TestDb db;
    std::unique_ptr<DataService> service;
};

TEST_F(ChooserTest, ShippedLayoutsAreTheRowsOfAFreshDatabase)
{
    // Each of the five seeded layouts must be stored in a fresh database exactly as the shipped
    // rows describe, in order and with every flag.
    for (const char *name : {"vipinfo", "consumer", "recharge", "sysuser", "sysvalue"}) {
        const QString layout = QString::fromLatin1(name);
        const std::vector<GridLayoutRow> shipped = shippedGridLayoutRows(layout);
        // Checking that the list is not empty keeps the equality below from passing on two empty
        // lists.
        EXPECT_FALSE(shipped.empty()) << name;
        EXPECT_EQ(shipped, readGridLayoutRows(*service, layout)) << name;
    }
    // An unknown layout name yields an empty list rather than an error.
    EXPECT_TRUE(shippedGridLayoutRows(QStringLiteral("nosuchlayout")).empty());
    // The member list ships with 微信标识 hidden, last.
    const std::vector<GridLayoutRow> vip = shippedGridLayoutRows(QStringLiteral("vipinfo"));
    ASSERT_FALSE(vip.empty());
    EXPECT_EQ(vip.back().fieldName, QStringLiteral("wxid"));
    EXPECT_FALSE(vip.back().visible);
}

TEST_F(ChooserTest, SeedTextsAreReadByTheirHeader)
{
    struct Case {
        const char *what;
        const char *seed;
        QStringList fields; // of layout "t", in order
        QString firstTitle;
    };
    const Case cases[] = {
        {"fields in another order, a quote and a comma inside a title, comments between rows",
         "-- rows\nINSERT INTO DBgrid(Column_Site, DBGrid_No, Column_Title, Column_FieldName, Column_Visible, "
         "Column_Width) VALUES\n  (1, 't', 'b''s, (x)', 'b', 1, 0),\n  -- the first\n  (0, 't', 'A', 'a', 0, 80),\n"
         "  (0, 'u', 'other', 'c', 1, 0);",
         {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("A")},
        {"other tables and several statements",
         "INSERT INTO wxVIPclass(class_no) VALUES('t');\nINSERT INTO dbgrid(DBGrid_No, Column_FieldName, "
         "Column_Site) VALUES ('t', 'x', 2);\nINSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Site) VALUES "
         "('T', 'y', 1), ('t', '', 0);",
         {QStringLiteral("y"), QStringLiteral("x")}, QString()},
        {"a broken list stops the statement", "INSERT INTO DBgrid(DBGrid_No, Column_FieldName) VALUES ('t', 'a'), ('t'",
         {QStringLiteral("a")}, QString()},
        {"nothing", "", {}, QString()},
    };
    for (const Case &c : cases) {
        const std::vector<GridLayoutRow> rows = gridLayoutRowsFromSeed(QString::fromUtf8(c.seed), QStringLiteral("t"));
        EXPECT_EQ(fieldsOf(rows), c.fields) << c.what;
        if (!rows.empty()) {
            EXPECT_EQ(rows.front().title, c.firstTitle) << c.what;
        }
    }
    const std::vector<GridLayoutRow> first = gridLayoutRowsFromSeed(QString::fromUtf8(cases[0].seed), QStringLiteral("t"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (GridLayoutRow{QStringLiteral("a"), QStringLiteral("A"), false, 80}));
    EXPECT_EQ(first[1], (GridLayoutRow{QStringLiteral("b"), QStringLiteral("b's, (x)"), true, 0}));
}

TEST_F(ChooserTest, HidingAndMovingIsStoredAndShownByTheNextLoad)
{
    // The size is asserted so that the fixed indexes below address the intended rows.
    std::vector<GridLayoutRow> rows = readGridLayoutRows(*service, QStringLiteral("vipinfo"));
    ASSERT_EQ(rows.size(), 12u);
    rows[2].visible = false;                   // 简称
    // Moving row 3 to index 0 shifts rows 0 to 2 down by one, so the hidden 简称 ends at index 3.
    // wxid stays at index 11 because only rows 0 to 3 moved.
    ASSERT_TRUE(moveGridLayoutRow(rows, 3, 0)); // 电话 first
    rows[11].visible = true;                   // 微信标识
    // The save reports true because stored rows differ from the list. The identical save further
    // down must report false.
    EXPECT_TRUE(saveGridLayoutRows(*service, QStringLiteral("vipinfo"), rows));

    // Eleven fields remain: 电话 leads, 简称 is gone because it is hidden, and wxid is now shown at
    // the end.
    EXPECT_EQ(gridFields(QStringLiteral("vipinfo")),
              (names({"cus_tel", "row_id", "cus_name", "class_name", "balances", "score", "nickname", "regdate",
                           "invalid", "cus_addr", "wxid"})));
    // Reading back the same list shows that order, titles, widths and visibility all round-trip
    // through DBgrid.
    EXPECT_EQ(readGridLayoutRows(*service, QStringLiteral("vipinfo")), rows);
    // The other layouts are untouched.
    EXPECT_EQ(readGridLayoutRows(*service, QStringLiteral("consumer")),
              shippedGridLayoutRows(QStringLiteral("consumer")));
    // Saving the same list again changes nothing.
    EXPECT_FALSE(saveGridLayoutRows(*service, QStringLiteral("vipinfo"), rows));
}

TEST_F(ChooserTest, ResetPutsBackTheShippedLayout)
{
    // Makes two shipped consumer columns differ in all three ways a reset has to undo: hidden, 140
    // wide and retitled 'X'.
    service->execute("UPDATE DBgrid SET Column_Visible=0, Column_Width=140, Column_Title='X' "
                     "WHERE DBGrid_No='consumer' AND Column_FieldName IN ('amount','place')");
    // Column_Site = 20 - Column_Site reverses the site order, for example 0 becomes 20 and 1
    // becomes 19.
    service->execute("UPDATE DBgrid SET Column_Site=20 - Column_Site WHERE DBGrid_No='consumer'");
    // Adds a field that the shipped layout does not know, so the reset has to decide where it
    // goes.
    service->execute("INSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Title, Column_Width, Column_Visible, "
                     "Column_Site) VALUES('consumer', 'extra', '附加', 77, 1, 0)");
    // A snapshot of another layout, used to prove that resetting "consumer" touches only
    // "consumer".
    const auto before = stored("vipinfo");

    const std::vector<GridLayoutRow> current = readGridLayoutRows(*service, QStringLiteral("consumer"));
    // resetGridLayoutRows takes the current rows and the shipped rows. As checked below, it
    // returns the shipped rows in shipped order with shipped settings, followed by any extra rows.
    const std::vector<GridLayoutRow> reset =
        resetGridLayoutRows(current, shippedGridLayoutRows(QStringLiteral("consumer")));
    EXPECT_TRUE(saveGridLayoutRows(*service, QStringLiteral("consumer"), reset));

    // The shipped columns come back; a column the shop added stays, hidden, after them.
    std::vector<GridLayoutRow> expected = shippedGridLayoutRows(QStringLiteral("consumer"));
    // The added column keeps its own title and width (77) but comes back hidden.
    expected.push_back(GridLayoutRow{QStringLiteral("extra"), QStringLiteral("附加"), false, 77});
    EXPECT_EQ(readGridLayoutRows(*service, QStringLiteral("consumer")), expected);
    // Because the extra row is hidden, the grid shows exactly the visible shipped fields.
    EXPECT_EQ(gridFields(QStringLiteral("consumer")), fieldsOf(shippedGridLayoutRows(QStringLiteral("consumer")), true));
    EXPECT_EQ(stored("vipinfo"), before);
}

TEST_F(ChooserTest, MovesOutsideTheListAndUnknownFieldsChangeNothing)
{
    std::vector<GridLayoutRow> rows = readGridLayoutRows(*service, QStringLiteral("recharge"));
    const std::vector<GridLayoutRow> original = rows;
    // Each pair has an index outside the list, either -1 or 5 here. A refused move must return
    // false and leave the list exactly as it was, which is checked after every attempt.
    const int moves[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 5}, {4, 5}};
    for (const auto &m : moves) {
        EXPECT_FALSE(moveGridLayoutRow(rows, m[0], m[1])) << m[0] << "->" << m[1];
        EXPECT_EQ(rows, original);
    }
    const auto before = stored("recharge");
    // A list naming only a field that the layout does not store gives false, and no row is
    // inserted.
    EXPECT_FALSE(saveGridLayoutRows(*service, QStringLiteral("recharge"),
                                    {GridLayoutRow{QStringLiteral("nosuchfield"), QStringLiteral("?"), true, 0}}));
    EXPECT_EQ(stored("recharge"), before);
}

TEST_F(ChooserTest, RefusedLayoutNamesSendNothing)
{
    // Refused names include a quote that would break out of the SQL literal, the empty name, and
    // '%'. The save query compares names with like, so '%' would match every layout.
    for (const char *bad : {"vipinfo' OR '1'='1", "", "vip%"}) {
        EXPECT_THROW(readGridLayoutRows(*service, QString::fromUtf8(bad)), DataError) << bad;
        EXPECT_THROW(saveGridLayoutRows(*service, QString::fromUtf8(bad), {}), DataError) << bad;
    }
}

/// The dialog over the "vipinfo" layout.
class ChooserDialogTest : public ChooserTest {
protected:
    // The dialog is shown and exposed before any test clicks, so that QTest mouse clicks reach
    // real, visible widgets. The table is found by its object name.
    void SetUp() override
    {
        ChooserTest::SetUp();
        dialog = std::make_unique<GridColumnChooser>(*service, QStringLiteral("vipinfo"));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        list = dialog->findChild<QTableWidget *>(QStringLiteral("lvColumns"));
        ASSERT_TRUE(list);
    }
    // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros only work in functions
    // returning void. A missing button is reported by name.
    QPushButton *button(const char *name) const
    {
        auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
        EXPECT_TRUE(b) << name;
        return b;
    }
    // Column 0 of the table holds the check box that decides whether a column is shown. Column 1
    // holds its title.
    void tick(int row, bool on)
    {
        list->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Lists the titles in column 1 from top to bottom, which is the order the dialog would store.
    QStringList shownTitles() const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, 1)->text();
        return out;
    }

    std::unique_ptr<GridColumnChooser> dialog;
    // Points at a child of the dialog. It must be looked up again whenever the dialog is replaced.
    QTableWidget *list = nullptr;
};

TEST_F(ChooserDialogTest, CaptionsAndTheListAsStored)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("栅格设置"));
    const std::pair<const char *, const char *> captions[] = {{"btnUp", "上移"},   {"btnDown", "下移"},
                                                               {"btnReset", "恢复默认"}, {"btnOk", "确定"},
                                                               {"btnCancel", "取消"}};
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(button(name)->text(), QString::fromUtf8(caption)) << name;
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("显示"));
    // The list holds all 12 stored rows, including hidden ones, whereas a loaded grid shows 11.
    EXPECT_EQ(list->rowCount(), 12);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("编号"));
    EXPECT_EQ(list->item(11, 1)->text(), QStringLiteral("微信标识"));
    // wxid ships hidden, so its box starts unticked.
    EXPECT_EQ(list->item(11, 0)->checkState(), Qt::Unchecked);
    // The first row is current: it cannot go up.
    EXPECT_FALSE(button("btnUp")->isEnabled());
    EXPECT_TRUE(button("btnDown")->isEnabled());
}

TEST_F(ChooserDialogTest, OkStoresTheTicksAndTheOrder)
{
    // Counts layoutSaved emissions; only 确定 is expected to emit it.
    QSignalSpy saved(dialog.get(), &GridColumnChooser::layoutSaved);
    tick(2, false); // 简称
    // Row 3 is 电话. Three clicks on Up carry it to row 0, and each click keeps it the current row.
    list->setCurrentCell(3, 1);
    QTest::mouseClick(button("btnUp"), Qt::LeftButton);
    QTest::mouseClick(button("btnUp"), Qt::LeftButton);
    QTest::mouseClick(button("btnUp"), Qt::LeftButton); // 电话 first
    EXPECT_FALSE(button("btnUp")->isEnabled());
    EXPECT_EQ(list->currentRow(), 0);
    // Moving keeps the ticks with their columns.
    EXPECT_EQ(list->item(3, 1)->text(), QStringLiteral("简称"));
    EXPECT_EQ(list->item(3, 0)->checkState(), Qt::Unchecked);
    // After the moves, row 1 holds 编号. Moving it down swaps it with 会员姓名, giving 电话, 会员姓名, 编号, 简称
    // and so on.
    list->setCurrentCell(1, 1);
    QTest::mouseClick(button("btnDown"), Qt::LeftButton); // 编号 after 会员姓名
    QTest::mouseClick(button("btnOk"), Qt::LeftButton);

    // One click on 确定 stores the list, emits once and closes the dialog.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    // Ten fields: 简称 was unticked and wxid stays hidden.
    EXPECT_EQ(gridFields(QStringLiteral("vipinfo")),
              (names({"cus_tel", "cus_name", "row_id", "class_name", "balances", "score", "nickname", "regdate",
                           "invalid", "cus_addr"})));
}

TEST_F(ChooserDialogTest, CancelAndUntickingAllStoreNothing)
{
    const auto before = stored("vipinfo");
    QSignalSpy saved(dialog.get(), &GridColumnChooser::layoutSaved);
    // Untick every row, leaving no column to show.
    for (int r = 0; r < list->rowCount(); ++r)
        tick(r, false);
    // No column shown would leave an empty grid: 确定 is greyed out.
    EXPECT_FALSE(button("btnOk")->isEnabled());
    // Ticking any single row, here row 4, makes the list storable again.
    tick(4, true);
    EXPECT_TRUE(button("btnOk")->isEnabled());
    list->setCurrentCell(4, 1);
    // A move and a reset change only the dialog's list. Cancel must throw both away, so neither
    // the store nor the signal may see them.
    QTest::mouseClick(button("btnDown"), Qt::LeftButton);
    QTest::mouseClick(button("btnReset"), Qt::LeftButton);
    QTest::mouseClick(button("btnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(stored("vipinfo"), before);
}

TEST_F(ChooserDialogTest, ResetListsTheShippedLayoutUntilOk)
{
    // A stored layout far from the shipped one, with a field the table lacks.
    service->execute("UPDATE DBgrid SET Column_Visible=1 - Column_Visible, Column_Site=30 - Column_Site "
                     "WHERE DBGrid_No='vipinfo'");
    // The added row uses site 0, which puts it ahead of the flipped rows, as row 0 of the list
    // confirms below.
    service->execute("INSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Title, Column_Visible, Column_Site) "
                     "VALUES('vipinfo', 'gone', '旧栏目', 1, 0)");
    // A new dialog is built after the writes so that it reads the changed layout. Replacing the
    // unique_ptr destroys the old dialog and its table, so list is looked up again.
    dialog = std::make_unique<GridColumnChooser>(*service, QStringLiteral("vipinfo"));
    list = dialog->findChild<QTableWidget *>(QStringLiteral("lvColumns"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("旧栏目"));
    const auto before = stored("vipinfo");

    // Reset lists the shipped titles in shipped order, then the unknown row. With 12 shipped rows,
    // that row is row 12, and it is unticked.
    QTest::mouseClick(button("btnReset"), Qt::LeftButton);
    QStringList expected;
    for (const GridLayoutRow &r : shippedGridLayoutRows(QStringLiteral("vipinfo")))
        expected << r.title;
    expected << QStringLiteral("旧栏目");
    EXPECT_EQ(shownTitles(), expected);
    EXPECT_EQ(list->item(12, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(stored("vipinfo"), before); // only 确定 writes

    // After 确定, the grid shows just the visible shipped fields. The unticked 旧栏目 row does not
    // appear.
    QTest::mouseClick(button("btnOk"), Qt::LeftButton);
    EXPECT_EQ(gridFields(QStringLiteral("vipinfo")),
              fieldsOf(shippedGridLayoutRows(QStringLiteral("vipinfo")), true));
}

} // namespace
} // namespace tallyon
