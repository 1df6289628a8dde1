// Statements with bound values on the file and on a server: values never
// change what a statement does, LIKE patterns mean the same on both, one
// text serves every value, and a wrong number of values runs nothing.
#include "dataerror.h"
#include "dataservice.h"
#include "pgfixture.h"
#include "testdb.h"
#include "testvalues.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tallyon {
namespace {

using namespace test;

enum class Target { File, Server };

// Each test runs twice, once per Target. SetUp opens the database for that target and seeds six
// cards. Their texts carry a single quote, a percent sign, an underscore, a backslash and
// SQL-shaped text, so every bound value below meets a character that would change a statement if
// it were spliced into the text.
class BoundValues : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override
    {
        if (GetParam() == Target::Server) {
            // The PgTestDb is kept in m_pg because the service is opened from it; the file target
            // keeps m_file in the same way.
            m_pg = std::make_unique<PgTestDb>();
            m_service = m_pg->open();
        } else {
            m_service = m_file.open();
        }
        // An ASSERT in SetUp ends the test here, and the message carries the service's own open
        // error.
        ASSERT_TRUE(m_service->isOpen()) << m_service->openError();
        // In this literal the doubled quote stores O'Neil, and the C++ escape "\\" stores a single
        // backslash, giving C:\dir. Two cards get class_name 金卡, which the UPDATE in
        // WritesStoreTheValuesAsTheyAre expects to touch. Balances run from 1 to 6.
        db().execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,class_name,balances) VALUES"
                     "('wx_q','O''Neil','1','金卡',1),"
                     "('wx_p','100%纯','2','金卡',2),"
                     "('wx_u','a_b','3',NULL,3),"
                     "('wx_s','C:\\dir','4',NULL,4),"
                     "('''; DROP TABLE wxVIPcard;--','坏人','5',NULL,5),"
                     "('wx_n','张三','6',NULL,6)");
    }

    DataService &db() { return *m_service; }

    // Collects the first column as text into a set, so row order and duplicate names do not affect
    // the comparisons.
    std::set<std::string> names(const std::string &jet, const std::vector<Value> &values)
    {
        std::set<std::string> out;
        for (const Row &r : db().query(jet, values).rows)
            out.insert(valueToText(r.at(0)));
        return out;
    }

    // Counts every row, so a test can show that no bound value deleted or added rows. Six rows are
    // seeded and the first test writes nothing, yet it expects 7, so the opened database already
    // holds one row of its own.
    std::int64_t cards() { return valueToInt(db().query("SELECT count(*) FROM wxVIPcard").rows.at(0).at(0)); }

    TestDb m_file;
    std::unique_ptr<PgTestDb> m_pg;
    // Declared after m_file and m_pg, so it is destroyed first, before the database it was opened
    // from.
    std::unique_ptr<DataService> m_service;
};

// Prints the parameter readably in GoogleTest failure output; the generator below names the two
// instantiations Sqlite and Postgres.
void PrintTo(Target target, std::ostream *out) { *out << (target == Target::Server ? "server" : "file"); }

INSTANTIATE_TEST_SUITE_P(Targets, BoundValues, ::testing::Values(Target::File, Target::Server),
                         [](const ::testing::TestParamInfo<Target> &info) {
                             return std::string(info.param == Target::Server ? "Postgres" : "Sqlite");
                         });

TEST_P(BoundValues, ValuesSelectTheirRowsAndNeverChangeTheStatement)
{
    using Names = std::set<std::string>;
    const Names everyone{"O'Neil", "100%纯", "a_b", "C:\\dir", "坏人", "张三"};
    struct Case {
        const char *jet;
        std::vector<Value> values;
        Names rows;
    };
    const std::string byName = "SELECT cus_name FROM wxVIPcard WHERE wxid<>'0000' AND cus_name LIKE ?";
    // Compares wxid exactly. The SQL-shaped text is the wxid of the card named 坏人, so it finds
    // that card, while the same text inside a LIKE on cus_name finds nothing; an empty text and a
    // null value match no wxid.
    const std::string byWxid = "SELECT cus_name FROM wxVIPcard WHERE wxid = ?";
    // Worked case: %0_纯 matches 100%纯 because % takes "10", 0 takes the second zero, _ takes the
    // literal percent sign and 纯 ends it. The %\% case matches only C:\dir, so a backslash in a
    // pattern matches itself on both databases rather than escaping the next character. The last
    // case mixes a double and integers: balances above 1.5 and below 4 are 2 and 3.
    const std::vector<Case> cases = {
        {byName.c_str(), {T("%'%")}, {"O'Neil"}},
        {byName.c_str(), {T("O'Neil")}, {"O'Neil"}},
        // Letters are compared without case on both databases.
        {byName.c_str(), {T("o'nEIL")}, {"O'Neil"}},
        // % and _ stay wildcards, as in the Jet text they replace.
        {byName.c_str(), {T("%")}, everyone},
        {byName.c_str(), {T("%\\%")}, {"C:\\dir"}},
        {byName.c_str(), {T("C:\\dir")}, {"C:\\dir"}},
        {byName.c_str(), {T("a_b")}, {"a_b"}},
        {byName.c_str(), {T("%0_纯")}, {"100%纯"}},
        {byName.c_str(), {T("%'; DROP TABLE wxVIPcard;--%")}, {}},
        {byWxid.c_str(), {T("'; DROP TABLE wxVIPcard;--")}, {"坏人"}},
        {byWxid.c_str(), {T("x' OR '1'='1")}, {}},
        {byWxid.c_str(), {T("")}, {}},
        {byWxid.c_str(), {Value{}}, {}},
        // A ? inside a literal, a #date# or a [name] is no placeholder.
        {"SELECT cus_name FROM wxVIPcard WHERE cus_name = ? AND wxid <> '?' AND [cus_tel] = ?",
         {T("张三"), T("6")},
         {"张三"}},
        {"SELECT cus_name FROM wxVIPcard WHERE balances > ? AND balances < ? AND row_id > ?", {D(1.5), I(4), I(0)},
         {"100%纯", "a_b"}},
    };
    for (const Case &c : cases) {
        // The trace names the statement and its first value, so a failing case among the many can
        // be told apart.
        SCOPED_TRACE(c.jet + std::string(" with ") + (c.values.empty() ? "" : valueToText(c.values.front())));
        EXPECT_EQ(names(c.jet, c.values), c.rows);
    }
    // Seven rows remain, so none of the DROP TABLE or OR texts ran as SQL.
    EXPECT_EQ(cards(), 7);
}

TEST_P(BoundValues, WritesStoreTheValuesAsTheyAre)
{
    // Holds a quote, a closing parenthesis, a semicolon, a comment marker, a backslash, both
    // wildcards and a double quote; it must come back byte for byte.
    const std::string hostile = "'); DELETE FROM wxVIPcard; --\\ %_\"";
    // insertrow returns the new row's key; the null Value stores NULL in score.
    const int key = db().insertrow("INSERT INTO wxVIPcard(wxid,cus_name,balances,score) VALUES (?,?,?,?)",
                                   {T("wx_new"), Value{hostile}, D(12.3456), Value{}});
    ASSERT_GT(key, 0);
    const DataPacket p = db().query("SELECT cus_name, balances, score FROM wxVIPcard WHERE row_id = ?", {I(key)});
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(valueToText(p.rows[0][0]), hostile);
    EXPECT_DOUBLE_EQ(valueToDouble(p.rows[0][1]), 12.3456);
    EXPECT_TRUE(isNull(p.rows[0][2]));
    EXPECT_EQ(cards(), 8);

    // The two 金卡 cards go from balances 1 and 2 to 11 and 12; execute returns the number of rows
    // changed.
    EXPECT_EQ(db().execute("UPDATE wxVIPcard SET balances = balances + ? WHERE class_name = ?", {I(10), T("金卡")}), 2);
    // The BoundSql form takes the text and its values together; compared with =, the hostile name
    // matches only the row inserted above.
    EXPECT_EQ(db().execute(BoundSql{"DELETE FROM wxVIPcard WHERE cus_name = ?", {Value{hostile}}}), 1);
    EXPECT_EQ(cards(), 7);
    // Only the two updated cards reach 11, so the update touched no other row.
    EXPECT_EQ(names("SELECT cus_name FROM wxVIPcard WHERE balances >= ?", {I(11)}), (std::set<std::string>{"O'Neil", "100%纯"}));
}

TEST_P(BoundValues, OneTextServesEveryValueAndManyTextsStillRun)
{
    const std::string jet = "SELECT cus_name FROM wxVIPcard WHERE cus_tel = ?";
    // Each round binds three values to one text in turn; a result left over from an earlier value
    // would show up as a wrong name in a later round.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(names(jet, {T("1")}), (std::set<std::string>{"O'Neil"}));
        EXPECT_EQ(names(jet, {T("6")}), (std::set<std::string>{"张三"}));
        EXPECT_TRUE(names(jet, {T("7")}).empty());
    }
    // More texts than the instance keeps prepared: each still gives its rows.
    for (int n = 0; n < 300; ++n) {
        // "n = n" makes each text distinct while leaving its rows the same, so each of the 300
        // texts is new to the instance.
        const std::string text = "SELECT cus_name FROM wxVIPcard WHERE cus_tel = ? AND " + std::to_string(n) + " = " + std::to_string(n);
        ASSERT_EQ(names(text, {T("3")}), (std::set<std::string>{"a_b"})) << n;
    }
    // The first text, used again after hundreds of others, still gives its row.
    EXPECT_EQ(names(jet, {T("6")}), (std::set<std::string>{"张三"}));
}

TEST_P(BoundValues, AWrongNumberOfValuesRunsNothing)
{
    struct Case {
        const char *jet;
        std::size_t values;
    };
    // One ? is given zero or two values; a ? inside quotes is text, so one value is one too many;
    // and two placeholders are given only one value.
    const std::vector<Case> cases = {
        {"UPDATE wxVIPcard SET balances = 0 WHERE wxid = ?", 0},
        {"UPDATE wxVIPcard SET balances = 0 WHERE wxid = ?", 2},
        {"UPDATE wxVIPcard SET balances = 0 WHERE wxid <> '?'", 1},
        {"UPDATE wxVIPcard SET balances = ? WHERE wxid <> ?", 1},
    };
    // The sum of balances shows whether any UPDATE set a balance to 0 despite the error.
    const auto balances = [&] { return db().query("SELECT sum(balances) FROM wxVIPcard").rows.at(0).at(0); };
    const double before = valueToDouble(balances());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.jet);
        // Holds c.values copies of the same text, so only the count differs between cases.
        const std::vector<Value> values(c.values, T("wx_q"));
        try {
            db().execute(c.jet, values);
            ADD_FAILURE() << "no error";
        } catch (const DataError &e) {
            // The message must name the count given; for the second case it contains "placeholders
            // (?) but 2 values".
            const std::string expected = std::string("placeholders (?) but ") + std::to_string(c.values) + " values";
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        EXPECT_THROW(db().query(c.jet, values), DataError);
    }
    // insertrow does not throw on a mismatch; it returns 0 as its key and stores nothing, as the
    // count of 7 below shows.
    EXPECT_EQ(db().insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES (?,?)", {T("wx_z")}), 0);
    EXPECT_EQ(db().insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES (?,?)", {T("wx_z"), T("z"), T("z")}), 0);
    EXPECT_EQ(cards(), 7);
    EXPECT_DOUBLE_EQ(valueToDouble(balances()), before);
    // The instance goes on after the refusals.
    EXPECT_GT(db().insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES (?,?)", {T("wx_z"), T("z")}), 0);
    EXPECT_EQ(cards(), 8);
}

} // namespace
} // namespace tallyon
