// The money operations: each one changes the card and writes its row in one
// transaction, on a real database made from the shipped schema, the file or
// a PostgreSQL server; failures of any statement leave nothing behind.
#include "amount.h"
#include "clientdataset.h"
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "datasethelpers.h"
#include "dispatch.h"
#include "ledger.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tallyon {
namespace {

// The fixed moment that every fixture instance reports until a test assigns m_now; kNowText is the
// same moment in the text form the ledger writes into regdate and ywd_date, so stored rows can be
// compared exactly.
constexpr JetDateTime kNow{2026, 5, 15, 10, 30, 0};
constexpr const char *kNowText = "2026-05-15 10:30:00";

/// Where the ledger's database lives.
enum class Target { File, Server };

/// The ledger on a fresh database of the target. The test's own reads and
/// writes go straight to the engine (raw SQL, not the data service), on
/// the server over a connection of their own.
class LedgerTest : public ::testing::TestWithParam<Target> {
protected:
    // Sets the fixture up for one target. The server target gets a fresh PostgreSQL database and a
    // raw connection of its own, and the file target uses m_db, which is already built as a
    // member. The service is then made with a clock that reads m_now. An ASSERT failing here ends
    // the test before its body runs.
    void SetUp() override
    {
        // m_pg is created only for the server target; onServer() and targetFactory() both tell the
        // two targets apart by whether it is null.
        if (GetParam() == Target::Server) {
            m_pg = std::make_unique<test::PgTestDb>();
            // A separate connection, so the test's checks and raw writes never run through the
            // service under test or share its session.
            m_raw = std::make_unique<PgConnection>(m_pg->conninfo());
            ASSERT_TRUE(m_raw->connected()) << m_raw->error();
            // A lock the service failed to give back fails the test instead
            // of hanging it.
            m_raw->exec("SET lock_timeout TO '5s'");
        }
        // The lambda captures this, not a copy of m_now, so each call reads the current m_now and
        // a test moves time just by assigning it.
        DataServiceFactory factory = targetFactory();
        factory.setClock([this] { return m_now; });
        m_service = factory.create();
        ASSERT_TRUE(m_service->isOpen()) << m_service->openError();
    }

    // Derived from m_pg rather than from GetParam(), so it stays correct in any helper that runs
    // after SetUp.
    bool onServer() const { return m_pg != nullptr; }
    // A fresh factory on each call, without the clock set in SetUp; instances from openOther()
    // therefore do not follow m_now.
    DataServiceFactory targetFactory() const { return m_pg ? m_pg->factory() : m_db.factory(); }
    /// Another instance on the same database, as another PC would have.
    std::unique_ptr<DataService> openOther() const { return targetFactory().create(); }

    // The service's own SQLite connection, used only on the file target. Raw writes there go
    // through the same connection the service uses.
    sqlite3 *db() { return fileConnection(*m_service); }
    // Sends raw SQL to the engine of the current target, bypassing the data service.
    void exec(const std::string &sql)
    {
        if (onServer())
            m_raw->exec(sql);
        else
            execRaw(db(), sql.c_str());
    }

    /// A card with the given balance and score (nullopt: stored as NULL).
    long long addCard(const std::string &wxid, const std::string &name, std::optional<double> balance,
                      std::optional<double> score = 0.0)
    {
        // An empty wxid and a nullopt balance or score become NULL values, not empty text or 0, so
        // the ledger's handling of NULL columns can be tested.
        const std::vector<Value> values = {wxid.empty() ? Value{} : Value{wxid}, Value{name},
                                           balance ? Value{*balance} : Value{}, score ? Value{*score} : Value{}};
        // On the server the key comes back through RETURNING with $n placeholders. The file target
        // binds ? placeholders and reads the connection's last insert rowid instead.
        if (onServer())
            return valueToInt(m_raw
                                  ->exec("INSERT INTO wxVIPcard(wxid,cus_name,balances,score) VALUES($1,$2,$3,$4) "
                                         "RETURNING row_id",
                                         values)
                                  .value(0, 0));
        // The four values bind in column order: wxid, cus_name, balances, score.
        Statement st = sqliteStatement(db(), "INSERT INTO wxVIPcard(wxid,cus_name,balances,score) VALUES(?,?,?,?)");
        for (int i = 0; i < 4; ++i)
            st.bind(i + 1, values[static_cast<std::size_t>(i)]);
        st.run();
        // Valid only because nothing else inserts on this connection between run() and this call.
        return sqlite3_last_insert_rowid(db());
    }

    // Result rows in the same Row form on both targets, so expectations are written once.
    std::vector<Row> rows(const std::string &sql)
    {
        if (onServer())
            return m_raw->packet(m_raw->exec(sql)).rows;
        return sqliteStatement(db(), sql).readAll().rows;
    }
    // The first column of the first row; at() throws when the query returns nothing, which fails
    // the test rather than reading past the end.
    Value cell(const std::string &sql) { return rows(sql).at(0).at(0); }
    // The column name is pasted into the SQL, so callers pass only literal column names.
    Value cardValue(long long card, const std::string &column)
    {
        // row_id identifies one card even where wxids repeat or are NULL.
        return cell("SELECT " + column + " FROM wxVIPcard WHERE row_id=" + std::to_string(card));
    }
    // std::get throws if the engine returns COUNT(*) as anything but a 64-bit integer, which would
    // fail the test.
    std::int64_t count(const std::string &table)
    {
        return std::get<std::int64_t>(cell("SELECT COUNT(*) FROM " + table));
    }
    /// Every card and row, to show that a failed call wrote nothing.
    std::vector<Row> everything()
    {
        // Rows of the four ledger tables joined in row_id order. Comparing this before and after a
        // call shows whether any card, bill, recharge or log row changed, appeared or vanished.
        std::vector<Row> all;
        for (const char *table : {"wxVIPcard", "wxconsumer", "wxrecharge", "WXloginlog"})
            for (Row &r : rows(std::string("SELECT * FROM ") + table + " ORDER BY row_id"))
                all.push_back(std::move(r));
        return all;
    }

    /// Makes the engine fail with "injected fault" at `when` ("BEFORE
    /// INSERT") on table, until dropFault().
    void injectFault(const std::string &when, const std::string &table)
    {
        // PostgreSQL triggers need a function, so one that raises the message is created or
        // replaced first. Both targets raise exactly "injected fault", and the tests compare the
        // caught message with that text.
        if (onServer()) {
            exec("CREATE OR REPLACE FUNCTION injected_fault() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN RAISE EXCEPTION 'injected fault'; END$$");
            // The trigger always has the name "injected", so dropFault() must run before the next
            // injectFault() call.
            exec("CREATE TRIGGER injected " + when + " ON " + table
                 + " FOR EACH ROW EXECUTE FUNCTION injected_fault()");
        } else {
            // SQLite's RAISE(ABORT, ...) fails the statement that fired the trigger, with the
            // given message.
            exec("CREATE TRIGGER injected " + when + " ON " + table
                 + " BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
        }
    }
    void dropFault(const std::string &table)
    {
        // In PostgreSQL a trigger name belongs to its table, so the drop names the table. In
        // SQLite trigger names are schema-wide, so the name alone is enough.
        exec(onServer() ? "DROP TRIGGER injected ON " + table : "DROP TRIGGER injected");
    }

    /// True while the service's connection is still inside a transaction
    /// (on the server: its session waits in one, seen from another session).
    bool transactionLeftOpen()
    {
        // sqlite3_get_autocommit returns 0 while the connection is inside an open transaction.
        if (!onServer())
            return sqlite3_get_autocommit(db()) == 0;
        // Counts other sessions of this database that sit idle inside a transaction. The raw
        // connection running the query is active at that moment, so it is not counted.
        return std::get<std::int64_t>(cell("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND state LIKE 'idle in transaction%'"))
            > 0;
    }

    // Built for every parameter, but used only by the file target.
    test::TestDb m_db;
    std::unique_ptr<test::PgTestDb> m_pg;
    std::unique_ptr<PgConnection> m_raw;
    // Tests move the ledger's clock by assigning this. The SetUp lambda reads it on each call.
    JetDateTime m_now = kNow;
    // Declared last, so it is destroyed first: the service lets go of the database before the raw
    // connection and the test database are torn down.
    std::unique_ptr<DataService> m_service;
};

// Lets gtest print the parameter as "file" or "server" in failure messages.
void PrintTo(Target target, std::ostream *out) { *out << (target == Target::Server ? "server" : "file"); }

// Every LedgerTest case runs on both targets, with a name suffix of Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Targets, LedgerTest, ::testing::Values(Target::File, Target::Server),
                         [](const ::testing::TestParamInfo<Target> &info) {
                             return std::string(info.param == Target::Server ? "Postgres" : "Sqlite");
                         });

// What only the file has: SQLite's busy timeout on its whole-database write
// lock. On the server writers wait for the rows they lock instead, which
// the two-process tests of both targets cover.
class LedgerFileTest : public LedgerTest {};

// Cases written for LedgerFileTest run only on the file target.
INSTANTIATE_TEST_SUITE_P(File, LedgerFileTest, ::testing::Values(Target::File),
                         [](const ::testing::TestParamInfo<Target> &) { return std::string("Sqlite"); });

// --- recharge -------------------------------------------------------------------------

TEST_P(LedgerTest, RechargeAddsToTheStoredBalanceAndRecordsIt)
{
    // A nullopt balance is stored as NULL.
    struct Case {
        std::optional<double> balance;
        double amount;
        double expected;
    };
    // Worked rows: 0.1 + 0.2 gives exactly 0.3. Adding 0.00005 to 10 rounds half away from zero to
    // 10.0001. The stored 2.67499999 is first rounded to 2.675, so adding 1 gives 3.675. A stored
    // -0.00005 rounds away from zero to -0.0001, so adding 1 gives 0.9999.
    const Case cases[] = {
        {120.5, 50, 170.5},
        {std::nullopt, 20, 20},  // an empty balance counts as 0
        {100, -20, 80},          // negative amounts lower the balance
        {0.1, 0.2, 0.3},         // by the amount rule, not by binary fractions
        {10, 0.00005, 10.0001},  // amounts keep 4 places, half away from zero
        {2.67499999, 1, 3.675},  // a stored value from before the rule is rounded by it first
        {-0.00005, 1, 0.9999},
    };
    // Each case gets its own card and wxid, so filtering wxrecharge by wxid finds only that case's
    // row.
    int n = 0;
    for (const Case &c : cases) {
        const std::string wxid = "wx-" + std::to_string(++n);
        const long long card = addCard(wxid, "会员" + std::to_string(n), c.balance);
        // The return value is the new stored balance, checked against both the expectation and the
        // column.
        const double result = ledger::recharge(*m_service, card, c.amount);
        EXPECT_EQ(result, c.expected) << n;
        EXPECT_EQ(cardValue(card, "balances"), Value{c.expected}) << n;
        // A recharge also sets the card's regdate to the clock's time.
        EXPECT_EQ(cardValue(card, "regdate"), Value{std::string(kNowText)}) << n;
        const std::vector<Row> history =
            rows("SELECT wxid, cus_name, amount, balances, ywd_date FROM wxrecharge WHERE wxid='" + wxid + "'");
        ASSERT_EQ(history.size(), 1u) << n;
        // The recharge row stores the amount after amount::round, together with the balance after
        // the recharge.
        EXPECT_EQ(history[0], (Row{Value{wxid}, Value{"会员" + std::to_string(n)}, Value{amount::round(c.amount)},
                                   Value{c.expected}, Value{std::string(kNowText)}}))
            << n;
    }
}

// A recharge must start from the balance in the database, not from the copy an open screen holds.
TEST_P(LedgerTest, RechargeOnAStaleScreenUsesTheStoredBalance)
{
    const long long card = addCard("wx-a", "张三", 100);
    // The member editor read 100; another PC then recharged 50.
    ClientDataSet cds;
    // The snapshot holds balance 100.
    cds.loadPacket(m_service->query("SELECT * FROM wxVIPcard WHERE row_id=" + std::to_string(card)));
    // A second instance on the same database, changing the card behind the snapshot's back.
    auto other = openOther();
    ledger::recharge(*other, card, 50);

    // Worked: 100 stored, plus 50 from the other instance, plus 20 gives 170, not the 120 the
    // snapshot would give.
    EXPECT_EQ(ledger::recharge(*m_service, card, 20), 170.0);
    EXPECT_EQ(cardValue(card, "balances"), Value{170.0});
    // The newest recharge row records the balance after it, 170.
    EXPECT_EQ(cell("SELECT balances FROM wxrecharge ORDER BY row_id DESC LIMIT 1"), Value{170.0});
    // The screen then shows what is stored, without a change to save.
    RefreshRecord(cds, *m_service, "wxVIPcard", card);
    EXPECT_EQ(cds.asDouble("balances"), 170.0);
    EXPECT_EQ(cds.value("regdate"), Value{std::string(kNowText)});
    EXPECT_EQ(cds.changeCount(), 0);
}

// --- bills ----------------------------------------------------------------------------

TEST_P(LedgerTest, BillChargesThePickedCard)
{
    // balanceAfter and scoreAfter are the card afterwards. presum is the card's balance just
    // before the bill, after the amount rule has been applied.
    struct Case {
        std::optional<double> balance;
        std::optional<double> score;
        double amount;
        double balanceAfter;
        double scoreAfter;
        double presum;
    };
    // Worked first row: balance 100 and score 5 with a bill of 30 give balance 70 and score 35,
    // with presum 100. The bill lowers the balance and raises the score by the same amount. In the
    // sixth row, 0.00005 first rounds to 0.0001, and subtracting 1 gives -0.9999.
    const Case cases[] = {
        {100, 5, 30, 70, 35, 100},
        {std::nullopt, std::nullopt, 30, -30, 30, 0}, // empty balance and score count as 0
        {20, 0, 55.5, -35.5, 55.5, 20},               // a balance may go below 0
        {0.3, 0.1, 0.1, 0.2, 0.2, 0.3},
        // Stored values from before the amount rule are rounded by it before
        // they are charged: halves away from zero, on either side of 0.
        {2.67499999, 0, 1, 1.675, 1, 2.675},
        {0.00005, 1.00005, 1, -0.9999, 2.0001, 0.0001},
        {-0.00005, -0.00005, 1, -1.0001, 0.9999, -0.0001},
        {99999999.9999, 0, 0.0001, 99999999.9998, 0.0001, 99999999.9999},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string wxid = "wx-" + std::to_string(++n);
        const long long card = addCard(wxid, "张三", c.balance, c.score);
        ledger::BillInput bill;
        bill.cardRowId = card;
        bill.wxid = wxid;
        bill.cusName = "张三";
        bill.nickname = "小张";
        bill.className = "金卡会员";
        bill.descript = "洗车(1次*30元);";
        bill.place = "一号店";
        bill.amount = c.amount;
        // The key of the new wxconsumer row.
        const long long key = ledger::saveBill(*m_service, bill);
        EXPECT_EQ(cardValue(card, "balances"), Value{c.balanceAfter}) << n;
        EXPECT_EQ(cardValue(card, "score"), Value{c.scoreAfter}) << n;
        const std::vector<Row> stored =
            rows("SELECT wxid,cus_name,nickname,class_name,descript,amount,ywd_date,place,presum FROM wxconsumer "
                 "WHERE row_id=" + std::to_string(key));
        ASSERT_EQ(stored.size(), 1u) << n;
        // The bill row keeps the given texts and amount, the clock's time, and the presum.
        EXPECT_EQ(stored[0], (Row{Value{wxid}, Value{std::string("张三")}, Value{std::string("小张")},
                                  Value{std::string("金卡会员")}, Value{std::string("洗车(1次*30元);")},
                                  Value{c.amount}, Value{std::string(kNowText)}, Value{std::string("一号店")},
                                  Value{c.presum}}))
            << n;
    }
}

// The cases run in order on the same three cards, so each balancesAfter includes the bills of the
// earlier cases. For example, noWxid drops from 50 to 40 in the third case and is still 40 in the
// fourth.
TEST_P(LedgerTest, BillChangesOnlyThePickedCard)
{
    // A walk-in bill, a member stored without wxid, and two cards sharing a
    // wxid: the card named by row_id is the only one charged.
    const long long noWxid = addCard("", "路人会员", 50);
    const long long twinA = addCard("wx-twin", "双胞胎甲", 100);
    const long long twinB = addCard("wx-twin", "双胞胎乙", 100);
    struct Case {
        const char *name;
        // nullopt means no card was picked: a walk-in bill that charges no card.
        std::optional<long long> card;
        std::string wxid;
        std::vector<double> balancesAfter; // noWxid, twinA, twinB
    };
    const Case cases[] = {
        {"walk-in", std::nullopt, "", {50, 100, 100}},
        {"walk-in with a member's wxid typed", std::nullopt, "wx-twin", {50, 100, 100}},
        {"member without wxid", noWxid, "", {40, 100, 100}},
        {"second of two cards with one wxid", twinB, "wx-twin", {40, 100, 90}},
    };
    for (const Case &c : cases) {
        ledger::BillInput bill;
        bill.cardRowId = c.card;
        bill.wxid = c.wxid;
        bill.cusName = "顾客";
        bill.amount = 10;
        // The bill is saved whether or not a card was picked. The key must be positive either way.
        const long long key = ledger::saveBill(*m_service, bill);
        EXPECT_GT(key, 0) << c.name;
        const std::vector<double> after = {std::get<double>(cardValue(noWxid, "balances")),
                                           std::get<double>(cardValue(twinA, "balances")),
                                           std::get<double>(cardValue(twinB, "balances"))};
        EXPECT_EQ(after, c.balancesAfter) << c.name;
        // The bill keeps the wxid it was given; a walk-in bill has presum 0.
        EXPECT_EQ(cell("SELECT wxid FROM wxconsumer WHERE row_id=" + std::to_string(key)), Value{c.wxid}) << c.name;
        if (!c.card) {
            EXPECT_EQ(cell("SELECT presum FROM wxconsumer WHERE row_id=" + std::to_string(key)), Value{0.0})
                << c.name;
        }
    }
    // The test member never changed.
    EXPECT_EQ(cell("SELECT balances FROM wxVIPcard WHERE wxid='0000'"), Value{0.0});
}

// --- reversals (冲正) -------------------------------------------------------------------

TEST_P(LedgerTest, AReversalGivesTheCardBackExactlyOnce)
{
    // Worked: balance 100 and score 5 with a bill of 30.55 give balance 69.45 and score 35.55
    // until the reversal.
    const long long card = addCard("wx-a", "张三", 100, 5);
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-a";
    bill.cusName = "张三";
    bill.nickname = "小张";
    bill.className = "金卡会员";
    bill.descript = "洗车(1次*30.55元);";
    bill.place = "一号店";
    bill.amount = 30.55;
    const long long original = ledger::saveBill(*m_service, bill);
    // The bill records the row_id of the card it charged.
    EXPECT_EQ(cell("SELECT card_id FROM wxconsumer WHERE row_id=" + std::to_string(original)),
              Value{std::int64_t{card}});
    // The clock moves on before the reversal, so the reversal row carries its own time rather than
    // the bill's.
    m_now = JetDateTime{2026, 5, 16, 9, 0, 0};

    // reversalOf gives nothing while the bill is unreversed, and the reversal's key afterwards.
    EXPECT_EQ(ledger::reversalOf(*m_service, original), std::nullopt);
    const long long reversal = ledger::reverseBill(*m_service, original);
    EXPECT_EQ(ledger::reversalOf(*m_service, original), reversal);
    // Balance and points exactly as before the bill.
    EXPECT_EQ(cardValue(card, "balances"), Value{100.0});
    EXPECT_EQ(cardValue(card, "score"), Value{5.0});
    // The reversal copies the bill's texts and place. Its descript is the bill's descript after a
    // prefix naming the original key. Its amount is the negated -30.55. Its presum is 69.45, the
    // balance just before the reversal. It names the same card, and reverses holds the original
    // key.
    EXPECT_EQ(rows("SELECT wxid,cus_name,nickname,class_name,descript,amount,ywd_date,place,presum,card_id,reverses "
                   "FROM wxconsumer WHERE row_id="
                   + std::to_string(reversal)),
              (std::vector<Row>{{Value{std::string("wx-a")}, Value{std::string("张三")}, Value{std::string("小张")},
                                 Value{std::string("金卡会员")},
                                 Value{"冲正单号" + std::to_string(original) + "：洗车(1次*30.55元);"}, Value{-30.55},
                                 Value{std::string("2026-05-16 09:00:00")}, Value{std::string("一号店")}, Value{69.45},
                                 Value{std::int64_t{card}}, Value{std::int64_t{original}}}}));
    // Both rows stay; their amounts net out.
    EXPECT_EQ(count("wxconsumer"), 2);
    // Amount -30.55 against +30.55 sums to 0.
    EXPECT_EQ(valueToDouble(cell("SELECT SUM(amount) FROM wxconsumer")), 0.0);
    // The event log records it.
    EXPECT_EQ(rows("SELECT eventmsg, wxid, eventtype FROM WXloginlog"),
              (std::vector<Row>{{Value{"冲正消费单" + std::to_string(original)}, Value{std::string("wx-a")},
                                 Value{std::to_string(reversal)}}}));

    // A second reversal, and a reversal of the reversal, are refused.
    const std::vector<Row> before = everything();
    struct Case {
        long long bill;
        std::string message;
    };
    // Three refusals: a bill already reversed, a reversal row itself, and a key with no row. Each
    // has its own message naming the key.
    const Case refused[] = {
        {original, "消费单 " + std::to_string(original) + " 已冲正过，不能再次冲正。"},
        {reversal, "消费单 " + std::to_string(reversal) + " 是冲正单，冲正单不能再冲正。"},
        {999, "消费单 999 已不存在（可能已被清除），没有冲正。"},
    };
    for (const Case &c : refused) {
        try {
            ledger::reverseBill(*m_service, c.bill);
            ADD_FAILURE() << c.bill << " reversed";
        } catch (const DataError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refused reversal must end its transaction, or the next call on this instance would run
        // inside it.
        EXPECT_FALSE(transactionLeftOpen()) << c.bill;
    }
    // None of the refusals wrote anything.
    EXPECT_EQ(everything(), before);
}

TEST_P(LedgerTest, AReversalFindsTheCardOfTheBill)
{
    // Walk-in bills, bills that name their card, and rows stored before
    // bills named their card (card_id NULL: the card of their wxid).
    const long long single = addCard("wx-one", "李四", 50, 0);
    const long long twinA = addCard("wx-twin", "双胞胎甲", 50, 0);
    const long long twinB = addCard("wx-twin", "双胞胎乙", 50, 0);
    // Inserts a bill through raw SQL without card_id, the way older rows were stored, and returns
    // its key as the highest row_id. That holds only because nothing else inserts between the two
    // statements.
    auto oldBill = [&](const std::string &wxid, double amount) {
        exec("INSERT INTO wxconsumer(wxid,cus_name,amount,ywd_date) VALUES('" + wxid + "','旧单'," + formatGeneral(amount)
             + ",'2020-01-01 10:00:00')");
        return valueToInt(cell("SELECT MAX(row_id) FROM wxconsumer"));
    };
    ledger::BillInput walkIn;
    // A typed wxid without a picked card is still a walk-in bill.
    walkIn.wxid = "wx-one"; // typed, but no card picked
    walkIn.cusName = "路人";
    walkIn.amount = 8;
    const long long walkInBill = ledger::saveBill(*m_service, walkIn);
    // A walk-in bill stores card_id 0. Older rows have NULL, and a reversal falls back to their
    // wxid's card.
    EXPECT_EQ(cell("SELECT card_id FROM wxconsumer WHERE row_id=" + std::to_string(walkInBill)),
              Value{std::int64_t{0}});

    struct Case {
        const char *name;
        long long bill;
        std::string refusal;                // empty: reversed
        std::vector<double> balancesAfter; // single, twinA, twinB
    };
    // Inserted after the walk-in bill, with card_id NULL.
    const long long oldSingle = oldBill("wx-one", 10);
    const long long oldTwin = oldBill("wx-twin", 10);
    const long long oldWalkIn = oldBill("", 10);
    // Cumulative over the cases, like the bill cases above. The walk-in reversal changes no card.
    // The old bill of wx-one gives 10 back, so 50 becomes 60. wx-twin has two cards, so that
    // reversal is refused and nothing moves. An empty wxid needs no card and is reversed.
    const std::vector<Case> cases = {
        {"walk-in", walkInBill, "", {50, 50, 50}},
        {"old bill of a wxid with one card", oldSingle, "", {60, 50, 50}},
        {"old bill of a wxid with two cards", oldTwin,
         "找不到消费单 " + std::to_string(oldTwin) + " 唯一的会员卡（微信id wx-twin 有 2 张卡），没有冲正。",
         {60, 50, 50}},
        {"old walk-in bill", oldWalkIn, "", {60, 50, 50}},
    };
    for (const Case &c : cases) {
        try {
            ledger::reverseBill(*m_service, c.bill);
            EXPECT_TRUE(c.refusal.empty()) << c.name;
        } catch (const DataError &e) {
            EXPECT_EQ(std::string(e.what()), c.refusal) << c.name;
        }
        const std::vector<double> after = {valueToDouble(cardValue(single, "balances")),
                                           valueToDouble(cardValue(twinA, "balances")),
                                           valueToDouble(cardValue(twinB, "balances"))};
        EXPECT_EQ(after, c.balancesAfter) << c.name;
    }
    // The raw insert never raised the score, so giving back the bill of 10 takes the score from 0
    // to -10.
    EXPECT_EQ(cardValue(single, "score"), Value{-10.0});

    // A bill whose card was deleted meanwhile is refused, nothing written.
    ledger::BillInput member;
    member.cardRowId = twinB;
    member.wxid = "wx-twin";
    member.cusName = "双胞胎乙";
    member.amount = 5;
    // twinB drops from 50 to 45, and then its card is deleted through raw SQL.
    const long long charged = ledger::saveBill(*m_service, member);
    exec("DELETE FROM wxVIPcard WHERE row_id=" + std::to_string(twinB));
    const std::vector<Row> before = everything();
    // The bill names a card that no longer exists, so the reversal is refused and no table
    // changes.
    EXPECT_THROW(ledger::reverseBill(*m_service, charged), DataError);
    EXPECT_EQ(everything(), before);
}

TEST_P(LedgerTest, RechargesAndBillsCarryTheirCard)
{
    // Both cards have a NULL wxid, so only card_id in the rows tells them apart.
    const long long a = addCard("", "张三", 0);
    const long long b = addCard("", "张三", 0);
    ledger::recharge(*m_service, a, 10);
    ledger::recharge(*m_service, b, 20);
    EXPECT_EQ(rows("SELECT card_id, amount FROM wxrecharge ORDER BY row_id"),
              (std::vector<Row>{{Value{std::int64_t{a}}, Value{10.0}}, {Value{std::int64_t{b}}, Value{20.0}}}));
    // One entry never exceeds the limit a person may type.
    for (double beyond : {100000000.0, -100000000.0, 1e300})
        EXPECT_THROW(ledger::recharge(*m_service, a, beyond), DataError) << beyond;
    EXPECT_EQ(ledger::recharge(*m_service, b, 99999999.9999), 100000019.9999);
    ledger::BillInput bill;
    bill.cardRowId = a;
    bill.cusName = "张三";
    bill.amount = -100000000;
    EXPECT_THROW(ledger::saveBill(*m_service, bill), DataError);
    // The refused recharges and the refused bill left a at the 10 it got above.
    EXPECT_EQ(cardValue(a, "balances"), Value{10.0});
}

// --- failures -----------------------------------------------------------------------

TEST_P(LedgerTest, AFailureAfterTheFirstStatementLeavesNothing)
{
    // The raw rows below are dated long before the test clock, so every purge finds rows to delete
    // before its log insert fails. The rollback must then bring them back.
    const long long card = addCard("wx-a", "张三", 100);
    addCard("wx-b", "李四", 30);
    exec("INSERT INTO wxconsumer(wxid,cus_name,amount,ywd_date) VALUES('wx-a','张三',5,'2020-03-01 10:00:00')");
    exec("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date) VALUES('wx-a','张三',5,5,'2020-03-01')");
    struct Case {
        const char *name;
        // For the purges the last statement is the log insert. For a new member it is the card
        // insert itself, so the fault fires after the row is written.
        const char *when, *table; // the fault strikes the operation's last statement
        std::function<void()> call;
    };
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-a";
    bill.cusName = "张三";
    bill.amount = 30;
    // The fields in order: target, period, from, to, and the wxid recorded in the log as the one
    // who confirmed the purge.
    ledger::PurgeRequest purgeBills{ledger::PurgeTarget::Bills, ledger::PurgePeriod::OverOneYear, {}, {}, "wx-admin"};
    ledger::PurgeRequest purgeRecharges = purgeBills;
    purgeRecharges.target = ledger::PurgeTarget::Recharges;
    ledger::PurgeRequest purgeMembers = purgeBills;
    purgeMembers.target = ledger::PurgeTarget::Members;
    const std::vector<Case> cases = {
        {"bill", "BEFORE INSERT", "wxconsumer", [&] { ledger::saveBill(*m_service, bill); }},
        {"recharge", "BEFORE INSERT", "wxrecharge", [&] { ledger::recharge(*m_service, card, 50); }},
        {"member purge", "BEFORE INSERT", "WXloginlog", [&] { ledger::purge(*m_service, purgeMembers); }},
        {"bill purge", "BEFORE INSERT", "WXloginlog", [&] { ledger::purge(*m_service, purgeBills); }},
        {"recharge purge", "BEFORE INSERT", "WXloginlog", [&] { ledger::purge(*m_service, purgeRecharges); }},
        {"new member", "AFTER INSERT", "wxVIPcard",
         [&] { ledger::addMember(*m_service, ledger::MemberInput{"wx-n", "新会员", "", "", "", "金卡会员"}); }},
    };
    // Taken once. Each case must leave the tables exactly as they were, or every later case would
    // fail as well.
    const std::vector<Row> before = everything();
    for (const Case &c : cases) {
        injectFault(c.when, c.table);
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DataError &e) {
            // The engine's message reaches the caller unchanged.
            EXPECT_STREQ(e.what(), "injected fault") << c.name;
        }
        // The instance is usable again at once: no transaction was left
        // open (checked first: on the server an open one would hold its
        // locks against the trigger's removal).
        EXPECT_FALSE(transactionLeftOpen()) << c.name;
        // The trigger is dropped before the next case injects its own trigger under the same name.
        dropFault(c.table);
        EXPECT_EQ(everything(), before) << c.name;
    }
}

// Typed amounts must be finite decimal numbers. Empty text, overflow, infinities, NaN, expressions
// and malformed numbers are refused, while surrounding spaces and a leading sign are accepted.
TEST_P(LedgerTest, BadInputIsRefusedBeforeAnythingIsWritten)
{
    const long long card = addCard("wx-a", "张三", 100);
    const std::vector<Row> before = everything();
    for (const char *text : {"abc", "", "1e400", "inf", "nan", "1/0", "-", "1.2.3"})
        EXPECT_THROW(ledger::amountFromText(text), DataError) << '"' << text << '"';
    EXPECT_EQ(ledger::amountFromText(" 12.50 "), 12.5);
    EXPECT_EQ(ledger::amountFromText("-20"), -20.0);

    // Non-finite amounts that reach the operations directly are refused too, both for a bill on a
    // card and for a walk-in bill.
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(ledger::recharge(*m_service, card, bad), DataError) << bad;
        ledger::BillInput bill;
        bill.cardRowId = card;
        bill.cusName = "张三";
        bill.amount = bad;
        EXPECT_THROW(ledger::saveBill(*m_service, bill), DataError) << bad;
        // Without a card the bill takes the walk-in path, which must check the amount as well.
        bill.cardRowId.reset();
        EXPECT_THROW(ledger::saveBill(*m_service, bill), DataError) << bad;
    }
    EXPECT_EQ(everything(), before);
}

// A row_id with no card is refused with the same message by both a recharge and a bill, and
// nothing is written.
TEST_P(LedgerTest, AMissingCardIsAnErrorAndWritesNothing)
{
    addCard("wx-a", "张三", 100);
    const std::vector<Row> before = everything();
    try {
        ledger::recharge(*m_service, 999, 50);
        ADD_FAILURE() << "recharged a missing card";
    } catch (const DataError &e) {
        EXPECT_EQ(std::string(e.what()), "找不到编号为 999 的会员卡。");
    }
    ledger::BillInput bill;
    bill.cardRowId = 999;
    bill.wxid = "wx-a";
    bill.cusName = "张三";
    bill.amount = 30;
    try {
        ledger::saveBill(*m_service, bill);
        ADD_FAILURE() << "charged a missing card";
    } catch (const DataError &e) {
        EXPECT_EQ(std::string(e.what()), "找不到编号为 999 的会员卡。");
    }
    EXPECT_EQ(everything(), before);
}

// Another connection holds the file's write lock longer than the service waits. Every writing
// operation then fails with SQLite's own "database is locked" message and writes nothing, and
// works once the lock is released.
TEST_P(LedgerFileTest, ALockHeldLongerThanTheBusyTimeoutFailsWithTheEnginesMessage)
{
    const long long card = addCard("wx-a", "张三", 100);
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.cusName = "张三";
    bill.amount = 30;
    // Saved before the lock is taken, so the reversal has a bill to work on. Worked: 100 - 30
    // leaves 70.
    const long long stored = ledger::saveBill(*m_service, bill);
    auto otherPc = m_db.open();
    sqlite3 *otherDb = fileConnection(*otherPc);
    // A 50 ms wait keeps each refused call short.
    DataServiceInternals::setBusyTimeout(*m_service, 50);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything.
    execRaw(otherDb, "BEGIN IMMEDIATE");
    // The snapshot only reads, so the other connection's pending write does not block it.
    const std::vector<Row> before = everything();
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"reversal", [&] { ledger::reverseBill(*m_service, stored); }},
        {"recharge", [&] { ledger::recharge(*m_service, card, 50); }},
        {"bill", [&] { ledger::saveBill(*m_service, bill); }},
        {"member", [&] { ledger::addMember(*m_service, ledger::MemberInput{"", "新会员", "", "", "", ""}); }},
        {"purge",
         [&] {
             ledger::purge(*m_service, ledger::PurgeRequest{ledger::PurgeTarget::Members, {}, {}, {}, "wx-admin"});
         }},
    };
    for (const auto &[name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << ": written under another PC's lock";
        } catch (const DataError &e) {
            EXPECT_STREQ(e.what(), "database is locked") << name;
        }
    }
    // Releases the lock without having changed anything.
    execRaw(otherDb, "COMMIT");
    EXPECT_EQ(everything(), before);
    // The operator retries once the other PC is done.
    EXPECT_EQ(ledger::recharge(*m_service, card, 50), 120.0);
    EXPECT_GT(ledger::reverseBill(*m_service, stored), stored);
    EXPECT_EQ(cardValue(card, "balances"), Value{150.0});
}

// --- the transaction call -----------------------------------------------------------

TEST_P(LedgerTest, TransactionCommitsAllOrRollsBackAndRethrows)
{
    const long long card = addCard("wx-a", "张三", 100);
    // Two writes through the service. Inside transaction() they commit or roll back together.
    auto write = [&] {
        m_service->execute("UPDATE wxVIPcard SET balances=1 WHERE row_id=" + std::to_string(card));
        m_service->execute("INSERT INTO wxrecharge(wxid,cus_name,amount,balances) VALUES('wx-a','张三',1,1)");
    };
    // Any exception rolls back and reaches the caller unchanged.
    struct Oops {};
    // A type unrelated to DataError must still roll back and reach the caller unchanged.
    EXPECT_THROW(m_service->transaction([&] {
        write();
        throw Oops{};
    }),
                 Oops);
    // The balance update was undone, not only the insert.
    EXPECT_EQ(cardValue(card, "balances"), Value{100.0});
    EXPECT_EQ(count("wxrecharge"), 0);
    // An engine error inside, with its message.
    try {
        // An engine error is turned into a DataError carrying the engine's message, which differs
        // between PostgreSQL and SQLite.
        m_service->transaction([&] {
            write();
            m_service->execute("INSERT INTO no_such_table VALUES(1)");
        });
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(),
                     onServer() ? "relation \"no_such_table\" does not exist" : "no such table: no_such_table");
    }
    EXPECT_EQ(count("wxrecharge"), 0);
    // A nested call joins the outer transaction, which decides.
    EXPECT_THROW(m_service->transaction([&] {
        m_service->transaction(write);
        throw Oops{};
    }),
                 Oops);
    EXPECT_EQ(count("wxrecharge"), 0);
    // Alone, the same writes commit: balance 1 and one recharge row.
    m_service->transaction(write);
    EXPECT_EQ(cardValue(card, "balances"), Value{1.0});
    EXPECT_EQ(count("wxrecharge"), 1);
}

TEST(LedgerClosedDatabase, EveryOperationFailsWithTheOpeningMessage)
{
    // The path cannot be opened, so the instance stays closed and keeps the reason in openError().
    DataService closed("/nonexistent/allDATA.db");
    ASSERT_FALSE(closed.isOpen());
    ledger::BillInput bill;
    bill.amount = 1;
    // Each operation, including a transaction with an empty body, must throw a DataError whose
    // text is the opening error, rather than fail in some other way.
    const std::vector<std::function<void()>> calls = {
        [&] { ledger::recharge(closed, 1, 1); },
        [&] { ledger::saveBill(closed, bill); },
        [&] { ledger::addMember(closed, {}); },
        [&] { ledger::purge(closed, {}); },
        [&] { ledger::countPurge(closed, {}); },
        [&] { closed.transaction([] {}); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << i;
        } catch (const DataError &e) {
            EXPECT_EQ(std::string(e.what()), closed.openError()) << i;
        }
    }
}

// --- new members and the re-read of the screen's row ---------------------------------

TEST_P(LedgerTest, NewMemberKeepsItsClassInItsOwnColumnAndStartsAtZero)
{
    // The fields in order: wxid, name, nickname, phone, address, class. The apostrophe in the name
    // checks that values are bound, not pasted into SQL.
    const ledger::MemberInput member{"wx-n", "O'Brien", "小欧", "13800000000", "一号路", "金卡会员"};
    const long long key = ledger::addMember(*m_service, member);
    EXPECT_GT(key, 0);
    const std::vector<Row> stored = rows(
        "SELECT wxid,cus_name,nickname,cus_tel,cus_addr,class_name,balances,score FROM wxVIPcard WHERE row_id="
        + std::to_string(key));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (Row{Value{std::string("wx-n")}, Value{std::string("O'Brien")}, Value{std::string("小欧")},
                              Value{std::string("13800000000")}, Value{std::string("一号路")},
                              Value{std::string("金卡会员")}, Value{0.0}, Value{0.0}}));
    // A class name that looks like SQL stays text.
    const long long odd = ledger::addMember(*m_service, {"", "X", "", "", "", "0);DELETE FROM wxVIPcard;--"});
    EXPECT_EQ(cardValue(odd, "class_name"), Value{std::string("0);DELETE FROM wxVIPcard;--")});
    // Three cards: the schema's test member and the two added here.
    EXPECT_EQ(count("wxVIPcard"), 3);
}

TEST_P(LedgerTest, ANewMemberReReadAfterSavingCanBeEditedAndSavedAgain)
{
    // The member editor's flow: an empty record of the table, one appended
    // row, the insert, then an edit saved as a change set.
    auto newMemberSaved = [&](bool reRead) {
        // An empty-table query gives the dataset the table's columns without any rows, so it can
        // append one.
        auto cds = std::make_unique<ClientDataSet>();
        cds->loadPacket(m_service->query(" SELECT * FROM wxVIPcard where 1<>1  "));
        cds->append();
        cds->setText("cus_name", "王五");
        cds->setText("cus_tel", "139");
        // The insert happens outside the dataset, so the appended record knows neither the key nor
        // the defaults the database filled in.
        const long long key = ledger::addMember(*m_service, {"", "王五", "", "139", "", ""});
        if (reRead) {
            // Loads the stored row, with its key and defaults, into the appended record and leaves
            // nothing to save.
            RefreshRecord(*cds, *m_service, "wxVIPcard", key);
        } else {
            // What the screen did before: key set by hand, the change log merged.
            cds->setFieldReadOnly("row_id", false);
            cds->edit();
            cds->setInt("row_id", key);
            cds->post();
            cds->mergeChangeLog();
        }
        return cds;
    };
    {
        auto cds = newMemberSaved(true);
        EXPECT_EQ(cds->changeCount(), 0);
        EXPECT_EQ(cds->state(), DataSetState::Browse);
        // Read back after the insert, the record holds balance 0, which the database filled in and
        // the input did not give.
        EXPECT_EQ(cds->value("balances"), Value{0.0}); // the database's defaults are in the record
        EXPECT_EQ(cds->value("invalid"), Value{std::int64_t{0}});
        cds->edit();
        cds->setText("cus_tel", "13900000009");
        cds->post();
        // 0 here and 1 on the path without the re-read: the change set from the re-read record
        // finds its row.
        EXPECT_EQ(m_service->UpdateDelta("wxVIPcard", cds->delta()), 0);
        EXPECT_EQ(cell("SELECT cus_tel FROM wxVIPcard WHERE cus_name='王五'"), Value{std::string("13900000009")});
    }
    {
        // Without the re-read the record holds nulls where the row holds
        // defaults, and the change set finds no row.
        auto cds = newMemberSaved(false);
        cds->edit();
        cds->setText("cus_tel", "13900000010");
        cds->post();
        // The change set carries NULL where the row has defaults, so it finds no row to change.
        EXPECT_EQ(m_service->UpdateDelta("wxVIPcard", cds->delta()), 1);
    }
}

// The re-read takes the stored balance but keeps the phone number typed and not yet saved. Saving
// that edit afterwards must not undo the recharge made meanwhile.
TEST_P(LedgerTest, ReReadKeepsTheOperatorsUnsavedEdits)
{
    const long long card = addCard("wx-a", "张三", 100);
    ClientDataSet cds;
    cds.loadPacket(m_service->query("SELECT * FROM wxVIPcard WHERE row_id=" + std::to_string(card)));
    cds.edit();
    cds.setText("cus_tel", "13800000001"); // typed, not saved yet
    ledger::recharge(*m_service, card, 50);
    RefreshRecord(cds, *m_service, "wxVIPcard", card);
    // Worked: 100 + 50 gives 150 in the record.
    EXPECT_EQ(cds.asDouble("balances"), 150.0);
    EXPECT_EQ(cds.asText("cus_tel"), "13800000001");
    // The typed phone is still the one pending change.
    ASSERT_EQ(cds.changeCount(), 1);
    // Saving the edit keeps the recharge.
    EXPECT_EQ(m_service->UpdateDelta("wxVIPcard", cds.delta()), 0);
    EXPECT_EQ(cardValue(card, "balances"), Value{150.0});
    EXPECT_EQ(cardValue(card, "cus_tel"), Value{std::string("13800000001")});
}

TEST_P(LedgerTest, ASavedBillIsReReadInPlaceAndStaysReadOnly)
{
    // The bill editor's flow on the consumption page's dataset, newest first.
    const long long card = addCard("wx-a", "张三", 100);
    // A stored bill of another member, so the dataset holds one existing row.
    exec("INSERT INTO wxconsumer(wxid,cus_name,amount,ywd_date) VALUES('wx-b','李四',8,'2026-05-01 09:00:00')");
    ClientDataSet cds;
    // The service accepts Jet's "top 500" on both targets.
    cds.loadPacket(m_service->query(" SELECT top 500 * FROM wxconsumer ORDER BY row_id"));
    // A descending index on row_id shows the newest first.
    cds.addIndex("newest", "row_id", true);
    cds.setIndexName("newest");
    cds.append();
    cds.setText("cus_name", "张三");
    cds.setDouble("amount", 30);
    // Not yet keyed, the appended record sorts below the stored bill.
    EXPECT_EQ(cds.recNo(), 2); // entered below the stored bill

    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-a";
    bill.cusName = "张三";
    bill.amount = 30;
    const long long key = ledger::saveBill(*m_service, bill);
    // After the re-read the record holds the new key, which is larger than the stored bill's, so
    // the descending index moves it to the top.
    RefreshRecord(cds, *m_service, "wxconsumer", key);
    cds.setReadOnly(true);

    EXPECT_EQ(cds.value("row_id"), Value{std::int64_t{key}});
    EXPECT_EQ(cds.recNo(), 1); // the same record, now in its place by key
    // presum is the card's 100 before the charge of 30, filled in by the ledger, not typed.
    EXPECT_EQ(cds.value("presum"), Value{100.0});
    EXPECT_EQ(cds.value("ywd_date"), Value{std::string(kNowText)});
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.changeCount(), 0);
    // A read-only dataset is still refreshed (the card was charged meanwhile
    // elsewhere, say), and stays read-only.
    exec("UPDATE wxconsumer SET place='二号店' WHERE row_id=" + std::to_string(key));
    RefreshRecord(cds, *m_service, "wxconsumer", key);
    EXPECT_EQ(cds.value("place"), Value{std::string("二号店")});
    EXPECT_TRUE(cds.isReadOnly());
    EXPECT_EQ(cds.changeCount(), 0);
}

// None of the ledger's operation names, and not transaction either, map to a dispatch id.
TEST(LedgerRemote, TheTransactionCallIsNotReachableByName)
{
    // Remote callers keep the operations they had; a transaction spanning
    // calls from the web would hold the write lock between requests.
    for (const char *name : {"transaction", "saveBill", "recharge", "purge", "addMember"})
        EXPECT_EQ(dispIdOf(name), std::nullopt) << name;
}

// A missing key, or a table name carrying extra SQL, throws DataError. The record stays in insert
// state with its typed text.
TEST_P(LedgerTest, ReReadOfAMissingRowChangesNothing)
{
    ClientDataSet cds;
    cds.loadPacket(m_service->query(" SELECT * FROM wxVIPcard where 1<>1  "));
    cds.append();
    cds.setText("cus_name", "王五");
    EXPECT_THROW(RefreshRecord(cds, *m_service, "wxVIPcard", 999), DataError);
    EXPECT_THROW(RefreshRecord(cds, *m_service, "wxVIPcard; DROP TABLE wxVIPcard", 1), DataError);
    EXPECT_EQ(cds.state(), DataSetState::Insert);
    EXPECT_EQ(cds.asText("cus_name"), "王五");
}

// --- purges ---------------------------------------------------------------------------

// Each period rule against the statement the purge screen ran before, on
// rows either side of every bound: the bound dates select exactly the rows
// the Jet condition selects.
TEST_P(LedgerTest, PurgePeriodsSelectWhatTheJetConditionsSelect)
{
    using ledger::PurgePeriod;
    // Each case inserts rows on both sides of its bound plus one row with a NULL date. expected is
    // the number the old Jet condition selects, and the NULL row is never among them.
    struct Case {
        const char *name;
        JetDateTime now;
        PurgePeriod period;
        JetDateTime from, to;
        const char *jetCondition;
        std::vector<const char *> dates;
        long long expected;
    };
    // A year here means calendar years, not elapsed days. In the first case the last second of the
    // previous year counts, while midnight of the new year and anything later do not, giving 3 of
    // 5. A range compares dates only, so the times in from and to are dropped. A backwards range
    // selects nothing.
    const std::vector<Case> cases = {
        {"one year, on 1 January", {2027, 1, 1, 0, 0, 0}, PurgePeriod::OverOneYear, {}, {},
         "datediff(\"yyyy\",ywd_date,date())>0",
         {"2026-12-31 23:59:59", "2027-01-01 00:00:00", "2026-01-01", "2020-06-01 08:00:00", "2027-06-01"}, 3},
        {"one year, on 29 February", {2028, 2, 29, 23, 59, 59}, PurgePeriod::OverOneYear, {}, {},
         "datediff(\"yyyy\",ywd_date,date())>0", {"2027-02-28 12:00:00", "2027-12-31 23:59:59", "2028-01-01"}, 2},
        {"three months, on 15 May", {2026, 5, 15, 10, 0, 0}, PurgePeriod::OverThreeMonths, {}, {},
         "datediff(\"m\",ywd_date,date())>3",
         {"2026-01-31 23:59:59", "2026-02-01 00:00:00", "2026-02-15", "2025-12-01", "2026-05-15"}, 2},
        {"three months, in March", {2026, 3, 31, 23, 59, 59}, PurgePeriod::OverThreeMonths, {}, {},
         "datediff(\"m\",ywd_date,date())>3", {"2025-11-30 23:59:59", "2025-12-01 00:00:00", "2026-03-01"}, 1},
        {"range", {2026, 5, 15, 10, 0, 0}, PurgePeriod::Range, {2026, 3, 10, 0, 0, 0}, {2026, 3, 12, 0, 0, 0},
         "format(ywd_date,\"yyyy-mm-dd\")>=#2026-03-10# AND format(ywd_date,\"yyyy-mm-dd\")<=#2026-03-12#",
         {"2026-03-09 23:59:59", "2026-03-10 00:00:00", "2026-03-10", "2026-03-12 23:59:59", "2026-03-13 00:00:00"},
         3},
        {"range of one day, times ignored", {2026, 5, 15, 10, 0, 0}, PurgePeriod::Range, {2026, 3, 10, 18, 0, 0},
         {2026, 3, 10, 6, 0, 0},
         "format(ywd_date,\"yyyy-mm-dd\")>=#2026-03-10# AND format(ywd_date,\"yyyy-mm-dd\")<=#2026-03-10#",
         {"2026-03-09 23:59:59", "2026-03-10 00:00:00", "2026-03-10 23:59:59", "2026-03-11"}, 2},
        {"range backwards", {2026, 5, 15, 10, 0, 0}, PurgePeriod::Range, {2026, 3, 12, 0, 0, 0},
         {2026, 3, 10, 0, 0, 0},
         "format(ywd_date,\"yyyy-mm-dd\")>=#2026-03-12# AND format(ywd_date,\"yyyy-mm-dd\")<=#2026-03-10#",
         {"2026-03-10", "2026-03-11", "2026-03-12"}, 0},
    };
    // The same rules must hold for bill purges and recharge purges.
    for (const ledger::PurgeTarget target : {ledger::PurgeTarget::Bills, ledger::PurgeTarget::Recharges}) {
        const std::string table = target == ledger::PurgeTarget::Bills ? "wxconsumer" : "wxrecharge";
        for (const Case &c : cases) {
            const std::string what = table + ", " + c.name;
            // Each case starts with an empty table and an empty log, so both the counts and the
            // one log row belong to this case alone.
            exec("DELETE FROM " + table);
            exec("DELETE FROM WXloginlog");
            for (const char *d : c.dates)
                exec("INSERT INTO " + table + "(wxid,cus_name,amount,ywd_date) VALUES('wx-a','张三',1,'" + d + "')");
            exec("INSERT INTO " + table + "(wxid,cus_name,amount,ywd_date) VALUES('wx-a','张三',1,NULL)");
            // Set before the Jet count, because date() in the condition reads the service's clock
            // too.
            m_now = c.now;
            const long long jet = std::get<std::int64_t>(
                m_service->query("SELECT count(*) FROM " + table + " WHERE " + c.jetCondition).rows.at(0).at(0));
            EXPECT_EQ(jet, c.expected) << what;

            const ledger::PurgeRequest request{target, c.period, c.from, c.to, "wx-admin"};
            // countPurge reports what purge will delete without deleting it.
            EXPECT_EQ(ledger::countPurge(*m_service, request), c.expected) << what;
            const std::int64_t total = count(table);
            EXPECT_EQ(ledger::purge(*m_service, request), c.expected) << what;
            // Exactly the counted rows are gone, and no others.
            EXPECT_EQ(count(table), total - c.expected) << what;
            EXPECT_EQ(m_service->query("SELECT count(*) FROM " + table + " WHERE " + c.jetCondition).rows.at(0).at(0),
                      Value{std::int64_t{0}})
                << what;
            // Each purge writes one log row: the target's text, the confirming wxid, and a single
            // space as eventtype.
            EXPECT_EQ(rows("SELECT eventmsg, wxid, eventtype FROM WXloginlog"),
                      (std::vector<Row>{{Value{std::string(ledger::purgeLogText(target))},
                                         Value{std::string("wx-admin")}, Value{std::string(" ")}}}))
                << what;
        }
    }
}

// Run with 3 members and with none. The schema's test member survives both times and is not
// counted, and a purge that deletes nothing is still logged.
TEST_P(LedgerTest, MemberPurgeLeavesTheTestMemberAndLogsWhoConfirmed)
{
    for (int members : {3, 0}) {
        exec("DELETE FROM wxVIPcard");
        exec("DELETE FROM WXloginlog");
        for (int i = 0; i < members; ++i)
            addCard("wx-" + std::to_string(i), "会员", 10);
        // The quote in the confirmer's wxid must be stored as text.
        const ledger::PurgeRequest request{ledger::PurgeTarget::Members, {}, {}, {}, "wx-'admin"};
        EXPECT_EQ(ledger::countPurge(*m_service, request), members);
        EXPECT_EQ(ledger::purge(*m_service, request), members);
        EXPECT_EQ(rows("SELECT wxid, cus_name FROM wxVIPcard"),
                  (std::vector<Row>{{Value{std::string("0000")}, Value{std::string("测试")}}}))
            << members;
        EXPECT_EQ(rows("SELECT eventmsg, wxid, eventtype FROM WXloginlog"),
                  (std::vector<Row>{{Value{std::string("删除会员资料库")}, Value{std::string("wx-'admin")},
                                     Value{std::string(" ")}}}))
            << members;
        // The member list shows nobody.
        EXPECT_EQ(m_service->query(" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000' ORDER BY row_id").rows.size(),
                  0u);
    }
}

TEST_P(LedgerTest, PurgeRefusesAnInvalidDate)
{
    // The start day does not exist in its month.
    const ledger::PurgeRequest request{ledger::PurgeTarget::Bills, ledger::PurgePeriod::Range,
                                       {2026, 2, 30, 0, 0, 0}, {2026, 3, 1, 0, 0, 0}, "wx-admin"};
    EXPECT_THROW(ledger::purge(*m_service, request), DataError);
    // The refusal comes before the log insert.
    EXPECT_EQ(count("WXloginlog"), 0);
}

// --- the clock ------------------------------------------------------------------------

TEST_P(LedgerTest, EachInstanceAndEveryInstanceOfAFactoryFollowsItsClock)
{
    auto nowText = [](DataService &s) {
        // Now() and date() come back as text of the service's clock.
        return std::get<std::string>(s.query("SELECT Now(), date()").rows.at(0).at(0));
    };
    EXPECT_EQ(nowText(*m_service), kNowText);
    // The next query already sees the new m_now, because the clock is read on every call.
    m_now = JetDateTime{2028, 2, 29, 23, 59, 59};
    EXPECT_EQ(nowText(*m_service), "2028-02-29 23:59:59");
    // date() is the same day at midnight.
    EXPECT_EQ(m_service->query("SELECT date()").rows.at(0).at(0), Value{std::string("2028-02-29 00:00:00")});
    // A second instance of the same factory shares the clock; one set on
    // its own follows its own.
    DataServiceFactory factory = targetFactory();
    factory.setClock([] { return JetDateTime{2030, 1, 2, 3, 4, 5}; });
    auto a = factory.create(), b = factory.create();
    b->setClock([] { return JetDateTime{2031, 6, 7, 8, 9, 10}; });
    EXPECT_EQ(nowText(*a), "2030-01-02 03:04:05");
    EXPECT_EQ(nowText(*b), "2031-06-07 08:09:10");
    // An empty clock is the local clock again.
    b->setClock({});
    const std::string before = formatDate(localNow());
    const std::string day = nowText(*b).substr(0, 10);
    const std::string after = formatDate(localNow());
    EXPECT_TRUE(day == before || day == after) << day;
}

} // namespace
} // namespace tallyon
