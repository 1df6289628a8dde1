// Statement: a prepared SQLite statement made from Jet text, finalized on
// scope exit, with errors turned into DataError; or the same for a statement
// on a PostgreSQL connection.
#pragma once

#include "datapacket.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tallyon {

class PgConnection;
class PgResult;

class Statement {
public:
    /// Translates jet and prepares it. Throws DataError (translation or
    /// engine message). Text after the first statement other than blanks and
    /// ';' is refused.
    Statement(sqlite3 *db, std::string_view jet);
    /// Prepares SQLite text as it is (for the data service's own statements
    /// with bound parameters).
    static Statement raw(sqlite3 *db, std::string_view sql);
    /// Wraps a statement owned elsewhere (a connection's statement cache):
    /// on scope exit it is reset and its bindings cleared, not finalized.
    static Statement borrowed(sqlite3 *db, sqlite3_stmt *stmt);
    /// A statement on a PostgreSQL connection made from Jet text (or from
    /// SQL with ? parameters, which the translation numbers). It runs at
    /// the first step() or run(), with the values bound until then; with
    /// prepare set, the connection prepares the text once and reuses it.
    /// Throws DataError for an untranslatable text.
    static Statement postgres(PgConnection &pg, std::string_view jet, bool prepare = false);
    /// The same for PostgreSQL text as it is ($1, $2, ... parameters).
    static Statement postgresSql(PgConnection &pg, std::string sql, bool prepare = false);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const Value &v);
    /// Steps once; true when a row is available. Throws on error.
    bool step();
    /// Steps to the end; the rows changed when it writes, else 0.
    int run();
    /// The SQLite statement; null on PostgreSQL.
    sqlite3_stmt *handle() const { return m_stmt; }
    Value column(int i) const;

    /// Reads all rows into a packet with column definitions.
    DataPacket readAll();

private:
    Statement(sqlite3 *db, sqlite3_stmt *stmt, bool owned = true);
    [[noreturn]] void fail() const;
    void runOnServer();
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_owned = true;
    // The PostgreSQL side: the translated text, the bound values, and the
    // result once it has run (m_row is the row step() stands on).
    PgConnection *m_pg = nullptr;
    std::string m_pgSql;
    bool m_pgPrepare = false;
    std::vector<Value> m_params;
    std::unique_ptr<PgResult> m_result;
    int m_row = -1;
};

/// Runs a statement that returns nothing (BEGIN, COMMIT, ...). Throws DataError.
void execRaw(sqlite3 *db, const char *sql);

} // namespace tallyon
