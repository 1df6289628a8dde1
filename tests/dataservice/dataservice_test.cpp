// The data service core: which file it opens, how operations report
// failure, insertrow's rules, and calls by name.
#include "dataerror.h"
#include "dataservice.h"
#include "dispatch.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tallyon {
namespace {

// Reads the one cell of the count's one row; std::get throws std::bad_variant_access if the count
// comes back as anything but a 64-bit integer.
std::int64_t count(DataService &ds, const std::string &table)
{
    return std::get<std::int64_t>(ds.query("SELECT count(*) AS n FROM " + table).rows[0][0]);
}

// Returns the message of a DataError thrown by f, or "(no error)" when f returns normally, so
// messages can be compared with EXPECT_EQ; exceptions of other types pass through.
std::string messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DataError &e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DataServiceFile, FallsBackToTheDefFolderAndWritesThere)
{
    // inDefFolder puts the fixture's only file under def, and with no allDATA.db in the main
    // folder the factory resolves to that copy.
    test::TestDb db(/*inDefFolder=*/true);
    const DataServiceFactory factory = db.factory();
    EXPECT_EQ(factory.databasePath(), db.dir() + "/def/allDATA.db");
    auto ds = factory.create();
    ASSERT_TRUE(ds->isOpen()) << ds->openError();
    EXPECT_GT(ds->insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('wx1','甲')"), 0);
    EXPECT_FALSE(std::filesystem::exists(db.dir() + "/allDATA.db"));
    // A second instance sees the insert: the file's one shipped card plus the new one makes 2.
    EXPECT_EQ(count(*factory.create(), "wxVIPcard"), 2);

    // The test is repeated at every creation: a main file appearing later wins.
    std::filesystem::copy_file(db.dir() + "/def/allDATA.db", db.dir() + "/allDATA.db");
    // The main-folder copy made after the factory was built wins, so the path is chosen again at
    // each create.
    EXPECT_EQ(factory.create()->path(), db.dir() + "/allDATA.db");
}

TEST(DataServiceFile, AMissingOrDamagedFileFailsEveryOperationWithItsMessage)
{
    test::TestDb db;
    std::filesystem::remove(db.dbPath());
    // Opening a removed file fails without creating it. Afterwards query and execute throw a
    // DataError whose text is exactly the open error, while insertrow returns 0.
    auto missing = db.open();
    EXPECT_FALSE(missing->isOpen());
    EXPECT_NE(missing->openError().find("unable to open database file"), std::string::npos) << missing->openError();
    EXPECT_FALSE(std::filesystem::exists(db.dbPath())) << "opening must not create the file";
    EXPECT_EQ(messageOf([&] { missing->query("SELECT 1"); }), missing->openError());
    EXPECT_EQ(messageOf([&] { missing->execute("DELETE FROM wxVIPcard"); }), missing->openError());
    EXPECT_EQ(missing->insertrow("INSERT INTO wxVIPcard(wxid) VALUES('x')"), 0);

    // A file that exists but holds plain text is refused too, with the engine's 'not a database'
    // message.
    std::ofstream(db.dbPath()) << "this is not a database, just some text that is long enough to have a header";
    auto damaged = db.open();
    EXPECT_FALSE(damaged->isOpen());
    EXPECT_NE(damaged->openError().find("not a database"), std::string::npos) << damaged->openError();
}

class DataServiceOps : public ::testing::Test {
protected:
    test::TestDb m_db;
    // Declared after m_db, so it opens the fixture's file only once that file exists.
    std::unique_ptr<DataService> m_ds = m_db.open();
};

TEST_F(DataServiceOps, AnEmptyResultStillCarriesItsColumns)
{
    // Spaces around the text and a condition that is never true still give all twelve column
    // descriptions, with their declared sizes and flags.
    const DataPacket p = m_ds->query(" SELECT * FROM wxVIPcard where 1<>1  ");
    EXPECT_TRUE(p.rows.empty());
    ASSERT_EQ(p.fields.size(), 12u);
    EXPECT_EQ(p.fields[0].name, "row_id");
    EXPECT_TRUE(p.fields[0].autoIncrement);
    EXPECT_EQ(p.fields[1].type, FieldType::Text);
    EXPECT_EQ(p.fields[1].size, 64u);
    EXPECT_EQ(p.fields[8].type, FieldType::Float);
    EXPECT_EQ(p.fields[10].type, FieldType::DateTime);
    EXPECT_FALSE(p.fields[8].autoIncrement);

    // Expression columns take their type from the value, so 1+1 is Integer and 0.5 is Float, and
    // an alias becomes the field name.
    const DataPacket grid = m_ds->query("SELECT Column_Visible, Column_Title AS t, 1+1 AS two, 0.5 AS half FROM DBgrid");
    EXPECT_EQ(grid.fields[0].type, FieldType::Boolean);
    EXPECT_EQ(grid.rows[0][0], Value{true});
    EXPECT_EQ(grid.fields[1].name, "t");
    EXPECT_EQ(grid.fields[2].type, FieldType::Integer);
    EXPECT_EQ(grid.fields[3].type, FieldType::Float);
}

TEST_F(DataServiceOps, BadStatementsFailWithTheEngineMessageAndTheInstanceGoesOn)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELEC * FROM wxVIPcard", "syntax error"},
        {"SELECT * FROM nosuchtable", "no such table: nosuchtable"},
        {"SELECT nosuchcolumn FROM wxVIPcard", "no such column: nosuchcolumn"},
        {"SELECT 1; DELETE FROM wxVIPcard", "Characters found after end of SQL statement."},
        {"   ", "no statement"},
    };
    // Both query and execute throw each engine message, and 'SELECT 1; DELETE ...' is refused
    // whole rather than run in part.
    for (const auto &[sql, part] : cases) {
        EXPECT_NE(messageOf([&] { m_ds->query(sql); }).find(part), std::string::npos) << sql;
        EXPECT_NE(messageOf([&] { m_ds->execute(sql); }).find(part), std::string::npos) << sql;
    }
    // Still one card: the hidden DELETE never ran, and the instance goes on working after every
    // failure.
    EXPECT_EQ(count(*m_ds, "wxVIPcard"), 1);
}

TEST_F(DataServiceOps, ExecuteReportsTheRowsChanged)
{
    // execute returns the rows changed: 0 when nothing matches, 2 for the two matching settings,
    // and 0 for a SELECT.
    EXPECT_EQ(m_ds->execute("DELETE FROM wxVIPcard WHERE wxid='nobody'"), 0);
    EXPECT_EQ(m_ds->execute("UPDATE dbSysvalue SET ini_value='否' WHERE classes='系统开关'"), 2);
    EXPECT_EQ(m_ds->execute("SELECT * FROM wxVIPcard"), 0);
}

TEST_F(DataServiceOps, InsertRowRules)
{
    // Empty text, or text of only whitespace and control characters, inserts nothing and yields 0.
    for (const char *blank : {"", "   ", "\t\r\n ", "\x01\x1f"})
        EXPECT_EQ(m_ds->insertrow(blank), 0) << "blank text";
    EXPECT_EQ(count(*m_ds, "wxVIPcard"), 1);

    // A constraint violation: no error escapes, nothing is left behind.
    EXPECT_EQ(m_ds->insertrow("INSERT INTO wxVIPcard(row_id,wxid) VALUES(1,'dup')"), 0);
    EXPECT_EQ(m_ds->insertrow("INSERT INTO wxVIPcard(nosuch) VALUES(1)"), 0);
    EXPECT_EQ(count(*m_ds, "wxVIPcard"), 1);

    const int key = m_ds->insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('wx2','乙')");
    // The shipped card holds row_id 1, so the first successful insert returns key 2.
    EXPECT_EQ(key, 2);
    EXPECT_EQ(m_ds->query("SELECT cus_name FROM wxVIPcard WHERE row_id=2").rows[0][0], Value{std::string("乙")});
}

TEST_F(DataServiceOps, TwoInstancesEachReadTheirOwnKey)
{
    auto other = m_db.open();
    // Two instances share one file. Each insertrow returns its own key, and each instance's
    // @@IDENTITY keeps reporting its own key after the other has inserted.
    const int a = m_ds->insertrow("INSERT INTO wxrecharge(wxid,amount) VALUES('a',1)");
    const int b = other->insertrow("INSERT INTO wxrecharge(wxid,amount) VALUES('b',2)");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(m_ds->query("SELECT @@IDENTITY as id ; ").rows[0][0], Value{std::int64_t{1}});
    EXPECT_EQ(other->query("SELECT @@IDENTITY as id ; ").rows[0][0], Value{std::int64_t{2}});
}

TEST_F(DataServiceOps, OperationsAreReachedByName)
{
    EXPECT_EQ(invoke(*m_ds, "HELLWORD", {}), Value{std::string("hellwordrdm111222")});
    // Operations are reached by name or by number: username with one argument sets the value that
    // call 8 and username() then read back.
    invoke(*m_ds, "username", {Value{std::string("1A2B3C4D")}});
    EXPECT_EQ(invoke(*m_ds, 8, {}), Value{std::string("1A2B3C4D")});
    EXPECT_EQ(m_ds->username(), "1A2B3C4D");

    // query by name returns the result packet encoded as Bytes, which decodePacket turns back into
    // rows; call 10 runs a statement and returns its changed-row count as an integer.
    const Value packet = invoke(*m_ds, "query", {Value{std::string("SELECT wxid FROM wxVIPcard")}});
    const DataPacket p = decodePacket(std::get<Bytes>(packet).data);
    EXPECT_EQ(p.rows[0][0], Value{std::string("0000")});
    EXPECT_EQ(invoke(*m_ds, 10, {Value{std::string("DELETE FROM wxVIPcard WHERE 1=0")}}), Value{std::int64_t{0}});

    // Dispatch failures are DataErrors too: an unknown name, a missing argument, and bytes that
    // are no packet.
    EXPECT_EQ(messageOf([&] { invoke(*m_ds, "nosuch", {}); }), "Unknown name: nosuch");
    EXPECT_NE(messageOf([&] { invoke(*m_ds, "query", {}); }).find("Invalid number of parameters"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(*m_ds, "UpdateDelta", {Value{std::string("wxVIPcard")}, Value{Bytes{"junk"}}}); })
                  .find("Invalid data packet"),
              std::string::npos);
}

} // namespace
} // namespace tallyon
