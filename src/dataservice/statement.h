// Statement: a prepared SQLite statement made from Jet text, finalized on
// scope exit, with errors turned into DataError.
#pragma once

#include "datapacket.h"

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tallyon {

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
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const Value &v);
    /// Steps once; true when a row is available. Throws on error.
    bool step();
    /// Steps to the end; the rows changed when it writes, else 0.
    int run();
    sqlite3_stmt *handle() const { return m_stmt; }
    Value column(int i) const;

    /// Reads all rows into a packet with column definitions.
    DataPacket readAll();

private:
    Statement(sqlite3 *db, sqlite3_stmt *stmt, bool owned = true) : m_db(db), m_stmt(stmt), m_owned(owned) {}
    [[noreturn]] void fail() const;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_owned = true;
};

/// Runs a statement that returns nothing (BEGIN, COMMIT, ...). Throws DataError.
void execRaw(sqlite3 *db, const char *sql);

/// Quotes a text as a single-quoted SQL literal with inner quotes doubled.
std::string quoteText(std::string_view text);

} // namespace tallyon
