// The ledger across real processes: two PCs saving on one card at the same
// time lose nothing, and a process killed at any moment leaves every card
// consistent with its bill and recharge rows; on the database file and on
// a PostgreSQL server.
#include "amount.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "ledger.h"
#include "pgfixture.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace tallyon {
namespace {

/// Starts the helper process on db; returns its pid.
pid_t startWorker(const std::string &db, unsigned seed, long bills, long recharges, const std::string &go = {})
{
    std::vector<std::string> args = {TALLYON_LEDGER_WORKER, db, std::to_string(seed), std::to_string(bills),
                                     std::to_string(recharges)};
    if (!go.empty())
        args.push_back(go);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

/// Waits for the process; its exit status, or -signal when it was killed.
int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct CardState {
    double balance = 0, score = 0;    ///< stored on the card
    amount::Sum recharges, bills;     ///< what the rows say
    long long rechargeRows = 0, billRows = 0;
};

/// Every card (but the test member) with the sums of its rows, by wxid.
std::map<std::string, CardState> ledgerState(DataService &service)
{
    auto rows = [&](const char *sql) { return DataServiceInternals::statement(service, sql).readAll().rows; };
    std::map<std::string, CardState> cards;
    for (const Row &r : rows("SELECT wxid, balances, score FROM wxVIPcard WHERE wxid<>'0000'"))
        cards[valueToText(r[0])] = CardState{valueToDouble(r[1]), valueToDouble(r[2]), {}, {}, 0, 0};
    for (const Row &r : rows("SELECT wxid, amount FROM wxrecharge ORDER BY row_id")) {
        CardState &c = cards.at(valueToText(r[0]));
        c.recharges.add(valueToDouble(r[1]));
        ++c.rechargeRows;
    }
    for (const Row &r : rows("SELECT wxid, amount FROM wxconsumer ORDER BY row_id")) {
        CardState &c = cards.at(valueToText(r[0]));
        c.bills.add(valueToDouble(r[1]));
        ++c.billRows;
    }
    return cards;
}

/// The rows of one card tell one serial history: replaying its recharges
/// and bills in key order, the next event is always the recharge whose
/// recorded balance is the running balance plus its amount, or the bill
/// whose presum is the running balance (never both, as amounts are never 0).
/// Returns the balance at the end of that history; fails the test when no
/// such order exists (a row recorded a balance that never was).
double serialBalance(DataService &service, const std::string &wxid)
{
    auto read = [&](const char *sql) {
        Statement st = DataServiceInternals::statement(service, sql);
        st.bind(1, Value{wxid});
        return st.readAll().rows;
    };
    const std::vector<Row> recharges = read("SELECT amount, balances FROM wxrecharge WHERE wxid=? ORDER BY row_id");
    const std::vector<Row> bills = read("SELECT amount, presum FROM wxconsumer WHERE wxid=? ORDER BY row_id");
    double balance = 0;
    std::size_t r = 0, b = 0;
    while (r < recharges.size() || b < bills.size()) {
        if (r < recharges.size()
            && valueToDouble(recharges[r][1]) == amount::add(balance, valueToDouble(recharges[r][0]))) {
            balance = valueToDouble(recharges[r++][1]);
        } else if (b < bills.size() && valueToDouble(bills[b][1]) == balance) {
            balance = amount::subtract(balance, valueToDouble(bills[b++][0]));
        } else {
            ADD_FAILURE() << wxid << ": no serial order after " << r << " recharges and " << b << " bills";
            break;
        }
    }
    return balance;
}

void addCards(DataService &service, int count)
{
    for (int i = 1; i <= count; ++i)
        service.execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,score) VALUES('wx-" + std::to_string(i)
                        + "','会员" + std::to_string(i) + "',0,0)");
}

/// Two workers on target (a file, or pg: and a connection string), each
/// saving 500 bills and 500 recharges on the one card of service's database.
/// Checks the card and returns how often the bills switch from one worker to
/// the other.
int twoProcessesOnOneCard(DataService &shop, const std::string &target, const std::string &go)
{
    DataService *service = &shop;
    addCards(*service, 1);
    const pid_t a = startWorker(target, 1, 500, 500, go);
    const pid_t b = startWorker(target, 2, 500, 500, go);
    std::ofstream{go}.put('1');
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);

    const DataPacket order = service->query("SELECT descript FROM wxconsumer ORDER BY row_id");
    int switches = 0;
    for (std::size_t i = 1; i < order.rows.size(); ++i)
        switches += order.rows[i][0] != order.rows[i - 1][0];

    const std::map<std::string, CardState> cards = ledgerState(*service);
    const CardState &card = cards.at("wx-1");
    EXPECT_EQ(card.billRows, 1000);
    EXPECT_EQ(card.rechargeRows, 1000);
    EXPECT_EQ(card.balance, amount::subtract(card.recharges.value(), card.bills.value()));
    EXPECT_EQ(card.score, card.bills.value());

    EXPECT_EQ(serialBalance(*service, "wx-1"), card.balance);
    return switches;
}

// The two must really save at the same time: their bills interleave. On a
// busy machine one worker may finish before the other gets a core, which
// proves nothing about concurrency, so such a run is made again.
constexpr int kInterleaveAttempts = 3;

TEST(LedgerProcesses, TwoProcessesOnOneCardLoseNothing)
{
    int switches = 0;
    for (int attempt = 0; attempt < kInterleaveAttempts && switches < 2 && !HasFailure(); ++attempt) {
        test::TestDb db;
        auto service = db.open();
        switches = twoProcessesOnOneCard(*service, db.dbPath(), db.dir() + "/go");
    }
    EXPECT_GE(switches, 2) << "the processes ran one after the other";
}

TEST(LedgerProcessesOnPostgres, TwoProcessesOnOneCardLoseNothing)
{
    int switches = 0;
    for (int attempt = 0; attempt < kInterleaveAttempts && switches < 2 && !HasFailure(); ++attempt) {
        test::PgTestDb pg;
        test::TestDb folder; // only for the start signal
        auto service = pg.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        switches = twoProcessesOnOneCard(*service, "pg:" + pg.conninfo(), folder.dir() + "/go");
    }
    EXPECT_GE(switches, 2) << "the processes ran one after the other";
}

/// Two processes reverse the same bill at the same moment on target: one
/// reverses it, the other is refused; exactly one reversal row, and the
/// card holds its balance and points from before the bill.
void twoProcessesReverseOneBill(DataService &shop, const std::string &target, const std::string &go)
{
    addCards(shop, 1);
    const long long card = valueToInt(shop.query("SELECT row_id FROM wxVIPcard WHERE wxid='wx-1'").rows.at(0).at(0));
    ledger::recharge(shop, card, 100);
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-1";
    bill.cusName = "会员1";
    bill.amount = 30;
    const long long original = ledger::saveBill(shop, bill);
    const auto start = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string id = std::to_string(original);
            execl(TALLYON_LEDGER_WORKER, TALLYON_LEDGER_WORKER, target.c_str(), "reverse", id.c_str(), go.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    };
    const pid_t a = start();
    const pid_t b = start();
    std::ofstream{go}.put('1');
    std::vector<int> results = {waitFor(a), waitFor(b)};
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{0, 3})) << "one reverses, the other is told";
    EXPECT_EQ(shop.query("SELECT COUNT(*) FROM wxconsumer WHERE reverses=" + std::to_string(original)).rows.at(0).at(0),
              Value{std::int64_t{1}});
    const std::map<std::string, CardState> cards = ledgerState(shop);
    const CardState &c = cards.at("wx-1");
    EXPECT_EQ(c.balance, 100.0);
    EXPECT_EQ(c.score, 0.0);
    EXPECT_EQ(c.balance, amount::subtract(c.recharges.value(), c.bills.value()));
    EXPECT_EQ(serialBalance(shop, "wx-1"), c.balance);
}

TEST(LedgerProcesses, TwoProcessesReversingOneBillWriteOneReversal)
{
    for (int round = 0; round < 5 && !HasFailure(); ++round) {
        test::TestDb db;
        auto service = db.open();
        twoProcessesReverseOneBill(*service, db.dbPath(), db.dir() + "/go");
    }
}

TEST(LedgerProcessesOnPostgres, TwoProcessesReversingOneBillWriteOneReversal)
{
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
        test::PgTestDb pg;
        test::TestDb folder; // only for the start signal
        auto service = pg.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        twoProcessesReverseOneBill(*service, "pg:" + pg.conninfo(), folder.dir() + "/go");
    }
}

TEST(LedgerProcesses, AProcessKilledAtAnyMomentLeavesEveryCardConsistent)
{
    test::TestDb db;
    {
        auto service = db.open();
        addCards(*service, 5);
    }
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(1, 120);
    long long killed = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = startWorker(db.dbPath(), seed + static_cast<unsigned>(round), -1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const int status = waitFor(pid);
        ASSERT_EQ(status, -SIGKILL) << "seed " << seed << ", round " << round << ": the worker ended by itself";
        ++killed;

        auto service = db.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        EXPECT_EQ(service->query("PRAGMA integrity_check").rows.at(0).at(0), Value{std::string("ok")});
        for (const auto &[wxid, card] : ledgerState(*service)) {
            EXPECT_EQ(card.balance, amount::subtract(card.recharges.value(), card.bills.value()))
                << wxid << ", seed " << seed << ", round " << round;
            EXPECT_EQ(card.score, card.bills.value()) << wxid << ", seed " << seed << ", round " << round;
            EXPECT_EQ(serialBalance(*service, wxid), card.balance) << wxid << ", seed " << seed << ", round " << round;
        }
    }
    // The kills landed while work was going on.
    auto service = db.open();
    long long rows = 0;
    for (const auto &[wxid, card] : ledgerState(*service))
        rows += card.billRows + card.rechargeRows;
    EXPECT_GT(rows, killed);
}

TEST(LedgerProcessesOnPostgres, AProcessKilledAtAnyMomentLeavesEveryCardConsistent)
{
    // The server rolls back the open transaction of a client that vanished.
    test::PgTestDb pg;
    auto service = pg.open();
    ASSERT_TRUE(service->isOpen()) << service->openError();
    addCards(*service, 5);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(20, 150);
    for (int round = 0; round < 15; ++round) {
        const pid_t pid = startWorker("pg:" + pg.conninfo(), seed + static_cast<unsigned>(round), -1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        ASSERT_EQ(waitFor(pid), -SIGKILL) << "seed " << seed << ", round " << round << ": the worker ended by itself";
        // The server may still be finishing the vanished client's last
        // commit; the check reads once it has let go of the connection.
        while (valueToInt(service->query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                         " AND pid <> pg_backend_pid()")
                              .rows.at(0)
                              .at(0))
               > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto &[wxid, card] : ledgerState(*service)) {
            EXPECT_EQ(card.balance, amount::subtract(card.recharges.value(), card.bills.value()))
                << wxid << ", seed " << seed << ", round " << round;
            EXPECT_EQ(card.score, card.bills.value()) << wxid << ", seed " << seed << ", round " << round;
            EXPECT_EQ(serialBalance(*service, wxid), card.balance) << wxid << ", seed " << seed << ", round " << round;
        }
    }
    long long rows = 0;
    for (const auto &[wxid, card] : ledgerState(*service))
        rows += card.billRows + card.rechargeRows;
    EXPECT_GT(rows, 15);
}

} // namespace
} // namespace tallyon
