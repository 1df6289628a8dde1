// UpdateDelta on a scratch database, a file or a PostgreSQL server: the
// round trip from a ClientDataSet, all-or-nothing storing, how rows are
// found, and refused change sets.
#include "clientdataset.h"
#include "dataerror.h"
#include "dataservice.h"
#include "datasethelpers.h"
#include "dispatch.h"
#include "pgfixture.h"
#include "testdb.h"
#include "testvalues.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyon {
namespace {

using namespace test;

// The parameter picks the target: false uses SQLite through TestDb, true uses PostgreSQL through
// PgTestDb. Three members are seeded next to the TestDb row with wxid '0000': w1 has a null
// nickname, w2 a null regdate, and w3 has invalid=1.
class UpdateDeltaTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // pg has to exist before open() runs, because open() picks the target by whether pg is
        // set.
        if (GetParam())
            pg = std::make_unique<test::PgTestDb>();
        svc = open();
        ASSERT_TRUE(svc->isOpen()) << svc->openError();
        svc->execute("INSERT INTO wxVIPcard(wxid,cus_name,nickname,balances,score,regdate,invalid) VALUES"
                     "('w1','张三',NULL,100,0,'2024-01-02 10:00:00',0),"
                     "('w2','李四','ls',50.5,3,NULL,0),"
                     "('w3','王五','ww',0,0,NULL,1)");
    }

    // Leaving out the '0000' row and ordering by row_id keeps the rows in the same order as a
    // dataset loaded from the same query.
    static constexpr const char *kMembers = "SELECT * FROM wxVIPcard WHERE wxid<>'0000' ORDER BY row_id";

    void loadInto(ClientDataSet &ds, const std::string &sql) { ds.loadPacket(svc->query(sql)); }

    // Returns the first column of the first row as text. "<no row>" keeps an empty result apart
    // from an empty value.
    std::string text(const std::string &sql)
    {
        const DataPacket p = svc->query(sql);
        return p.rows.empty() ? "<no row>" : fieldText(p.fields[0], p.rows[0][0]);
    }

    /// One more instance on the same database, as another PC would have.
    std::unique_ptr<DataService> open() { return pg ? pg->open() : db.open(); }

    // Members are destroyed in reverse order, so svc closes before pg and db.
    test::TestDb db;
    std::unique_ptr<test::PgTestDb> pg;
    std::unique_ptr<DataService> svc;
};

// The name function labels the two instances Sqlite and Postgres in test output.
INSTANTIATE_TEST_SUITE_P(Targets, UpdateDeltaTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Postgres" : "Sqlite");
                         });

/// Every column but the first (row_id) of every row.
std::vector<Row> withoutKey(const std::vector<Row> &rows)
{
    std::vector<Row> out;
    // Rows are compared without row_id, because the engine picks the key of an appended row.
    for (const Row &r : rows)
        out.emplace_back(r.begin() + 1, r.end());
    return out;
}

// One edit, one delete and one append make three pending changes. UpdateDelta returns 0 when none
// of them fails.
TEST_P(UpdateDeltaTest, RoundTripStoresExactlyTheEdits)
{
    ClientDataSet ds;
    loadInto(ds, kMembers);
    ASSERT_TRUE(ds.locate("wxid", T("w1")));
    ds.edit();
    ds.setText("nickname", "zs"); // its stored value is null: found with IS NULL
    ds.setDouble("balances", 120.5);
    ds.setText("regdate", "2024-06-01 08:30:00");
    ds.post();
    ASSERT_TRUE(ds.locate("wxid", T("w3")));
    ds.deleteRecord();
    ds.append();
    ds.setText("wxid", "w4");
    ds.setText("cus_name", "O'Neil; DROP TABLE wxconsumer --");
    ds.setDouble("balances", 7);
    ds.setDouble("score", 0);
    ds.setInt("invalid", 0);
    ds.post();
    ASSERT_EQ(ds.changeCount(), 3);

    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0);
    // Merging makes the dataset's rows the ones just stored, so they can be compared with a fresh
    // query.
    ds.mergeChangeLog();

    const DataPacket fresh = svc->query(kMembers);
    EXPECT_EQ(withoutKey(fresh.rows), withoutKey(ds.packet().rows));
    ASSERT_EQ(fresh.rows.size(), 3u);
    // Row 2 is w4, the appended member, whose row_id came from the engine.
    EXPECT_GT(valueToInt(fresh.rows[2][0]), 3) << "the engine assigned the new key";
    EXPECT_EQ(text("SELECT count(*) FROM wxconsumer"), "0");
}

// The query has a leading space, lower-case keywords and "where(" with no space. The table is
// given as "dbgrid" while the SQL spells it DBgrid, and the update must still find it.
TEST_P(UpdateDeltaTest, GridLayoutChangeOnYesNoColumnsAndLowerCaseTableName)
{
    ClientDataSet ds;
    loadInto(ds, " select * from dbgrid  where(DBgrid_no like 'vipinfo')");
    ASSERT_TRUE(ds.locate("Column_fieldname", T("cus_name")));
    ds.edit();
    ds.setInt("Column_Width", 123);
    ds.setInt("Column_Site", 4);
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("dbgrid", ds.delta()), 0);
    // || joins the two stored numbers as text, giving "123/4".
    EXPECT_EQ(text("SELECT Column_Width || '/' || Column_Site FROM DBgrid "
                   "WHERE DBGrid_No='vipinfo' AND Column_FieldName='cus_name'"),
              "123/4");
}

// The dataset starts on w1, the first row by row_id; next() moves to w2.
TEST_P(UpdateDeltaTest, OneFailingRecordOfThreeStoresNone)
{
    ClientDataSet ds;
    loadInto(ds, kMembers);
    ds.edit();
    ds.setText("cus_name", "张三丰"); // w1
    ds.post();
    ds.next();
    ds.edit();
    ds.setDouble("balances", 60); // w2, changed meanwhile by another instance below
    ds.post();
    ds.append();
    ds.setText("wxid", "w5");
    ds.setText("cus_name", "new");
    ds.post();

    // A second instance on the same database changes w2, so the old balance of 50.5 in the delta
    // no longer finds that row.
    const auto other = open();
    ASSERT_EQ(other->execute("UPDATE wxVIPcard SET balances=55 WHERE wxid='w2'"), 1);

    // One failed record out of three gives 1, and the whole set is rolled back. The w1 rename and
    // the w5 insert are absent afterwards.
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 1);
    EXPECT_EQ(text("SELECT cus_name FROM wxVIPcard WHERE wxid='w1'"), "张三");
    EXPECT_EQ(text("SELECT balances FROM wxVIPcard WHERE wxid='w2'"), "55");
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard WHERE wxid='w5'"), "0");
    EXPECT_EQ(ds.changeCount(), 3) << "the caller keeps its changes pending";

    // Reloaded, the same edit goes through, and the connection is usable.
    loadInto(ds, kMembers);
    // The reload picks up 55 as w2's old value, so the same edit now finds the row.
    ds.next();
    ds.edit();
    ds.setDouble("balances", 60);
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0);
    EXPECT_EQ(text("SELECT balances FROM wxVIPcard WHERE wxid='w2'"), "60");
}

// Only wxid is set, so cus_name is null in the loaded row. Finding the row needs IS NULL, because
// "= NULL" never matches in SQL.
TEST_P(UpdateDeltaTest, NullOldValuesAreMatchedWithIsNull)
{
    svc->execute("INSERT INTO wxVIPcard(wxid) VALUES('bare')");
    ClientDataSet ds;
    loadInto(ds, "SELECT * FROM wxVIPcard WHERE wxid='bare'");
    ASSERT_EQ(ds.recordCount(), 1);
    ASSERT_TRUE(ds.isNull("cus_name"));
    ds.edit();
    ds.setText("cus_name", "named");
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0);
    EXPECT_EQ(text("SELECT cus_name FROM wxVIPcard WHERE wxid='bare'"), "named");

    // Setting a value back to null writes NULL.
    ds.mergeChangeLog();
    ds.edit();
    ds.setNull("cus_name");
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0);
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard WHERE wxid='bare' AND cus_name IS NULL"), "1");
}

// Only the first of two identical rows is edited. Its old values also match the second row, so
// both change, and this does not count as a failure.
TEST_P(UpdateDeltaTest, StatementChangingSeveralRowsIsAccepted)
{
    svc->execute("INSERT INTO wxVIPcard(cus_name,class_name) VALUES('dup','a'),('dup','a')");
    ClientDataSet ds;
    loadInto(ds, "SELECT cus_name,class_name FROM wxVIPcard WHERE cus_name='dup'");
    ASSERT_EQ(ds.recordCount(), 2);
    ds.edit();
    ds.setText("class_name", "b");
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0);
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard WHERE cus_name='dup' AND class_name='b'"), "2");
}

// The Memo column is changed elsewhere after loading, yet the row is still found. The old descript
// is not written back either: only amount changes.
TEST_P(UpdateDeltaTest, LongTextDoesNotTakePartInFindingTheRow)
{
    svc->execute("INSERT INTO wxconsumer(cus_name,descript,amount) VALUES('c','洗车(1次*30元);',30)");
    ClientDataSet ds;
    loadInto(ds, "SELECT * FROM wxconsumer");
    ASSERT_EQ(ds.field(ds.fieldNo("descript")).type, FieldType::Memo);
    svc->execute("UPDATE wxconsumer SET descript='changed elsewhere'");
    ds.edit();
    ds.setDouble("amount", 31);
    ds.post();
    EXPECT_EQ(svc->UpdateDelta("wxconsumer", ds.delta()), 0);
    EXPECT_EQ(text("SELECT amount FROM wxconsumer"), "31");
    EXPECT_EQ(text("SELECT descript FROM wxconsumer"), "changed elsewhere");
}

TEST_P(UpdateDeltaTest, InsertLeavesTheKeyAndUnsetColumnsToTheEngine)
{
    DataPacket delta;
    delta.fields = svc->query("SELECT row_id, wxid, balances FROM wxVIPcard WHERE 1<>1").fields;
    ASSERT_TRUE(delta.fields[0].autoIncrement);
    // The record holds the kind, old values and new values. std::nullopt marks a column as unset,
    // which differs from Value{}, a null.
    delta.changes.push_back({ChangeKind::Insert, {}, {I(999), T("w9"), std::nullopt}});
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", delta), 0);
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard WHERE row_id=999"), "0");
    EXPECT_EQ(text("SELECT balances FROM wxVIPcard WHERE wxid='w9'"), "0") << "the column default applies";
}

// Table names that carry extra SQL must fail the same way an unknown table does. The DataError
// holds the engine's message.
TEST_P(UpdateDeltaTest, MissingTableFailsWithTheEngineMessage)
{
    ClientDataSet ds;
    loadInto(ds, kMembers);
    // With nothing else moved, this deletes w1, the current first row.
    ds.deleteRecord();
    for (const char *table : {"nosuchtable", "wxVIPcard; DELETE FROM wxVIPcard", "wxVIPcard where 1=1"}) {
        SCOPED_TRACE(table);
        try {
            svc->UpdateDelta(table, ds.delta());
            ADD_FAILURE() << "no error";
        } catch (const DataError &e) {
            // The engine's own words: SQLite's, or the server's.
            const S message = e.what();
            EXPECT_TRUE(message.find("no such table") != S::npos || message.find("does not exist") != S::npos)
                << message;
        }
    }
    // Four rows remain: the seed row and w1 to w3. None of the attempts deleted anything.
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard"), "4");
    // The same delta applied to the real table deletes w1.
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", ds.delta()), 0) << "the instance stays usable";
}

// Each case puts a valid insert first. DataError must be thrown before anything is written, so m1
// never appears.
TEST_P(UpdateDeltaTest, MalformedChangeSetsAreRefusedAndWriteNothing)
{
    const DataPacket shape = svc->query("SELECT wxid, cus_name FROM wxVIPcard WHERE 1<>1");
    const ChangeRecord goodInsert{ChangeKind::Insert, {}, {T("m1"), T("ok")}};
    struct Case {
        const char *what;
        DataPacket delta;
    };
    std::vector<Case> cases;
    {
        DataPacket d = shape;
        d.changes = {goodInsert, {ChangeKind::Modify, {T("w1"), T("张三")}, {T("x")}}};
        cases.push_back({"too few new values", d});
    }
    {
        DataPacket d = shape;
        d.changes = {goodInsert, {ChangeKind::Delete, {T("w1")}, {}}};
        cases.push_back({"too few old values", d});
    }
    {
        DataPacket d = shape;
        d.changes = {goodInsert, {ChangeKind::Insert, {T("w1"), T("x")}, {T("a"), T("b")}}};
        cases.push_back({"insert with old values", d});
    }
    {
        DataPacket d = shape;
        d.changes = {goodInsert, {static_cast<ChangeKind>(9), {T("w1"), T("x")}, {}}};
        cases.push_back({"unknown kind", d});
    }
    {
        DataPacket d = shape;
        // "WXID" and "wxid" count as the same field named twice.
        d.fields[1].name = "WXID";
        d.changes = {goodInsert};
        cases.push_back({"field named twice", d});
    }
    {
        DataPacket d;
        d.fields = {{"foo", FieldType::Text, 10}, {"bar", FieldType::Integer}};
        d.changes = {{ChangeKind::Insert, {}, {T("a"), I(1)}}};
        cases.push_back({"fields of another table", d});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(svc->UpdateDelta("wxVIPcard", c.delta), DataError);
        EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard WHERE wxid='m1'"), "0");
    }
}

// The extra field's name holds SQL text and matches no column. Only records that use it fail. The
// first insert leaves it unset, but it is still rolled back with the rest, so the count stays at
// 4.
TEST_P(UpdateDeltaTest, RecordNeedingAnUnknownColumnFails)
{
    DataPacket d = svc->query("SELECT wxid, cus_name FROM wxVIPcard WHERE 1<>1");
    d.fields.push_back({"cus_name\" = 'x' --", FieldType::Text, 10});
    d.changes = {{ChangeKind::Insert, {}, {T("u1"), T("a"), std::nullopt}},  // would work
                 {ChangeKind::Insert, {}, {T("u2"), T("b"), T("c")}},        // writes the unknown column
                 {ChangeKind::Delete, {T("w1"), T("张三"), Value{}}, {}}}; // must find by it
    EXPECT_EQ(svc->UpdateDelta("wxVIPcard", d), 2);
    EXPECT_EQ(text("SELECT count(*) FROM wxVIPcard"), "4");
}

TEST_P(UpdateDeltaTest, ReachableByNameWithAnEncodedPacket)
{
    ClientDataSet ds;
    loadInto(ds, kMembers);
    ds.edit();
    ds.setText("cus_short", "zs");
    ds.post();
    // invoke calls the method by name with the table name and the delta encoded as bytes. The
    // result is the same failure count, returned as an integer Value.
    const Value r = invoke(*svc, "UpdateDelta", {T("wxVIPcard"), Value{Bytes{encodePacket(ds.delta())}}});
    EXPECT_EQ(r, I(0));
    EXPECT_EQ(text("SELECT cus_short FROM wxVIPcard WHERE wxid='w1'"), "zs");

    // Bytes that do not decode as a packet throw DataError instead of returning a count.
    EXPECT_THROW(invoke(*svc, "UpdateDelta", {T("wxVIPcard"), Value{Bytes{"TDPK\x01garbage"}}}), DataError);
}

} // namespace
} // namespace tallyon
