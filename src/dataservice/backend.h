// Backend: the one seam between the data service and a database engine.
// A data service instance talks to its database only through a Backend (an
// SQLite file or a PostgreSQL server); the rest of the data layer asks a
// backend what it can do (BackendCapabilities), never which engine it is.
#pragma once

#include "dataerror.h"
#include "dataservice.h"
#include "jetsql.h"
#include "value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyon {

/// Where the engines differ in what they offer, as features.
struct BackendCapabilities {
    /// The SQL a Jet text is translated to.
    SqlDialect dialect = SqlDialect::SQLite;
    /// The data live in a file this program may copy and replace (backup,
    /// restore); false on a server, whose own tools do that.
    bool databaseFile = false;
    /// The schema installs the ledger's operations as functions that do a
    /// recharge, a bill or a reversal in one call (and one round trip).
    bool ledgerFunctions = false;
};

/// One prepared statement of a backend: its bound values, and its rows
/// once it runs. Made by a Backend, used through a Statement.
class Cursor {
public:
    virtual ~Cursor() = default;
    /// Binds the value of parameter index (from 1).
    virtual void bind(int index, const Value &v) = 0;
    /// Steps once; true when a row is available. Throws DataError.
    virtual bool step() = 0;
    /// Steps to the end; the rows changed when it writes, else 0.
    virtual int run() = 0;
    /// A column of the row step() stands on.
    virtual Value column(int i) const = 0;
    /// Reads every row into a packet with column definitions (see settlePacket).
    virtual DataPacket readAll() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual const BackendCapabilities &capabilities() const = 0;
    virtual bool isOpen() const = 0;
    /// The engine's message of a failed opening, empty when open.
    virtual const std::string &openError() const = 0;
    /// The failed opening as the error to raise.
    virtual DataError openFailure() const = 0;

    /// A fixed text with ? parameters written in the Jet that reads the same
    /// on every engine, prepared on first use and kept until the instance
    /// goes away. Throws DataError.
    virtual std::unique_ptr<Cursor> prepared(std::string_view sql) = 0;
    /// A Jet text (values as ? parameters) translated and prepared for one use.
    virtual std::unique_ptr<Cursor> statement(std::string_view jet) = 0;
    /// A Jet text with ? placeholders and its values bound, translated and
    /// prepared once per text; likePatterns[i] tells whether value i is the
    /// pattern of a LIKE (which keeps Jet's meaning: % and _ are wildcards,
    /// a backslash is an ordinary character). The counts match.
    virtual std::unique_ptr<Cursor> bound(const std::string &jet, const std::vector<bool> &likePatterns,
                                          const std::vector<Value> &values) = 0;
    /// A text in the engine's own SQL, names written by quoteName() and
    /// parameters by parameter(), for one use.
    virtual std::unique_ptr<Cursor> native(const std::string &sql) = 0;
    /// A table or column name as the engine's SQL spells the schema's name.
    virtual std::string quoteName(std::string_view name) const = 0;
    /// The mark of parameter n (from 1) in the engine's SQL.
    virtual std::string parameter(int n) const = 0;

    /// Starts a write transaction: the write lock is taken before anything
    /// is read, so what the work reads cannot change before it writes.
    virtual void begin() = 0;
    virtual void commit() = 0;
    /// Ends an open transaction, ignoring errors (one that failed may have
    /// ended already).
    virtual void rollback() noexcept = 0;
    /// Inside a transaction (also one that failed and awaits its rollback).
    virtual bool inTransaction() const = 0;
    /// Marks, releases or returns to a savepoint of the open transaction.
    virtual void savepoint(std::string_view name) = 0;
    virtual void releaseSavepoint(std::string_view name) = 0;
    virtual void rollbackToSavepoint(std::string_view name) = 0;

    /// The key the connection assigned to its last insert.
    virtual long long lastInsertKey() = 0;
    /// How long a writer waits for another connection's lock before it
    /// fails with the engine's busy error.
    virtual void setBusyTimeout(int milliseconds) = 0;
};

/// Opens an SQLite database file (read/write, never created); the clock is
/// read by the file's date functions and must outlive the backend. A
/// failure is kept (see Backend::openError), not thrown.
std::unique_ptr<Backend> openSqliteBackend(const std::string &path, const Clock *clock);
/// Connects to a member database on a PostgreSQL server; the clock is given
/// to the session before each Jet statement. A failure is kept, not thrown;
/// every later use tries to connect again.
std::unique_ptr<Backend> connectPostgresBackend(const std::string &conninfo, const Clock *clock);

/// Finishes a packet read by any backend. typedColumns[i] tells whether
/// column i's type is known (declared, or given by the engine); an unknown
/// one takes it from its values. A text column without a declared width is
/// as wide as its longest value, at least 255 (declared[i] false); every
/// cell is converted to its column's type.
void settlePacket(DataPacket &packet, const std::vector<bool> &declared, const std::vector<bool> &typedColumns);

} // namespace tallyon
