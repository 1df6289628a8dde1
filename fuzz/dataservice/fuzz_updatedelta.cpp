// Fuzz target: arbitrary change sets applied to the tables of a scratch
// database. The first byte picks the table, the rest is the packet.
// UpdateDelta may refuse a change set (DataError) or report failed records;
// either way the table must be exactly as it was: all or nothing.
#include "dataerror.h"
#include "datapacket.h"
#include "dataservice.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char *const kTables[] = {"wxVIPcard", "wxconsumer", "DBgrid", "dbSysvalue", "nosuchtable"};
constexpr std::size_t kTableCount = sizeof kTables / sizeof kTables[0];
// Accepted inserts pile up over a long run; past this the table is emptied.
constexpr std::size_t kMaxRows = 2000;

fs::path g_dir;

void removeScratch()
{
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

tallyon::DataService &service()
{
    static const std::unique_ptr<tallyon::DataService> instance = [] {
        std::string tmpl = (fs::temp_directory_path() / "tallyon-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        g_dir = tmpl;
        std::atexit(removeScratch);
        const std::string path = (g_dir / "allDATA.db").string();
        std::ifstream in(TALLYON_SCHEMA_SQL);
        std::stringstream schema;
        schema << in.rdbuf();
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK
            || sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(db);
        auto svc = std::make_unique<tallyon::DataService>(path);
        if (!svc->isOpen())
            std::abort();
        return svc;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string table = kTables[data[0] % kTableCount];
    tallyon::DataPacket delta;
    try {
        delta = tallyon::decodePacket(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    } catch (const tallyon::DataError &) {
        return 0;
    }

    tallyon::DataService &svc = service();
    const bool exists = table != "nosuchtable";
    const tallyon::DataPacket before = exists ? svc.query("SELECT * FROM " + table) : tallyon::DataPacket{};
    bool stored = false;
    try {
        stored = svc.UpdateDelta(table, delta) == 0;
    } catch (const tallyon::DataError &) {
    }
    if (!exists)
        return 0;
    const tallyon::DataPacket after = svc.query("SELECT * FROM " + table);
    if (!stored && !(after == before))
        __builtin_trap();
    if (after.rows.size() > kMaxRows)
        svc.execute("DELETE FROM " + table);
    return 0;
}
