// PgConnection: one libpq connection of a data service instance on a
// PostgreSQL server, with its session set up for the translated statements,
// a cache of prepared statements, reconnection after a lost server and the
// column kinds of the member database's tables.
#pragma once

#include "dataerror.h"
#include "datapacket.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tallyon {

/// Owns one result of the server; the columns' values converted to Values.
class PgResult {
public:
    explicit PgResult(pg_result *result) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    /// The rows the command changed (0 for a query).
    int changed() const;
    /// The cell as a Value by the column's type: integers, floating values
    /// and booleans as such, dates and texts as text, null as null.
    Value value(int row, int column) const;
    pg_result *handle() const { return m_result; }

private:
    pg_result *m_result;
};

class PgConnection {
public:
    /// Connects with a libpq connection string. A failure is kept, not
    /// thrown (see error()); the next use tries again. With requireSchema
    /// the database must be a member database of this program's schema
    /// version (off only for filling an empty database).
    /// connectTimeoutSeconds bounds each attempt (libpq's connect_timeout;
    /// the connection string may set its own): a server that takes the
    /// socket and never answers is given up after it.
    explicit PgConnection(std::string conninfo, bool requireSchema = true, int connectTimeoutSeconds = kConnectTimeout);
    /// Seconds a connection attempt waits for the server by default.
    static constexpr int kConnectTimeout = 10;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    /// True while the connection is up and checked.
    bool connected() const;
    /// The message of the last failed connection attempt, empty when up.
    const std::string &error() const { return m_error; }
    /// The last failed connection attempt as the error a later operation
    /// raises: error() with its kind (and the password file's path).
    DataError failure() const { return DataError(m_error, m_errorKind, m_errorSubject); }

    /// Runs sql with its parameters ($1, $2, ... bound as text, types taken
    /// from their place in the statement). When prepare is set the text is
    /// prepared once per connection and reused. Throws DataError with the
    /// server's message; when the server cannot be reached, with a message
    /// that says so (the next call connects again).
    PgResult exec(std::string_view sql, const std::vector<Value> &params = {}, bool prepare = false);

    /// Runs a text of several statements without parameters (a schema).
    /// Throws DataError.
    void execScript(const std::string &sql);
    /// Starts a COPY ... FROM STDIN; putCopyData() sends rows in the
    /// server's text form, finishCopy() ends it. All throw DataError.
    void beginCopy(const std::string &sql);
    void putCopyData(const std::string &data);
    void finishCopy();

    /// Inside a transaction (also one that failed and awaits its rollback).
    bool inTransaction() const;
    /// Ends an open transaction with ROLLBACK, ignoring errors (the server
    /// rolls back by itself when the connection is gone).
    void rollbackQuietly();

    /// The packet definition of a result column that comes straight from a
    /// table of the member database (its declared kind and its name as the
    /// schema spells it); false for any other column.
    bool tableColumn(unsigned tableOid, int column, FieldDef &def) const;

    /// Fills a packet's column definitions and rows from a query's result.
    DataPacket packet(const PgResult &result) const;

private:
    /// The live connection; connects again when it was lost or never made.
    /// Throws DataError when the server cannot be reached.
    pg_conn *live();
    bool connect();
    [[noreturn]] void fail(const char *message, const pg_result *result);

    std::string m_conninfo;
    bool m_requireSchema;
    pg_conn *m_conn = nullptr;
    int m_connectTimeout;
    std::string m_error;
    DataErrorKind m_errorKind = DataErrorKind::Other;
    std::string m_errorSubject;
    std::map<std::string, std::string, std::less<>> m_prepared; ///< text -> statement name
    std::map<std::pair<unsigned, int>, FieldDef> m_columns;     ///< (table oid, attnum) -> definition
};

/// Checks a connection string before it is used: it must parse, and it must
/// not carry a password (a password belongs in ~/.pgpass or in a file named
/// by passfile= that only its owner can read). The password file libpq
/// would read (passfile=, else $PGPASSFILE, else ~/.pgpass) must not be
/// readable by group or others: libpq would skip it with a warning on a
/// console nobody sees, and the login would fail for want of a password.
/// Returns an empty text when it is fine, else the message to show.
std::string checkConnInfo(const std::string &conninfo);
/// The same check as the error to raise (BadSetting or PasswordFileOpen,
/// with the file as subject); nullopt when the string is fine.
std::optional<DataError> connInfoProblem(const std::string &conninfo);

/// The password file libpq reads when the connection string names none:
/// $PGPASSFILE, else ~/.pgpass.
std::string defaultPasswordFile();

/// The parts of a connection string the operator knows: host (or hostaddr;
/// empty for libpq's default socket), port, database and role, with
/// libpq's defaults for the two last (the role is this user's login name,
/// the database the role's name). Unreadable text gives empty parts.
struct ConnInfoParts {
    std::string host;
    std::string port;
    std::string dbname;
    std::string user;
};
ConnInfoParts connInfoParts(const std::string &conninfo);

/// The application name every connection gives the server (seen in
/// pg_stat_activity): "tallyon " and this PC's host name.
std::string connectionApplicationName();

} // namespace tallyon
