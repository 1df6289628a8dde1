// The catalog tree with 5,000 entries (5 groups of 999 items): reading it,
// and a save after the last group moved first, which gives every entry a
// new code (5,000 changed rows in one change set). The operator waits for
// both, so each should stay well under a second.
#include "benchfiles.h"
#include "catalogeditor.h"
#include "dataservice.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using tallyon::bench::readFile;

using namespace tallyon;

/// A program folder with allDATA.db holding the 5,000 entries.
std::string makeFolder()
{
    const auto dir = std::filesystem::temp_directory_path() / "tallyon-bench-catalog";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    sqlite3 *db = nullptr;
    sqlite3_open((dir / "allDATA.db").string().c_str(), &db);
    std::string sql = readFile(TALLYON_SCHEMA_SQL) + readFile(TALLYON_SEED_SQL) + "BEGIN;DELETE FROM wxNotes;";
    char code[16];
    for (int g = 1; g <= 5; ++g) {
        std::snprintf(code, sizeof code, "%03X", g);
        sql += std::string("INSERT INTO wxNotes(class_no,class_name,class_flag) VALUES('") + code + "','组','1');";
        for (int i = 1; i <= 999; ++i) {
            std::snprintf(code, sizeof code, "%03X%03X", g, i);
            sql += std::string("INSERT INTO wxNotes(class_no,class_name,price,unit) VALUES('") + code
                   + "','一二三四五六七八九十一二三四五六七八九十',12.5,'件');";
        }
    }
    sql += "COMMIT;";
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        throw std::runtime_error(err ? err : "cannot build the catalog");
    sqlite3_close(db);
    return dir.string();
}

void BM_LoadCatalog(benchmark::State &state)
{
    const std::string dir = makeFolder();
    auto service = DataServiceFactory(dir).create();
    CatalogEditor editor(*service, Catalog::Items);
    for (auto _ : state) {
        editor.load();
        benchmark::DoNotOptimize(editor.tree().nodeCount());
    }
}
BENCHMARK(BM_LoadCatalog)->Unit(benchmark::kMillisecond);

void BM_SaveRenumberedCatalog(benchmark::State &state)
{
    const std::string dir = makeFolder();
    auto service = DataServiceFactory(dir).create();
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    for (auto _ : state) {
        CatalogNode &root = editor.tree().root();
        editor.move(root.child(root.childCount() - 1), root.child(0));
        const CatalogSaveResult r = editor.save();
        if (!r.saved || r.changes != 5000)
            state.SkipWithError("the save did not store 5,000 changes");
    }
}
BENCHMARK(BM_SaveRenumberedCatalog)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
