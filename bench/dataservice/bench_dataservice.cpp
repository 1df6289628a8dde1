// The member search, the bill list's period searches and the class-share
// statistics through DataService (translate, run, packet) against the same
// SQL through the plain SQLite API, and through DataService on a PostgreSQL
// server; the member searches and the class share also with bound values,
// as the screens send them, on both databases. The period searches also run as the date functions wrapped
// around the column, the form the translator read before it wrote ranges
// (a call in parentheses is left to the functions), for the comparison;
// BM_PeriodShapes times plan shapes for the list of one month as plain
// SQLite statements (docs/performance.md).
// The scratch database (100,000 members, 1,000,000 bills) is made on first
// use under TALLYON_BENCH_DB or /tmp/tallyon-bench.db. TALLYON_BENCH_PG names
// the server's database (a libpq connection string); when it is empty, the
// scratch file is copied into it first. Without it the server rows are
// skipped.
#include "dataservice.h"
#include "generator.h"
#include "jetdate.h"
#include "jetsql.h"
#include "pgconnection.h"
#include "pgcopy.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace tallyon;

std::string benchDb()
{
    const char *env = std::getenv("TALLYON_BENCH_DB");
    const std::string path = env ? env : "/tmp/tallyon-bench.db";
    if (!std::filesystem::exists(path))
        bench::generateShopDatabase(path, 100000, 1000000);
    return path;
}

std::string memberSearch(const std::string &t)
{
    std::string sql = " SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000'";
    if (!t.empty()) {
        const std::string like = "'%" + t + "%'", eq = "'" + t + "'";
        sql += " AND( cus_name like " + like + " or cus_tel like " + like + " or cus_addr like " + like
            + " or cus_short like " + like + " or wxid = " + eq + " or class_name = " + eq + " or nickname like " + like
            + ")";
    }
    return sql + " ORDER BY row_id";
}

/// The member search as the screen sends it: the text bound to its terms.
BoundSql boundMemberSearch(const std::string &t)
{
    BoundSql bound{" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000'", {}};
    if (!t.empty()) {
        const Value like{"%" + t + "%"}, eq{t};
        bound.text += " AND( cus_name like ? or cus_tel like ? or cus_addr like ? or cus_short like ? or wxid = ?"
                      " or class_name = ? or nickname like ?)";
        bound.values = {like, like, like, like, eq, eq, like};
    }
    bound.text += " ORDER BY row_id";
    return bound;
}

const std::string kClassShare = "SELECT iif(class_name is null,'未指定', class_name)as class_name ,sum(amount)as je "
                                " FROM wxconsumer   GROUP BY class_name";

/// The bill list's search with an empty text for a period condition.
std::string billSearch(const std::string &period)
{
    return " SELECT top 500 * FROM wxconsumer  WHERE " + period + " ORDER BY row_id";
}

/// The custom period from the first of this month to today, as the page
/// starts; with the calls in parentheses when asFunctions.
std::string customPeriod(bool asFunctions)
{
    const JetDateTime today = localNow();
    const std::string call = asFunctions ? "(format(ywd_date,\"yyyy-mm-dd\"))" : "format(ywd_date,\"yyyy-mm-dd\")";
    return " " + call + ">=#" + formatDate(*periodStart("m", today, 0)) + "# AND " + call + "<=#" + formatDate(today)
        + "#";
}

constexpr int kStatements = 9;

std::string statement(int which)
{
    switch (which) {
    case 0: return memberSearch("");
    case 1: return memberSearch(bench::kOnePercentText);
    case 2: return kClassShare;
    case 3: return billSearch("  datediff(\"d\",ywd_date,date())=0");
    case 4: return billSearch("  datediff(\"m\",ywd_date,date())=0");
    case 5: return billSearch(customPeriod(false));
    case 6: return billSearch("  (datediff(\"d\",ywd_date,date()))=0");
    case 7: return billSearch("  (datediff(\"m\",ywd_date,date()))=0");
    default: return billSearch(customPeriod(true));
    }
}

void labelFor(benchmark::State &state, int which)
{
    static const char *names[] = {"member search, empty text", "member search, 1% text", "class share of 1M bills",
                                  "bills of one day (range)", "bills of one month (range)",
                                  "bills from the 1st to today (range)", "bills of one day (functions)",
                                  "bills of one month (functions)", "bills from the 1st to today (functions)"};
    state.SetLabel(names[which]);
}

/// Times statement `which` through ds, on whichever database it works.
void timeQuery(benchmark::State &state, DataService &ds, int which)
{
    const std::string sql = statement(which);
    std::size_t rows = 0;
    for (auto _ : state) {
        DataPacket p = ds.query(sql);
        rows = p.rows.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["rows"] = static_cast<double>(rows);
    labelFor(state, which);
}

/// Statements 0 to 2 (the member searches and the class share) with bound
/// values, through ds.
void timeBoundQuery(benchmark::State &state, DataService &ds, int which)
{
    const BoundSql bound = which == 0 ? boundMemberSearch("")
                           : which == 1 ? boundMemberSearch(bench::kOnePercentText)
                                        : BoundSql{kClassShare, {}};
    std::size_t rows = 0;
    for (auto _ : state) {
        DataPacket p = ds.query(bound);
        rows = p.rows.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["rows"] = static_cast<double>(rows);
    labelFor(state, which);
}

void BM_DataServiceBound(benchmark::State &state)
{
    DataService ds(benchDb());
    timeBoundQuery(state, ds, static_cast<int>(state.range(0)));
}

void BM_DataServiceQuery(benchmark::State &state)
{
    DataService ds(benchDb());
    timeQuery(state, ds, static_cast<int>(state.range(0)));
}

using Cell = std::variant<std::monostate, long long, double, std::string>;

/// Every row of st, each value as its own type.
std::vector<std::vector<Cell>> readRows(sqlite3_stmt *st)
{
    const int n = sqlite3_column_count(st);
    std::vector<std::vector<Cell>> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Cell> row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: row.emplace_back(static_cast<long long>(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT:
                row.emplace_back(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                             static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
                break;
            default: row.emplace_back(); break;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

void BM_PlainSqlite(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(benchDb().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    JetSql::registerFunctions(db);
    const std::string sql = JetSql::translateUncached(statement(which));
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::vector<std::vector<Cell>> out = readRows(st);
        sqlite3_finalize(st);
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
    labelFor(state, which);
}

void BM_PostgresQuery(benchmark::State &state)
{
    const char *conninfo = std::getenv("TALLYON_BENCH_PG");
    if (!conninfo || !*conninfo) {
        state.SkipWithError("TALLYON_BENCH_PG is not set");
        return;
    }
    {
        PgConnection probe(conninfo, false);
        if (probe.connected()
            && valueToInt(probe.exec("SELECT count(*) FROM pg_class WHERE relname = 'tallyon_schema'").value(0, 0)) == 0)
            pgcopy::copyToPostgres(benchDb(), conninfo);
    }
    DataService ds(PostgresConnInfo{conninfo});
    if (!ds.isOpen()) {
        state.SkipWithError(ds.openError().c_str());
        return;
    }
    timeQuery(state, ds, static_cast<int>(state.range(0)));
}

/// The server side of BM_DataServiceBound (TALLYON_BENCH_PG as above).
void BM_PostgresBound(benchmark::State &state)
{
    const char *conninfo = std::getenv("TALLYON_BENCH_PG");
    if (!conninfo || !*conninfo) {
        state.SkipWithError("TALLYON_BENCH_PG is not set");
        return;
    }
    DataService ds(PostgresConnInfo{conninfo});
    if (!ds.isOpen()) {
        state.SkipWithError(ds.openError().c_str());
        return;
    }
    timeBoundQuery(state, ds, static_cast<int>(state.range(0)));
}

/// Plan shapes for the list of one period, as SQLite statements with the
/// bounds written in: keys first from the date index (what the translator
/// wrote before the month index), the same rows through the month index
/// (what it writes now; the schema's wxconsumer_month, which a file gains
/// when the program opens it; skipped without it), and the walk in key
/// order with the range as a filter; beside the member search.
constexpr int kShapes = 7;

std::string periodShape(int which)
{
    const JetDateTime today = localNow();
    const std::string m0 = "'" + formatDate(*periodStart("m", today, 0)) + "'";
    const std::string m1 = "'" + formatDate(*periodStart("m", today, 1)) + "'";
    const std::string d1 = "'" + formatDate(*periodStart("d", today, 1)) + "'";
    const std::string month = "substr(ywd_date,1,7) = " + m0.substr(0, 8) + "'";
    const std::string inMonth = "ywd_date >= " + m0 + " AND ywd_date < " + m1;
    const std::string toToday = "ywd_date >= " + m0 + " AND ywd_date < " + d1;
    auto keysFirst = [](const std::string &where) {
        return "SELECT * FROM wxconsumer WHERE row_id IN (SELECT row_id FROM wxconsumer WHERE " + where
            + " ORDER BY row_id LIMIT 500) ORDER BY row_id";
    };
    auto plain = [](const std::string &where) {
        return "SELECT * FROM wxconsumer WHERE " + where + " ORDER BY row_id LIMIT 500";
    };
    switch (which) {
    case 0: return "SELECT * FROM wxVIPcard WHERE wxid<>'0000' ORDER BY row_id LIMIT 500";
    case 1: return keysFirst(inMonth);
    case 2: return plain(month + " AND " + inMonth);
    case 3: return keysFirst(toToday);
    case 4: return plain(month + " AND " + toToday);
    case 5: return "SELECT * FROM wxconsumer NOT INDEXED WHERE " + inMonth + " ORDER BY row_id LIMIT 500";
    default: return "SELECT * FROM wxconsumer NOT INDEXED WHERE " + toToday + " ORDER BY row_id LIMIT 500";
    }
}

void BM_PeriodShapes(benchmark::State &state)
{
    static const char *names[] = {"member search, empty text", "month, keys first from the date index",
                                  "month, month index", "1st to today, keys first", "1st to today, month index",
                                  "month, walk by key", "1st to today, walk by key"};
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(names[which]);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(benchDb().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string sql = periodShape(which);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'wxconsumer_month'", -1, &st, nullptr)
            != SQLITE_OK
        || ((which == 2 || which == 4) && sqlite3_step(st) != SQLITE_ROW)) {
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.SkipWithError("no index wxconsumer_month");
        return;
    }
    sqlite3_finalize(st);
    std::size_t rows = 0;
    long long checksum = 0;
    for (auto _ : state) {
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::vector<std::vector<Cell>> out = readRows(st);
        checksum = 0;
        for (const std::vector<Cell> &row : out)
            checksum += std::get<long long>(row[0]);
        sqlite3_finalize(st);
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
    // The same rows: equal sums of the keys for the shapes of one period.
    state.counters["key sum"] = static_cast<double>(checksum);
}

BENCHMARK(BM_DataServiceQuery)->DenseRange(0, kStatements - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeriodShapes)->DenseRange(0, kShapes - 1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PostgresQuery)->DenseRange(0, kStatements - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSqlite)->DenseRange(0, kStatements - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataServiceBound)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostgresBound)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
