// Deterministic generator of a large shop database for benchmarks.
#include "generator.h"

#include "benchfiles.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tallyon::bench {
namespace {

// The caller owns the statement and must finalize it; on failure this throws with the engine's
// message.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return st;
}

// Binds s to the 1-based parameter i; SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries
// such as the concatenated strings below can die right after the call.
void text(sqlite3_stmt *st, int i, const std::string &s)
{
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Resetting lets the same statement take the next row; bindings survive a reset, which is why
// every parameter is bound again for each row.
void stepReset(sqlite3 *db, sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(st);
}

} // namespace

void generateShopDatabase(const std::string &path, int members, int bills)
{
    // Removing the file first makes the schema script run on an empty database.
    std::remove(path.c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // A fixed seed gives the same names, classes and member picks for the same counts, while bill
    // dates still follow the current clock.
    std::mt19937 rng(20261212);
    try {
        exec(db, readFile(TALLYON_SCHEMA_SQL));
        exec(db, readFile(TALLYON_SEED_SQL));
        // One transaction around all the inserts, closed by the COMMIT at the end; without BEGIN
        // each insert would commit on its own.
        exec(db, "PRAGMA journal_mode=WAL; BEGIN");

        static const char *family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡"};
        static const char *given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛"};
        static const char *classes[] = {"普通会员", "银卡会员", "金卡会员", "钻石会员"};
        // 100 districts, one of them the 1% search text.
        std::vector<std::string> districts;
        // 99 plain districts plus the search text make 100, and member i takes districts[i % 100],
        // so members 99, 199, 299 and so on carry the text: 1% of them.
        for (int i = 0; i < 99; ++i)
            districts.push_back("区" + std::to_string(i) + "号");
        districts.push_back(kOnePercentText);

        sqlite3_stmt *card = prepare(db, "INSERT INTO wxVIPcard(wxid,cus_name,nickname,cus_tel,cus_addr,cus_short,"
                                         "class_name,balances,score,regdate) VALUES(?,?,?,?,?,?,?,?,?,?)");
        // Kept per member so that each bill can copy its member's wxid, name and class.
        std::vector<std::string> wxids, names, classOf;
        for (int i = 0; i < members; ++i) {
            const std::string wxid = "oWX" + std::to_string(1000000 + i);
            const std::string name = std::string(family[rng() % 15]) + given[rng() % 15] + given[rng() % 15];
            const std::string cls = classes[rng() % 4];
            text(card, 1, wxid);
            text(card, 2, name);
            text(card, 3, "nick" + std::to_string(i));
            // 100000000 plus a value below 900000000 always has nine digits, so every phone number
            // is eleven characters long.
            text(card, 4, "13" + std::to_string(100000000 + rng() % 900000000));
            text(card, 5, districts[static_cast<std::size_t>(i) % districts.size()] + std::to_string(rng() % 200) + "号");
            text(card, 6, "m" + std::to_string(i));
            text(card, 7, cls);
            // Balances run from 0.0 to 9999.9 in steps of a tenth.
            sqlite3_bind_double(card, 8, static_cast<double>(rng() % 100000) / 10.0);
            sqlite3_bind_double(card, 9, static_cast<double>(rng() % 5000));
            text(card, 10, "2026-01-01 10:00:00");
            stepReset(db, card);
            wxids.push_back(wxid);
            names.push_back(name);
            classOf.push_back(cls);
        }
        sqlite3_finalize(card);

        sqlite3_stmt *bill = prepare(db, "INSERT INTO wxconsumer(wxid,cus_name,nickname,class_name,descript,amount,"
                                         "ywd_date,presum) VALUES(?,?,?,?,?,?,?,?)");
        const std::time_t now = std::time(nullptr);
        const long threeYears = 3L * 365 * 86400;
        for (int i = 0; i < bills; ++i) {
            const std::size_t m = rng() % static_cast<std::size_t>(members);
            // A bill's time falls anywhere from now back to three years ago, to the second, and is
            // then formatted in local time.
            const std::time_t when = now - static_cast<std::time_t>(rng() % static_cast<unsigned>(threeYears));
            std::tm tm{};
            localtime_r(&when, &tm);
            char date[32];
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
            // A quantity from 1 to 3 sets both the text and the amount, for example 2 gives 60.0.
            const int qty = 1 + static_cast<int>(rng() % 3);
            text(bill, 1, wxids[m]);
            text(bill, 2, names[m]);
            text(bill, 3, "nick" + std::to_string(m));
            // A few bills without a class, as walk-in customers leave them.
            if (rng() % 50 == 0)
                sqlite3_bind_null(bill, 4);
            else
                text(bill, 4, classOf[m]);
            text(bill, 5, "洗车(" + std::to_string(qty) + "次*30元);");
            sqlite3_bind_double(bill, 6, qty * 30.0);
            text(bill, 7, date);
            sqlite3_bind_double(bill, 8, 500.0);
            stepReset(db, bill);
        }
        sqlite3_finalize(bill);
        // ANALYZE after the commit gives the query planner statistics for the filled tables before
        // any benchmark runs.
        exec(db, "COMMIT; ANALYZE");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace tallyon::bench
