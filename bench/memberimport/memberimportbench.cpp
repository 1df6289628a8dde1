// tallyon-memberimport-bench [MEMBERS]
//
// Importing a member sheet of MEMBERS rows (100,000 unless given): the
// sheet is written first by openpyxl (writesheet.py of the tests, not
// timed), then read, judged and imported into a database made from the
// shipped schema, each step timed. Prints the times and the peak memory of
// the process (getrusage), and checks that every member arrived with a
// balance equal to its recharge. Exit status 1 when the check fails.
#include "benchfiles.h"
#include "dataservice.h"
#include "memberimport.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sqlite3.h>
#include <sys/resource.h>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tallyon;
    const int members = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(QStringLiteral("members.xlsx"));
    const std::string write = std::string(TALLYON_PYTHON) + " " + TALLYON_SHEET_WRITER + " xlsx '"
                              + sheetPath.toStdString() + "' " + std::to_string(members);
    std::printf("writing %d members with openpyxl...\n", members);
    if (std::system(write.c_str()) != 0)
        return 1;

    const std::string dbPath = dir.filePath(QStringLiteral("allDATA.db")).toStdString();
    {
        sqlite3 *db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        bench::exec(db, bench::readFile(TALLYON_SCHEMA_SQL));
        bench::exec(db, bench::readFile(TALLYON_SEED_SQL));
        sqlite3_close(db);
    }
    DataService service(dbPath);
    const long before = peakKb();

    auto t0 = std::chrono::steady_clock::now();
    const memberimport::Sheet sheet = memberimport::readSheet(sheetPath);
    const double read = seconds(t0);
    const long afterRead = peakKb();
    t0 = std::chrono::steady_clock::now();
    const memberimport::Plan plan = memberimport::judge(service, sheet);
    const double judged = seconds(t0);
    const long afterJudge = peakKb();
    t0 = std::chrono::steady_clock::now();
    const memberimport::ImportResult r = memberimport::importRows(service, sheet, {}, sheetPath);
    const double imported = seconds(t0);

    std::printf("read %.2f s, judged %.2f s, imported %.2f s, total %.2f s\n", read, judged, imported,
                read + judged + imported);
    std::printf("peak memory %.1f MB (%.1f MB before reading, %.1f MB after reading, %.1f MB after judging)\n",
                peakKb() / 1024.0, before / 1024.0, afterRead / 1024.0, afterJudge / 1024.0);
    // Every card's balance is its one opening recharge.
    int wrong = -1;
    {
        sqlite3 *db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT COUNT(*) FROM wxVIPcard c WHERE c.balances <> IFNULL((SELECT SUM(amount) FROM"
                           " wxrecharge r WHERE r.card_id = c.row_id), 0)",
                           -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            wrong = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    const bool ok = r.added == members && plan.count(memberimport::Verdict::New) == members && wrong == 0;
    std::printf("%d added (%s)\n", r.added, ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
