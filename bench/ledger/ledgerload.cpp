// tallyon-ledger-load DB PROCESSES OPERATIONS [CARDS]
//
// Load test of the ledger. Creates DB from the shipped schema and seed rows
// (replacing any file there) with CARDS member cards (100,000 unless given),
// each with its own wxid, balance 0 and score 0. Then, in one run:
//   1. one process saves OPERATIONS bills through the ledger, and the same
//      number of bills as a bare INSERT + UPDATE pair in one transaction
//      through the SQLite API (prepared once) on a scratch copy (DB.bare,
//      removed afterwards), for the cost ratio;
//   2. PROCESSES processes, started together, each run OPERATIONS random
//      operations through the ledger: bills and recharges on random cards
//      and, one in ten, the reversal of a random earlier bill (of any
//      process; one already reversed, or a reversal, is refused).
// It prints the rates, checks on every card that balance = recharges - bills
// and score = bills (reversals are bills of the negative amount), that no
// bill is reversed twice and no reversal reversed, and leaves DB for
// inspection. Exit status 1 when the check fails or a process fails.
#include "amount.h"
#include "benchfiles.h"
#include "dataerror.h"
#include "dataservice.h"
#include "ledger.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using tallyon::bench::exec;
using tallyon::bench::readFile;

using Clock = std::chrono::steady_clock;

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return st;
}

void step(sqlite3 *db, sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(st);
}

std::string wxidOf(int card)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "load-%06d", card);
    return buf;
}

void createDatabase(const std::string &path, int cards)
{
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    try {
        exec(db, readFile(TALLYON_SCHEMA_SQL));
        exec(db, readFile(TALLYON_SEED_SQL));
        exec(db, "PRAGMA journal_mode=WAL; BEGIN");
        sqlite3_stmt *st = prepare(db, "INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances,score) VALUES(?,?,?,0,0)");
        for (int i = 1; i <= cards; ++i) {
            const std::string wxid = wxidOf(i), name = "会员" + std::to_string(i);
            sqlite3_bind_text(st, 1, wxid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "普通会员", -1, SQLITE_STATIC);
            step(db, st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

struct Card {
    long long rowId;
    std::string wxid, name;
};

std::vector<Card> readCards(tallyon::DataService &service)
{
    std::vector<Card> cards;
    const tallyon::DataPacket p = service.query("SELECT row_id, wxid, cus_name FROM wxVIPcard WHERE wxid<>'0000'");
    for (const tallyon::Row &r : p.rows)
        cards.push_back({tallyon::valueToInt(r[0]), tallyon::valueToText(r[1]), tallyon::valueToText(r[2])});
    return cards;
}

tallyon::ledger::BillInput billFor(const Card &card, double amount)
{
    tallyon::ledger::BillInput b;
    b.cardRowId = card.rowId;
    b.wxid = card.wxid;
    b.cusName = card.name;
    b.className = "普通会员";
    b.descript = "洗车(1次*30元);";
    b.amount = amount;
    return b;
}

/// Seconds for `operations` bills through the ledger in this process.
double timeLedgerBills(const std::string &path, int operations, std::mt19937 &random)
{
    tallyon::DataService service(path);
    if (!service.isOpen())
        throw std::runtime_error(service.openError());
    const std::vector<Card> cards = readCards(service);
    std::uniform_int_distribution<std::size_t> pick(0, cards.size() - 1);
    std::uniform_int_distribution<int> cents(1, 10000);
    const auto start = Clock::now();
    for (int i = 0; i < operations; ++i)
        tallyon::ledger::saveBill(service, billFor(cards[pick(random)], cents(random) / 100.0));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Seconds for `operations` bare INSERT + UPDATE pairs, one transaction
/// each, on a connection set up like the data service's.
double timeBarePairs(const std::string &path, int operations, std::mt19937 &random, int cardCount)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_busy_timeout(db, 30000);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    sqlite3_stmt *insert = prepare(db, "INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,ywd_date,presum)"
                                       " VALUES(?,?,'普通会员','洗车(1次*30元);',?,datetime('now','localtime'),0)");
    sqlite3_stmt *update = prepare(db, "UPDATE wxVIPcard SET balances=balances-?1, score=score+?1 WHERE row_id=?2");
    sqlite3_stmt *begin = prepare(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *commit = prepare(db, "COMMIT");
    std::uniform_int_distribution<int> pick(1, cardCount);
    std::uniform_int_distribution<int> cents(1, 10000);
    const auto start = Clock::now();
    for (int i = 0; i < operations; ++i) {
        const int card = pick(random);
        const double amount = cents(random) / 100.0;
        const std::string wxid = wxidOf(card), name = "会员" + std::to_string(card);
        step(db, begin);
        sqlite3_bind_text(insert, 1, wxid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, amount);
        step(db, insert);
        sqlite3_bind_double(update, 1, amount);
        // Card i has row_id i + 1: the seed's test member is row 1.
        sqlite3_bind_int64(update, 2, card + 1);
        step(db, update);
        step(db, commit);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (sqlite3_stmt *st : {insert, update, begin, commit})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return seconds;
}

/// The body of one load process: random bills and recharges.
int runWorker(const std::string &path, int operations, unsigned seed)
{
    try {
        tallyon::DataService service(path);
        if (!service.isOpen())
            throw std::runtime_error(service.openError());
        const std::vector<Card> cards = readCards(service);
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> pick(0, cards.size() - 1);
        std::uniform_int_distribution<int> cents(1, 10000);
        std::uniform_int_distribution<int> kind(0, 19); // 0-1 reversal, 2-10 bill, 11-19 recharge
        for (int i = 0; i < operations; ++i) {
            const Card &card = cards[pick(random)];
            const double amount = cents(random) / 100.0;
            const int k = kind(random);
            if (k < 2) {
                const long long last = tallyon::valueToInt(service.query("SELECT MAX(row_id) FROM wxconsumer").rows.at(0).at(0));
                if (last <= 0)
                    continue;
                std::uniform_int_distribution<long long> bill(1, last);
                try {
                    tallyon::ledger::reverseBill(service, bill(random));
                } catch (const tallyon::DataError &e) {
                    // Reversed already, itself a reversal: the ledger's own
                    // refusals, which the check below confirms.
                    if (std::string(e.what()).find("冲正") == std::string::npos)
                        throw;
                }
            } else if (k < 11) {
                tallyon::ledger::saveBill(service, billFor(card, amount));
            } else {
                tallyon::ledger::recharge(service, card.rowId, amount);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tallyon-ledger-load: process %d: %s\n", static_cast<int>(getpid()), e.what());
        return 1;
    }
    return 0;
}

/// Checks every card against its rows; prints the result, true when it holds.
bool checkInvariant(const std::string &path)
{
    using tallyon::amount::Sum;
    tallyon::DataService service(path);
    struct Sums {
        double balance = 0, score = 0;
        Sum recharges, bills;
    };
    std::map<std::string, Sums> cards;
    for (const tallyon::Row &r : service.query("SELECT wxid, balances, score FROM wxVIPcard WHERE wxid<>'0000'").rows)
        cards[tallyon::valueToText(r[0])] = Sums{tallyon::valueToDouble(r[1]), tallyon::valueToDouble(r[2]), {}, {}};
    for (const tallyon::Row &r : service.query("SELECT wxid, amount FROM wxrecharge ORDER BY row_id").rows)
        cards[tallyon::valueToText(r[0])].recharges.add(tallyon::valueToDouble(r[1]));
    for (const tallyon::Row &r : service.query("SELECT wxid, amount FROM wxconsumer ORDER BY row_id").rows)
        cards[tallyon::valueToText(r[0])].bills.add(tallyon::valueToDouble(r[1]));
    long long wrong = 0;
    for (const auto &[wxid, c] : cards) {
        const bool balanceOk = c.balance == tallyon::amount::subtract(c.recharges.value(), c.bills.value());
        const bool scoreOk = c.score == c.bills.value();
        if (!balanceOk || !scoreOk) {
            if (++wrong <= 10)
                std::printf("  card %s: balance %.4f score %.4f, rows say %.4f and %.4f\n", wxid.c_str(), c.balance,
                            c.score, tallyon::amount::subtract(c.recharges.value(), c.bills.value()), c.bills.value());
        }
    }
    std::printf("invariant (balance = recharges - bills, score = bills): %s on %zu cards\n",
                wrong ? "VIOLATED" : "holds", cards.size());
    auto count = [&](const char *sql) { return tallyon::valueToInt(service.query(sql).rows.at(0).at(0)); };
    const long long reversals = count("SELECT COUNT(*) FROM wxconsumer WHERE reverses IS NOT NULL");
    const long long twice = count("SELECT COUNT(*) FROM (SELECT reverses FROM wxconsumer WHERE reverses IS NOT NULL"
                                  " GROUP BY reverses HAVING COUNT(*) > 1) t");
    const long long ofReversals = count("SELECT COUNT(*) FROM wxconsumer a INNER JOIN wxconsumer b"
                                        " ON a.reverses = b.row_id WHERE NOT (b.reverses IS NULL)");
    std::printf("reversals: %lld, bills reversed twice: %lld, reversals reversed: %lld\n", reversals, twice,
                ofReversals);
    return wrong == 0 && twice == 0 && ofReversals == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: tallyon-ledger-load DB PROCESSES OPERATIONS [CARDS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int processes = std::atoi(argv[2]);
    const int operations = std::atoi(argv[3]);
    const int cardCount = argc > 4 ? std::atoi(argv[4]) : 100000;
    if (processes < 1 || operations < 1 || cardCount < 1) {
        std::fprintf(stderr, "tallyon-ledger-load: PROCESSES, OPERATIONS and CARDS must be positive\n");
        return 2;
    }
    try {
        createDatabase(path, cardCount);
        std::printf("database %s: %d cards at balance 0\n", path.c_str(), cardCount);

        // The bare pair computes balances in plain floating point, so it runs
        // on a copy of its own and the check below sees only ledger writes.
        const std::string barePath = path + ".bare";
        createDatabase(barePath, cardCount);
        std::mt19937 random(20261212);
        const double bare = timeBarePairs(barePath, operations, random, cardCount);
        for (const char *suffix : {"", "-wal", "-shm"})
            std::remove((barePath + suffix).c_str());
        const double ledger = timeLedgerBills(path, operations, random);
        std::printf("bill save, 1 process, %d each: ledger %.1f us, bare INSERT+UPDATE %.1f us, ratio %.2f\n",
                    operations, ledger / operations * 1e6, bare / operations * 1e6, ledger / bare);

        // Start the processes together: each waits until the pipe closes.
        int gate[2];
        if (pipe(gate) != 0)
            throw std::runtime_error("pipe failed");
        std::fflush(stdout);
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            const pid_t pid = fork();
            if (pid < 0)
                throw std::runtime_error("fork failed");
            if (pid == 0) {
                close(gate[1]);
                char c;
                while (read(gate[0], &c, 1) > 0) {
                }
                _exit(runWorker(path, operations, 1000u + static_cast<unsigned>(p)));
            }
            children.push_back(pid);
        }
        close(gate[0]);
        const auto start = Clock::now();
        close(gate[1]);
        int failed = 0;
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double total = static_cast<double>(processes) * operations;
        std::printf("%d process(es) x %d bills and recharges: %.2f s, %.0f operations/s\n", processes, operations,
                    seconds, total / seconds);
        const bool ok = checkInvariant(path);
        if (failed)
            std::printf("%d process(es) failed\n", failed);
        return ok && !failed ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tallyon-ledger-load: %s\n", e.what());
        return 1;
    }
}
