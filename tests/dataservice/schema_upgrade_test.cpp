// A database of the previous schema (made by its schema text, kept under
// tests/data/upgrade) opens with this program: it gains the columns added
// since, keeps every row, and its old bills and recharges keep working; on
// a server, a version-2 database is brought to the current version.
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "ledger.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "schema.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tallyon {
namespace {

namespace fs = std::filesystem;

/// A file made by the previous schema text and the fixture's rows.
void makePreviousFile(const std::string &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string dir = TALLYON_UPGRADE_FIXTURE_DIR;
    execRaw(db, (test::readFile(dir + "/schema-v1.sql") + test::readFile(dir + "/rows-v1.sql")).c_str());
    sqlite3_close(db);
}

/// Every row of the tables, in the columns the previous schema had.
std::vector<Row> previousRows(sqlite3 *db)
{
    std::vector<Row> all;
    for (const schema::Table &t : schema::tables()) {
        std::string columns;
        for (const schema::Column &c : t.columns)
            if (!c.added)
                columns += (columns.empty() ? "" : ",") + std::string(c.name);
        for (Row &r : sqliteStatement(db, "SELECT " + columns + " FROM " + std::string(t.name) + " ORDER BY row_id")
                          .readAll()
                          .rows)
            all.push_back(std::move(r));
    }
    return all;
}

class SchemaUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = (fs::temp_directory_path() / ("tallyon-upgrade-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir + "/allDATA.db";
        makePreviousFile(path);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir, path;
};

TEST_F(SchemaUpgrade, APreviousFileGainsTheColumnsAndKeepsEveryRow)
{
    std::vector<Row> before;
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        before = previousRows(raw);
        sqlite3_close(raw);
    }
    ASSERT_EQ(before.size(), 4u + 2u + 3u + 1u); // members, bills, recharges, log (no seed of the catalogs)

    DataService service(path);
    ASSERT_TRUE(service.isOpen()) << service.openError();
    sqlite3 *db = fileConnection(service);
    EXPECT_EQ(previousRows(db), before);
    // The new columns are there, empty on the old rows.
    EXPECT_EQ(sqliteStatement(db, "SELECT COUNT(*) FROM wxconsumer WHERE card_id IS NULL AND reverses IS NULL")
                  .readAll()
                  .rows.at(0)
                  .at(0),
              Value{std::int64_t{2}});
    EXPECT_EQ(sqliteStatement(db, "SELECT COUNT(*) FROM wxrecharge WHERE card_id IS NULL").readAll().rows.at(0).at(0),
              Value{std::int64_t{3}});
    // Nothing is left to add; a second open changes nothing.
    auto has = [&](std::string_view t, std::string_view c) {
        return !sqliteStatement(db, "SELECT * FROM pragma_table_info('" + std::string(t) + "') WHERE name='"
                                       + std::string(c) + "'")
                    .readAll()
                    .rows.empty();
    };
    EXPECT_TRUE(schema::sqliteUpgrade(has, [](std::string_view) { return true; }).empty());
    // The month index, added without a new column, is made too.
    EXPECT_EQ(sqliteStatement(db, "SELECT sql FROM sqlite_master WHERE name='wxconsumer_month'").readAll().rows,
              (std::vector<Row>{{Value{std::string("CREATE INDEX wxconsumer_month ON wxconsumer(substr(ywd_date, 1, 7))")}}}));
    {
        DataService again(path);
        ASSERT_TRUE(again.isOpen()) << again.openError();
    }
    EXPECT_EQ(previousRows(db), before);

    // The old rows work with the new program: the namesakes' histories
    // are told apart from now on, an old member bill is reversed onto the
    // card of its wxid, and a bill is reversed once only (the index).
    ledger::recharge(service, 3, 1);
    ledger::recharge(service, 4, 2);
    EXPECT_EQ(sqliteStatement(db, "SELECT card_id, amount FROM wxrecharge WHERE card_id IS NOT NULL ORDER BY row_id")
                  .readAll()
                  .rows,
              (std::vector<Row>{{Value{std::int64_t{3}}, Value{1.0}}, {Value{std::int64_t{4}}, Value{2.0}}}));
    const long long reversal = ledger::reverseBill(service, 1);
    EXPECT_EQ(sqliteStatement(db, "SELECT balances, score FROM wxVIPcard WHERE row_id=2").readAll().rows,
              (std::vector<Row>{{Value{100.0}, Value{0.0}}}));
    EXPECT_THROW(execRaw(db, ("INSERT INTO wxconsumer(amount, reverses) VALUES(1, 1)")), DataError);
    EXPECT_GT(reversal, 2);
}

TEST_F(SchemaUpgrade, AFileWhoseMonthIndexCannotBeMadeStillOpensAndSearches)
{
    // The columns are brought up to date first; then the index is made
    // impossible by a table that holds its name.
    {
        DataService first(path);
        ASSERT_TRUE(first.isOpen()) << first.openError();
    }
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        execRaw(raw, "DROP INDEX wxconsumer_month; CREATE TABLE wxconsumer_month(x)");
        sqlite3_close(raw);
    }
    DataService service(path);
    ASSERT_TRUE(service.isOpen()) << service.openError();
    // Searches of a month still answer, by the date range.
    EXPECT_NO_THROW(service.query("SELECT row_id FROM wxconsumer WHERE datediff(\"m\", ywd_date, date()) = 0"));
    EXPECT_EQ(service.query("SELECT COUNT(*) FROM wxconsumer").rows.at(0).at(0), Value{std::int64_t{2}});
}

TEST_F(SchemaUpgrade, AnOpenWaitsForAnotherPcsWriteAndUpgradesOnce)
{
    // Another PC is writing to the old file while this one opens it.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    execRaw(other, "PRAGMA journal_mode=WAL");
    execRaw(other, "BEGIN IMMEDIATE");
    execRaw(other, "INSERT INTO WXloginlog(eventmsg) VALUES('另一台电脑')");
    {
        // The open waits its busy timeout (30 s) for the lock; the other PC
        // lets go after a moment and the upgrade then runs once.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            execRaw(other, "COMMIT");
        });
        DataService service(path);
        release.join();
        ASSERT_TRUE(service.isOpen()) << service.openError();
        EXPECT_EQ(sqliteStatement(fileConnection(service), "SELECT COUNT(*) FROM WXloginlog")
                      .readAll()
                      .rows.at(0)
                      .at(0),
                  Value{std::int64_t{2}});
    }
    sqlite3_close(other);
}

TEST(SchemaUpgradePostgres, AVersionTwoDatabaseIsRefusedUntilUpgraded)
{
    test::PgTestDb pg;
    {
        // What version 2 had: no card_id, no reverses, no reversal function.
        PgConnection raw(pg.conninfo(), false);
        ASSERT_TRUE(raw.connected()) << raw.error();
        raw.exec("INSERT INTO wxvipcard(wxid, cus_name, balances, score) VALUES('wx-li', '李四', 70, 30)");
        raw.exec("INSERT INTO wxconsumer(wxid, cus_name, amount, ywd_date) VALUES('wx-li', '李四', 30, "
                 "'2026-03-05 09:30:00')");
        raw.exec("DROP FUNCTION tallyon_reverse_bill(bigint, timestamp)");
        raw.exec("ALTER TABLE wxconsumer DROP COLUMN card_id");
        raw.exec("ALTER TABLE wxconsumer DROP COLUMN reverses");
        raw.exec("ALTER TABLE wxrecharge DROP COLUMN card_id");
        raw.exec("UPDATE tallyon_schema SET version = 2");
    }
    {
        auto refused = pg.open();
        EXPECT_FALSE(refused->isOpen());
        EXPECT_NE(refused->openError().find("schema version 2"), std::string::npos) << refused->openError();
    }
    EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), 2);
    EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), schema::kPostgresSchemaVersion); // nothing to do
    auto service = pg.open();
    ASSERT_TRUE(service->isOpen()) << service->openError();
    const long long bill = valueToInt(service->query("SELECT row_id FROM wxconsumer").rows.at(0).at(0));
    ledger::reverseBill(*service, bill);
    EXPECT_EQ(service->query("SELECT balances, score FROM wxvipcard WHERE wxid='wx-li'").rows,
              (std::vector<Row>{{Value{100.0}, Value{0.0}}}));
    EXPECT_THROW(ledger::reverseBill(*service, bill), DataError);
}

TEST(SchemaUpgradePostgres, ADatabaseOfThisVersionWithoutTheMonthIndexGainsItByTheUpgrade)
{
    test::PgTestDb pg;
    {
        PgConnection raw(pg.conninfo(), false);
        ASSERT_TRUE(raw.connected()) << raw.error();
        raw.exec("DROP INDEX wxconsumer_month");
    }
    const std::string count = "SELECT count(*) FROM pg_indexes WHERE indexname = 'wxconsumer_month'";
    {
        // Readable without it: the index changes no answer.
        auto service = pg.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        EXPECT_EQ(valueToInt(service->query(count).rows.at(0).at(0)), 0);
    }
    EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), schema::kPostgresSchemaVersion);
    EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), schema::kPostgresSchemaVersion); // made once
    auto service = pg.open();
    EXPECT_EQ(valueToInt(service->query(count).rows.at(0).at(0)), 1);
}

} // namespace
} // namespace tallyon
