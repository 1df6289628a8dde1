// The backend of a data service on an SQLite file: the connection, its
// caches of prepared statements, its transactions, and the reading of
// results with the column kinds the file's schema declares.
#include "sqlitebackend.h"

#include "backend.h"
#include "dataerrortext.h"
#include "dataserviceinternals.h"
#include "schema.h"
#include "sqltext.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <map>

namespace tallyon {
namespace {

// Several instances share one file; a writer waits this long for another
// instance's transaction before it reports the engine's busy message.
constexpr int kBusyTimeoutMs = 30000;

// Statements of bound texts kept prepared per instance: more than the
// screens use, so the cache restarts only when texts are made per value.
constexpr std::size_t kMaxBoundStatements = 256;

bool onlyBlanksAndSemicolons(const char *tail)
{
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    return true;
}

std::string upper(const char *s)
{
    std::string out = s ? s : "";
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

/// Field type and size from a declared column type of the schema.
bool typeFromDecl(const char *decl, FieldType &type, std::uint32_t &size)
{
    if (!decl || !*decl)
        return false;
    const std::string d = upper(decl);
    size = 0;
    auto has = [&](const char *w) { return d.find(w) != std::string::npos; };
    if (has("LONGTEXT") || has("MEMO")) {
        type = FieldType::Memo;
    } else if (has("CHAR") || has("TEXT") || has("CLOB")) {
        type = FieldType::Text;
        size = 255;
        if (const auto open = d.find('('); open != std::string::npos)
            size = static_cast<std::uint32_t>(std::strtoul(d.c_str() + open + 1, nullptr, 10));
    } else if (has("DATE") || has("TIME")) {
        type = FieldType::DateTime;
    } else if (has("YESNO") || has("BOOL") || has("BIT")) {
        type = FieldType::Boolean;
    } else if (has("INT") || has("COUNTER") || has("LONG")) {
        type = FieldType::Integer;
    } else if (has("REAL") || has("FLOA") || has("DOUB") || has("CURRENCY") || has("NUMERIC") || has("DECIMAL")) {
        type = FieldType::Float;
    } else if (has("BLOB") || has("BINARY")) {
        type = FieldType::Blob;
    } else {
        return false;
    }
    return true;
}

/// Prepares one statement of sqlite text; text after it other than blanks
/// and ';' is refused.
sqlite3_stmt *prepareOne(sqlite3 *db, const std::string &sql, unsigned flags)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, &tail) != SQLITE_OK)
        throw DataError(sqlite3_errmsg(db));
    if (!stmt)
        throw DataError("Invalid SQL statement; the text holds no statement.");
    if (!onlyBlanksAndSemicolons(tail)) {
        sqlite3_finalize(stmt);
        throw DataError("Characters found after end of SQL statement.");
    }
    return stmt;
}

class SqliteCursor final : public Cursor {
public:
    /// owned: finalized on destruction; else (a cache's statement) reset
    /// and its bindings cleared.
    SqliteCursor(sqlite3 *db, sqlite3_stmt *stmt, bool owned) : m_db(db), m_stmt(stmt), m_owned(owned) {}
    ~SqliteCursor() override
    {
        if (m_owned) {
            sqlite3_finalize(m_stmt);
        } else {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    SqliteCursor(const SqliteCursor &) = delete;
    SqliteCursor &operator=(const SqliteCursor &) = delete;

    void bind(int index, const Value &v) override
    {
        struct Binder {
            sqlite3_stmt *st;
            int i;
            int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
            int operator()(std::int64_t n) const { return sqlite3_bind_int64(st, i, n); }
            int operator()(double d) const { return sqlite3_bind_double(st, i, d); }
            int operator()(const std::string &s) const
            {
                return sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
            int operator()(bool b) const { return sqlite3_bind_int(st, i, b ? 1 : 0); }
            int operator()(const Bytes &b) const
            {
                return sqlite3_bind_blob(st, i, b.data.data(), static_cast<int>(b.data.size()), SQLITE_TRANSIENT);
            }
        };
        if (std::visit(Binder{m_stmt, index}, v) != SQLITE_OK)
            fail();
    }

    bool step() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail();
    }

    int run() override
    {
        while (step()) {
        }
        const int changed = sqlite3_stmt_readonly(m_stmt) ? 0 : sqlite3_changes(m_db);
        // Ready to run again with new values.
        sqlite3_reset(m_stmt);
        return changed;
    }

    Value column(int i) const override
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER: return Value{static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, i))};
        case SQLITE_FLOAT: return Value{sqlite3_column_double(m_stmt, i)};
        case SQLITE_TEXT: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            return Value{std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)))};
        }
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
            return Value{Bytes{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)))}};
        }
        default: return Value{};
        }
    }

    DataPacket readAll() override
    {
        DataPacket p;
        const int n = sqlite3_column_count(m_stmt);
        std::vector<bool> declared(static_cast<std::size_t>(n));
        p.fields.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            FieldDef &f = p.fields[static_cast<std::size_t>(i)];
            f.name = sqlite3_column_name(m_stmt, i);
            declared[static_cast<std::size_t>(i)] = typeFromDecl(sqlite3_column_decltype(m_stmt, i), f.type, f.size);
            const char *table = sqlite3_column_table_name(m_stmt, i);
            const char *origin = sqlite3_column_origin_name(m_stmt, i);
            if (table && origin) {
                const char *dbName = sqlite3_column_database_name(m_stmt, i);
                int notNull = 0, pk = 0, autoinc = 0;
                if (sqlite3_table_column_metadata(m_db, dbName, table, origin, nullptr, nullptr, &notNull, &pk,
                                                  &autoinc)
                    == SQLITE_OK) {
                    f.autoIncrement = autoinc != 0;
                    f.readOnly = f.autoIncrement;
                }
            }
        }
        while (step()) {
            Row row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                row.push_back(column(i));
            p.rows.push_back(std::move(row));
        }
        // A computed column has no declared type: its values give it.
        settlePacket(p, declared, declared);
        return p;
    }

private:
    [[noreturn]] void fail() const { throw DataError(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    bool m_owned;
};

class SqliteBackend final : public Backend {
public:
    SqliteBackend(const std::string &path, const Clock *clock)
    {
        sqlite3 *db = nullptr;
        // Never create the file: a missing database is an error the user must see.
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // WAL makes the file readable by other instances while one
            // writes; this pragma is also the first read of the file, so a
            // damaged or foreign file fails here rather than at the first query.
            char *err = nullptr;
            std::string upgradeError;
            if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &err)
                    == SQLITE_OK
                && JetSql::registerFunctions(db, clock) == SQLITE_OK) {
                // A file made by an earlier version gains the columns added since.
                if (schema::upgradeSqliteFile(db, &upgradeError)) {
                    m_db = db;
                    return;
                }
            }
            m_openError = err ? err : (upgradeError.empty() ? sqlite3_errmsg(db) : upgradeError);
            sqlite3_free(err);
        } else {
            m_openError = db ? sqlite3_errmsg(db) : "out of memory";
        }
        m_openError += ": " + path;
        sqlite3_close_v2(db);
    }

    // Statements are finalized before the connection closes.
    ~SqliteBackend() override
    {
        finalizeBound();
        for (const auto &entry : m_prepared)
            sqlite3_finalize(entry.second);
        sqlite3_close_v2(m_db);
    }
    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    const BackendCapabilities &capabilities() const override
    {
        static constexpr BackendCapabilities kFile{SqlDialect::SQLite, true, false};
        return kFile;
    }
    bool isOpen() const override { return m_db != nullptr; }
    const std::string &openError() const override { return m_openError; }
    DataError openFailure() const override { return DataError(m_openError, dataErrorKindOfText(m_openError)); }

    /// The connection; throws the opening's message when the file is not open.
    sqlite3 *db() const
    {
        if (!m_db)
            throw DataError(m_openError);
        return m_db;
    }

    std::unique_ptr<Cursor> prepared(std::string_view sql) override
    {
        sqlite3 *conn = db();
        auto it = m_prepared.find(sql);
        if (it == m_prepared.end()) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v3(conn, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                   nullptr)
                != SQLITE_OK)
                throw DataError(sqlite3_errmsg(conn));
            it = m_prepared.emplace(std::string(sql), stmt).first;
        }
        return std::make_unique<SqliteCursor>(conn, it->second, false);
    }

    std::unique_ptr<Cursor> statement(std::string_view jet) override
    {
        sqlite3 *conn = db();
        return std::make_unique<SqliteCursor>(conn, prepareOne(conn, JetSql::translate(jet), 0), true);
    }

    std::unique_ptr<Cursor> bound(const std::string &jet, const std::vector<bool> &,
                                  const std::vector<Value> &values) override
    {
        // SQLite's LIKE has no escape character unless one is named, so a
        // bound pattern keeps Jet's meaning as it is.
        sqlite3 *conn = db();
        auto it = m_bound.find(jet);
        if (it == m_bound.end()) {
            sqlite3_stmt *stmt = prepareOne(conn, JetSql::translate(jet), SQLITE_PREPARE_PERSISTENT);
            // No bound statement is running while another is made, so the
            // cache can start again here.
            if (m_bound.size() >= kMaxBoundStatements)
                finalizeBound();
            it = m_bound.emplace(jet, stmt).first;
        }
        auto cursor = std::make_unique<SqliteCursor>(conn, it->second, false);
        for (std::size_t i = 0; i < values.size(); ++i)
            cursor->bind(static_cast<int>(i + 1), values[i]);
        return cursor;
    }

    std::unique_ptr<Cursor> native(const std::string &sql) override
    {
        sqlite3 *conn = db();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
            throw DataError(sqlite3_errmsg(conn));
        return std::make_unique<SqliteCursor>(conn, stmt, true);
    }

    std::string quoteName(std::string_view name) const override { return sqlIdentifier(name); }
    std::string parameter(int) const override { return "?"; }

    void begin() override
    {
        // IMMEDIATE takes the write lock up front, so two instances never
        // deadlock upgrading a read lock.
        prepared("BEGIN IMMEDIATE")->run();
    }
    void commit() override { prepared("COMMIT")->run(); }
    void rollback() noexcept override
    {
        // A failed COMMIT may already have ended the transaction.
        if (inTransaction())
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    void savepoint(std::string_view name) override { execRaw(db(), ("SAVEPOINT " + std::string(name)).c_str()); }
    void releaseSavepoint(std::string_view name) override
    {
        execRaw(db(), ("RELEASE SAVEPOINT " + std::string(name)).c_str());
    }
    void rollbackToSavepoint(std::string_view name) override
    {
        execRaw(db(), ("ROLLBACK TO SAVEPOINT " + std::string(name)).c_str());
    }

    long long lastInsertKey() override { return sqlite3_last_insert_rowid(db()); }
    void setBusyTimeout(int milliseconds) override { sqlite3_busy_timeout(db(), milliseconds); }

private:
    void finalizeBound()
    {
        for (const auto &entry : m_bound)
            sqlite3_finalize(entry.second);
        m_bound.clear();
    }

    sqlite3 *m_db = nullptr;
    std::string m_openError;
    // Prepared once, reused by the ledger.
    std::map<std::string, sqlite3_stmt *, std::less<>> m_prepared;
    // The statements of bound Jet texts by their text, prepared on first
    // use, and all finalized at once when there are more than a screen's
    // worth.
    std::map<std::string, sqlite3_stmt *, std::less<>> m_bound;
};

} // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::string &path, const Clock *clock)
{
    return std::make_unique<SqliteBackend>(path, clock);
}

Statement sqliteStatement(sqlite3 *db, std::string_view sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw DataError(sqlite3_errmsg(db));
    return Statement(std::make_unique<SqliteCursor>(db, stmt, true));
}

void execRaw(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw DataError(msg);
    }
}

sqlite3 *fileConnection(DataService &service)
{
    // The one place outside the backend that needs the engine's connection:
    // the copy of the file's pages.
    auto *file = dynamic_cast<SqliteBackend *>(&DataServiceInternals::backend(service));
    if (!file)
        throw DataError(DataService::kFileOnlyMessage);
    return file->db();
}

} // namespace tallyon
