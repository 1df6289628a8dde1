// DataService: the one gateway to the member database. Screens call it
// in-process; the relay and local clients reach the same operations by name
// through the dispatch table (dispatch.h).
#pragma once

#include "boundsql.h"
#include "dataerror.h"
#include "datapacket.h"
#include "jetdate.h"
#include "noticekind.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tallyon {

class Backend;
class DataServiceInternals;

/// Where a data service instance on a PostgreSQL server connects: a libpq
/// connection string (without a password; see checkConnInfo()).
struct PostgresConnInfo {
    std::string conninfo;
};

/// Gives "now" to the Jet date functions (Now(), date()) and to the ledger;
/// empty means the local clock.
using Clock = std::function<JetDateTime()>;

/// Receives scan notices with the WeChat identifier (or, for a link error,
/// an error line). The shell turns them into its notice event.
using NoticeSink = std::function<void(NoticeKind kind, const std::string &text)>;

/// One data service instance with its own database connection.
///
/// Every operation except insertrow throws DataError with the engine's
/// message on failure and leaves the instance usable. When the database
/// could not be opened the instance still exists and every operation fails
/// with the message of the failed opening.
class DataService {
public:
    /// Opens dbPath (read/write, never created). Failure is kept, not thrown:
    /// see openError().
    explicit DataService(std::string dbPath, NoticeSink sink = {});
    /// Connects to a member database on a PostgreSQL server. A failure is
    /// kept, not thrown (see openError()); unlike a file, a server can come
    /// back, so every later operation tries to connect again and fails with
    /// a clear message while it cannot.
    explicit DataService(PostgresConnInfo target, NoticeSink sink = {});
    ~DataService();
    DataService(const DataService &) = delete;
    DataService &operator=(const DataService &) = delete;

    bool isOpen() const;
    /// The engine's message of a failed opening, empty when open.
    const std::string &openError() const;
    /// The failed opening as the error to show (openError() with its kind).
    DataError openFailure() const;
    /// The database file, or the connection string on PostgreSQL.
    const std::string &path() const { return m_path; }
    /// The refusal of an operation on the database file (backup, restore)
    /// when the data live on a server.
    static constexpr const char *kFileOnlyMessage =
        "This operation works on the SQLite database file only; on a PostgreSQL server use the server's own tools "
        "(pg_dump, pg_restore).";

    /// All rows of a Jet SELECT with their column definitions.
    DataPacket query(const std::string &sql);
    /// The percent-encoded JSON form of a query's result ("" when no rows).
    std::string getjson(const std::string &sql);
    /// The percent-encoded XML rowset form of a query's result.
    std::string getxml(const std::string &sql);
    /// Runs one statement without a transaction; the rows it changed.
    int execute(const std::string &sql);
    /// Runs an INSERT in a transaction and returns the new key. Any error is
    /// swallowed by design (rolled back, 0 returned): 0 is the only failure
    /// signal callers look at.
    int insertrow(const std::string &sql) noexcept;

    /// The same operations for a Jet text with ? placeholders and their
    /// values. The text is translated and prepared once per instance and
    /// reused. A placeholder count other than the number of values is a
    /// DataError before anything runs (insertrow returns 0). A value bound
    /// as the pattern of LIKE keeps Jet's meaning on both databases: % and _
    /// are wildcards, a backslash is an ordinary character.
    DataPacket query(const std::string &jet, const std::vector<Value> &values);
    DataPacket query(const BoundSql &statement) { return query(statement.text, statement.values); }
    int execute(const std::string &jet, const std::vector<Value> &values);
    int execute(const BoundSql &statement) { return execute(statement.text, statement.values); }
    int insertrow(const std::string &jet, const std::vector<Value> &values) noexcept;
    int insertrow(const BoundSql &statement) noexcept { return insertrow(statement.text, statement.values); }

    /// Applies a change set to a table in one transaction; returns the
    /// number of failed change records (all or nothing is stored).
    int UpdateDelta(const std::string &tablename, const DataPacket &delta);

    /// A new one-time scan code as text.
    std::string accesscode();
    /// Verifies a scan (code, or "-1"/"-2" for identify/registration notices).
    int verifycode(const std::string &code, const std::string &wxid);
    /// Confirms a pending administrator registration.
    int finishcode(const std::string &code, const std::string &wxid);

    /// The fixed greeting the relay uses to test the link.
    static std::string hellword() { return "hellwordrdm111222"; }

    const std::string &username() const { return m_username; }
    void setUsername(std::string v) { m_username = std::move(v); }
    const std::string &userID() const { return m_userID; }
    void setUserID(std::string v) { m_userID = std::move(v); }

    /// Runs work inside BEGIN IMMEDIATE ... COMMIT, so it is stored entirely
    /// or not at all: any exception from work or from the engine rolls the
    /// transaction back and is rethrown (DataError carries the engine's
    /// message; a write lock held elsewhere longer than the busy timeout
    /// fails with "database is locked"). Called inside a running transaction
    /// it joins that one. For in-process callers only: remote callers have
    /// no way to open a transaction.
    void transaction(const std::function<void()> &work);

    /// The clock of this instance's date functions; empty for the local clock.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// The current date and time by this instance's clock.
    JetDateTime now() const;

private:
    friend class DataServiceInternals;

    void notify(NoticeKind kind, const std::string &text) const;

    std::string m_path;
    NoticeSink m_sink;
    std::string m_username;
    std::string m_userID;
    // Read by the backend's date functions through a pointer, so it stays a
    // member at a fixed address for the backend's lifetime.
    Clock m_clock;
    // The database engine behind the instance (backend.h); made last, so
    // it goes first.
    std::unique_ptr<Backend> m_backend;
};

/// Makes data service instances on the program folder's database:
/// allDATA.db in the folder, else def/allDATA.db, tested at every creation;
/// or, once setPostgres() was called, on a PostgreSQL server.
class DataServiceFactory {
public:
    explicit DataServiceFactory(std::string programDir, NoticeSink sink = {});

    /// A new instance with its own connection (never null; see isOpen()).
    std::unique_ptr<DataService> create() const;
    /// The file the next instance will open.
    std::string databasePath() const;
    const std::string &programDir() const { return m_programDir; }
    void setNoticeSink(NoticeSink sink) { m_sink = std::move(sink); }
    /// The clock every instance made from now on gets (empty: local clock).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    const Clock &clock() const { return m_clock; }
    /// Every instance made from now on connects with this libpq connection
    /// string instead of opening the file; empty goes back to the file.
    void setPostgres(std::string conninfo) { m_conninfo = std::move(conninfo); }
    const std::string &postgres() const { return m_conninfo; }

private:
    std::string m_programDir;
    std::string m_conninfo;
    NoticeSink m_sink;
    Clock m_clock;
};

} // namespace tallyon
