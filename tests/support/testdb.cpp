// Scratch databases for tests.
#include "testdb.h"

#include "dataerror.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tallyon::test {
namespace fs = std::filesystem;

namespace {
// Throws rather than returning an empty string, so a missing schema or seed file stops
// buildDatabase instead of running an empty script.
std::string readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DataError(std::string("cannot read ") + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

void buildDatabase(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw DataError(sqlite3_errmsg(db));
    // Schema first, then seed, in one sqlite3_exec run, so the seed rows go into tables that
    // already exist.
    const std::string sql = readFile(TALLYON_SCHEMA_SQL) + readFile(TALLYON_SEED_SQL);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free, and the connection is closed before any throw, so
    // no handle is left open on failure.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw DataError(msg);
}

TestDb::TestDb(bool inDefFolder) : m_def(inDefFolder)
{
    std::string tmpl = (fs::temp_directory_path() / "tallyon-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw DataError("cannot create a temporary folder");
    m_dir = tmpl;
    // def must exist before buildDatabase, since dbPath points into it when m_def is set.
    if (m_def)
        fs::create_directory(fs::path(m_dir) / "def");
    buildDatabase(dbPath());
}

TestDb::~TestDb()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_dir, ec);
}

std::string TestDb::dbPath() const
{
    return (fs::path(m_dir) / (m_def ? "def/allDATA.db" : "allDATA.db")).string();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tallyon::test
