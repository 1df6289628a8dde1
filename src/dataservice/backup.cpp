// Backup and restore through SQLite's online backup API; the operator check
// and the log entry of administrative acts, with bound values.
#include "backup.h"

#include "backend.h"
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyon::backup {

namespace {

// How long a copy waits, in total, for a lock another connection holds.
constexpr int kBusyRetries = 200;
constexpr int kBusySleepMs = 25;

constexpr std::string_view kOperatorSql = "SELECT COUNT(*) FROM WXuser WHERE wxid = ? AND invalid = 0";
constexpr std::string_view kLogSql = "INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES(?, ?, ' ')";

/// A connection of our own, closed on scope exit.
struct Connection {
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    /// Closes now, reporting whether everything was released.
    bool close()
    {
        const int rc = sqlite3_close(db);
        if (rc == SQLITE_OK)
            db = nullptr;
        return rc == SQLITE_OK;
    }
};

/// A temporary file that is removed unless it was kept (renamed).
struct TempFile {
    std::string path;
    bool kept = false;
    ~TempFile()
    {
        if (!path.empty() && !kept) {
            std::error_code ec;
            fs::remove(path, ec);
            for (const char *suffix : {"-journal", "-wal", "-shm"})
                fs::remove(path + suffix, ec);
        }
    }
};

Result failure(Outcome outcome, std::string message, std::string path = {})
{
    return Result{outcome, std::move(message), std::move(path)};
}

std::string engineMessage(sqlite3 *db)
{
    return db ? sqlite3_errmsg(db) : "out of memory";
}

fs::path folderOf(const std::string &file)
{
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

/// Runs a statement whose first column of the first row is the answer.
bool firstText(sqlite3 *db, const char *sql, std::string &text, int &rc)
{
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return false;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char *t = sqlite3_column_text(st, 0);
        text = t ? reinterpret_cast<const char *>(t) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        text.clear();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

/// "ok", or the first complaint of PRAGMA integrity_check.
bool integrityOk(sqlite3 *db, std::string &complaint, int &rc)
{
    if (!firstText(db, "PRAGMA integrity_check", complaint, rc))
        return false;
    return complaint == "ok";
}

/// Copies every page of from into to in one step (one read transaction on
/// the source, so one committed state), waiting while another connection
/// holds a lock. Returns the engine's result; the message is to's.
int copyPages(sqlite3 *to, sqlite3 *from)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        return sqlite3_errcode(to);
    int rc = SQLITE_OK;
    for (int tries = 0;; ++tries) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries >= kBusyRetries)
            break;
        sqlite3_sleep(kBusySleepMs);
    }
    const int finish = sqlite3_backup_finish(b);
    return rc == SQLITE_DONE ? finish : rc;
}

bool syncPath(const std::string &path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Outcome folderFailure(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return Outcome::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return Outcome::NotWritable;
    default:
        return Outcome::Failed;
    }
}

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

std::string uniqueSafetyPath(const fs::path &folder, const JetDateTime &moment)
{
    const std::string name = backupFileName(moment);
    fs::path candidate = folder / name;
    const std::string stem = name.substr(0, name.size() - 3);
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n)
        candidate = folder / (stem + "_" + std::to_string(n) + ".db");
    return candidate.string();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const std::vector<std::string_view> &requiredTables()
{
    static const std::vector<std::string_view> tables = {
        "wxVIPcard", "wxconsumer", "wxrecharge", "wxNotes",    "wxVIPclass",
        "WXuser",    "WXaccesscode", "WXloginlog", "dbSysvalue", "DBgrid",
    };
    return tables;
}

std::string backupFileName(const JetDateTime &m)
{
    char text[64];
    std::snprintf(text, sizeof text, "allDATA_%04d%02d%02d_%02d%02d%02d.db", m.year, m.month, m.day, m.hour, m.minute,
                  m.second);
    return text;
}

Result backupDatabase(DataService &service, const std::string &target)
{
    if (!service.isOpen())
        return failure(Outcome::Failed, service.openError());
    if (!DataServiceInternals::capabilities(service).databaseFile)
        return failure(Outcome::Failed, DataService::kFileOnlyMessage);
    if (target.empty())
        return failure(Outcome::Failed, "No backup file was named.");
    const fs::path folder = folderOf(target);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return failure(Outcome::FolderMissing, "The folder " + folder.string() + " does not exist.");
    // Renaming over the live file would leave every open connection on a
    // file that no longer has the database's name.
    if (sameFile(target, service.path()))
        return failure(Outcome::Failed, "The backup cannot replace the database it copies.");

    TempFile temp;
    {
        std::string pattern = target + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            const int err = errno;
            return failure(folderFailure(err), "Cannot write in " + folder.string() + ": " + std::strerror(err) + ".");
        }
        ::close(fd);
        temp.path = pattern;
    }

    Connection copy;
    if (sqlite3_open_v2(temp.path.c_str(), &copy.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(copy.db));
    sqlite3 *live = fileConnection(service);
    if (copyPages(copy.db, live) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(copy.db));
    // The copy carries the live file's WAL mark, which this connection,
    // opened on an empty file, does not know of: opened again it is a WAL
    // database, and switching that to a rollback journal makes the backup
    // stand alone.
    if (!copy.close())
        return failure(Outcome::Failed, engineMessage(copy.db));
    if (sqlite3_open_v2(temp.path.c_str(), &copy.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(copy.db));
    std::string mode;
    int rc = SQLITE_OK;
    // The mark is read with the first page; only then can the mode change.
    if (!firstText(copy.db, "SELECT COUNT(*) FROM sqlite_master", mode, rc)
        || !firstText(copy.db, "PRAGMA journal_mode=DELETE", mode, rc))
        return failure(Outcome::Failed, engineMessage(copy.db));
    std::string complaint;
    if (!integrityOk(copy.db, complaint, rc))
        return failure(Outcome::Failed,
                       rc != SQLITE_OK ? engineMessage(copy.db) : "The copy fails the integrity check: " + complaint);
    if (!copy.close())
        return failure(Outcome::Failed, engineMessage(copy.db));

    if (!syncPath(temp.path, O_RDONLY))
        return failure(Outcome::Failed, "Cannot flush " + temp.path + ": " + std::strerror(errno) + ".");
    if (std::rename(temp.path.c_str(), target.c_str()) != 0) {
        const int err = errno;
        return failure(Outcome::Failed, "Cannot rename the copy to " + target + ": " + std::strerror(err) + ".");
    }
    temp.kept = true;
    // The rename itself is durable only once the folder is flushed.
    syncPath(folder.string(), O_RDONLY | O_DIRECTORY);
    return Result{Outcome::Done, {}, target};
}

Result checkBackupFile(const std::string &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return failure(Outcome::NotFound, "The file " + path + " does not exist.");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure(Outcome::NotFound, "The file " + path + " cannot be read.");
    char header[16] = {};
    in.read(header, sizeof header);
    if (in.gcount() < static_cast<std::streamsize>(sizeof header)
        || std::memcmp(header, "SQLite format 3", sizeof header) != 0)
        return failure(Outcome::NotADatabase, "The file " + path + " is not a database.");
    const auto size = fs::file_size(path, ec);

    Connection db;
    if (sqlite3_open_v2(path.c_str(), &db.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(db.db));
    auto engineFailure = [&](int rc) {
        const int primary = rc & 0xff;
        const Outcome o = primary == SQLITE_NOTADB ? Outcome::NotADatabase
                          : primary == SQLITE_CORRUPT ? Outcome::Damaged
                                                      : Outcome::Failed;
        return failure(o, engineMessage(db.db));
    };
    std::string text;
    int rc = SQLITE_OK;
    if (!firstText(db.db, "PRAGMA page_size", text, rc))
        return engineFailure(rc);
    const unsigned long long pageSize = std::stoull(text.empty() ? "0" : text);
    if (!firstText(db.db, "PRAGMA page_count", text, rc))
        return engineFailure(rc);
    const unsigned long long pageCount = std::stoull(text.empty() ? "0" : text);
    // The header names the page count; a copy cut short has fewer bytes.
    if (!ec && size < pageSize * pageCount)
        return failure(Outcome::Damaged, "The file " + path + " is shorter than its header says (cut short).");
    std::string complaint;
    if (!integrityOk(db.db, complaint, rc))
        return rc != SQLITE_OK ? engineFailure(rc)
                               : failure(Outcome::Damaged, "The file fails the integrity check: " + complaint);

    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK)
        return engineFailure(sqlite3_errcode(db.db));
    std::vector<std::string> present;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        present.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return engineFailure(rc);
    for (std::string_view table : requiredTables()) {
        const bool found = std::any_of(present.begin(), present.end(),
                                       [&](const std::string &p) { return equalsIgnoringCase(p, table); });
        if (!found)
            return failure(Outcome::ForeignDatabase,
                           "The file is not a backup of this program: it has no table " + std::string(table) + ".");
    }
    return Result{Outcome::Done, {}, path};
}

std::string safetyFolderOf(const DataService &service)
{
    return (folderOf(service.path()) / "backup").string();
}

Result restoreDatabase(DataService &service, const std::string &source, const std::string &safetyFolder)
{
    if (!service.isOpen())
        return failure(Outcome::Failed, service.openError());
    // Refused before anything is made (the safety folder lies beside a file).
    if (!DataServiceInternals::capabilities(service).databaseFile)
        return failure(Outcome::Failed, DataService::kFileOnlyMessage);
    Result check = checkBackupFile(source);
    if (!check.ok())
        return check;
    if (sameFile(source, service.path()))
        return failure(Outcome::Failed, "The file to restore is the database itself.");

    std::error_code ec;
    fs::create_directories(safetyFolder, ec);
    const std::string safetyPath = uniqueSafetyPath(safetyFolder, service.now());
    const Result safety = backupDatabase(service, safetyPath);
    if (!safety.ok())
        return failure(Outcome::SafetyCopyFailed, "The current data could not be saved first: " + safety.message);

    Connection from;
    if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(from.db), safetyPath);
    sqlite3 *live = fileConnection(service);
    if (!sqlite3_get_autocommit(live))
        return failure(Outcome::Failed, "A transaction of this connection is still open.", safetyPath);
    // The copy runs as one write transaction on the live file: it either
    // replaces every page or, on failure, none.
    if (copyPages(live, from.db) != SQLITE_OK)
        return failure(Outcome::Failed, engineMessage(live), safetyPath);
    return Result{Outcome::Done, {}, safetyPath};
}

bool isActiveOperator(DataService &service, std::string_view wxid)
{
    if (wxid.empty())
        return false;
    // Through the instance's own statements: the check also guards purges
    // on a database server, where there is no file.
    Statement st = DataServiceInternals::prepared(service, kOperatorSql);
    st.bind(1, Value{std::string(wxid)});
    return st.step() && valueToInt(st.column(0)) > 0;
}

std::string backupLogText(const std::string &path)
{
    return "备份数据库 " + path;
}

std::string restoreLogText(const std::string &path)
{
    return "恢复数据库 " + path;
}

void writeLogEntry(DataService &service, std::string_view eventmsg, std::string_view wxid)
{
    Statement st = DataServiceInternals::prepared(service, kLogSql);
    st.bind(1, Value{std::string(eventmsg)});
    st.bind(2, Value{std::string(wxid)});
    st.run();
}

} // namespace tallyon::backup
