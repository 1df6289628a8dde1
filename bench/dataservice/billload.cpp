// tallyon-bill-load TARGET PROCESSES BILLS [CARDS]
//
// Bill saves per second through the ledger with several processes, on the
// database file or on a PostgreSQL server. TARGET is a file (made anew
// from the shipped schema and seed rows) or pg: followed by the connection
// string of an empty database (filled by copying such a file). CARDS cards
// (1,000 unless given) start at balance 0. PROCESSES processes start
// together and each saves BILLS bills on random cards; the program prints
// the rate and checks that no bill is lost: there are PROCESSES x BILLS
// bills, and on every card balance = -bills and score = bills. Exit status
// 1 when a check or a process fails.
#include "amount.h"
#include "benchfiles.h"
#include "dataerror.h"
#include "dataservice.h"
#include "ledger.h"
#include "pgcopy.h"
#include "schema.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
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

using namespace tallyon;

/// A new database file with `cards` cards at balance 0.
void createFile(const std::string &path, int cards)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    try {
        exec(db, schema::sqliteSchema());
        exec(db, readFile(TALLYON_SEED_SQL));
        std::string sql = "BEGIN;";
        for (int i = 1; i <= cards; ++i)
            sql += "INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances,score) VALUES('load-" + std::to_string(i)
                + "','会员" + std::to_string(i) + "','普通会员',0,0);";
        exec(db, sql + "COMMIT; PRAGMA journal_mode=WAL;");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

std::unique_ptr<DataService> open(const std::string &target)
{
    auto service = target.rfind("pg:", 0) == 0 ? std::make_unique<DataService>(PostgresConnInfo{target.substr(3)})
                                               : std::make_unique<DataService>(target);
    if (!service->isOpen())
        throw DataError(service->openError());
    return service;
}

/// One PC: `bills` bills on random cards.
int saveBills(const std::string &target, unsigned seed, int bills, const std::string &go)
{
    try {
        auto service = open(target);
        struct Card {
            long long rowId;
            std::string wxid, name;
        };
        std::vector<Card> cards;
        for (const Row &r : service->query("SELECT row_id, wxid, cus_name FROM wxVIPcard WHERE wxid<>'0000'").rows)
            cards.push_back({valueToInt(r[0]), valueToText(r[1]), valueToText(r[2])});
        while (access(go.c_str(), F_OK) != 0)
            usleep(500);
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> pick(0, cards.size() - 1);
        std::uniform_int_distribution<int> cents(1, 10000);
        for (int i = 0; i < bills; ++i) {
            const Card &card = cards[pick(random)];
            ledger::BillInput b;
            b.cardRowId = card.rowId;
            b.wxid = card.wxid;
            b.cusName = card.name;
            b.className = "普通会员";
            b.descript = "洗车(1次*30元);";
            b.amount = cents(random) / 100.0;
            ledger::saveBill(*service, b);
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tallyon-bill-load: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: tallyon-bill-load FILE|pg:CONNINFO PROCESSES BILLS [CARDS]\n");
        return 2;
    }
    const std::string target = argv[1];
    const int processes = std::atoi(argv[2]), bills = std::atoi(argv[3]);
    const int cards = argc == 5 ? std::atoi(argv[4]) : 1000;
    try {
        const bool pg = target.rfind("pg:", 0) == 0;
        if (pg) {
            const std::string file = "/tmp/tallyon-bill-load-" + std::to_string(getpid()) + ".db";
            createFile(file, cards);
            pgcopy::copyToPostgres(file, target.substr(3));
            for (const char *suffix : {"", "-wal", "-shm"})
                std::remove((file + suffix).c_str());
        } else {
            createFile(target, cards);
        }
        const std::string go = "/tmp/tallyon-bill-load-" + std::to_string(getpid()) + ".go";
        std::remove(go.c_str());
        std::vector<pid_t> pids;
        for (int p = 0; p < processes; ++p) {
            const pid_t pid = fork();
            if (pid == 0)
                _exit(saveBills(target, static_cast<unsigned>(p + 1), bills, go));
            pids.push_back(pid);
        }
        usleep(300000); // every process has connected and read its cards
        const auto start = std::chrono::steady_clock::now();
        std::ofstream{go}.put('1');
        int failed = 0;
        for (const pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::remove(go.c_str());

        auto service = open(target);
        const long long stored = valueToInt(service->query("SELECT COUNT(*) FROM wxconsumer").rows.at(0).at(0));
        std::map<std::string, amount::Sum> sums;
        for (const Row &r : service->query("SELECT wxid, amount FROM wxconsumer").rows)
            sums[valueToText(r[0])].add(valueToDouble(r[1]));
        long long wrong = 0;
        for (const Row &r : service->query("SELECT wxid, balances, score FROM wxVIPcard WHERE wxid<>'0000'").rows) {
            const double billed = sums[valueToText(r[0])].value();
            wrong += valueToDouble(r[1]) != amount::subtract(0, billed) || valueToDouble(r[2]) != billed;
        }
        const long long expected = static_cast<long long>(processes) * bills;
        std::printf("%s, %d process%s: %lld bills in %.2f s = %.0f bills/s; %lld stored, %lld cards wrong\n",
                    pg ? "PostgreSQL" : "SQLite", processes, processes == 1 ? "" : "es", expected, seconds,
                    static_cast<double>(expected) / seconds, stored, wrong);
        return failed == 0 && stored == expected && wrong == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tallyon-bill-load: %s\n", e.what());
        return 1;
    }
}
