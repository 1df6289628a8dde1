// The backend of a data service on a PostgreSQL server: statements run on
// the instance's PgConnection (which connects again after a lost server),
// the session's clock, bound LIKE patterns in the server's terms.
#include "backend.h"

#include "asciicase.h"
#include "jetdate.h"
#include "pgconnection.h"
#include "sqltext.h"
#include "statement.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>

namespace tallyon {
namespace {

/// The server's text of a bound Jet text. The translator makes LIKE
/// case-insensitive (ILIKE), which a pattern without ASCII letters does not
/// need, as it does not for a literal pattern: such a LIKE stays plain,
/// which reads the rows several times faster.
std::string serverText(const std::string &jet, const std::vector<bool> &likePatterns, const std::vector<Value> &values)
{
    std::string sql = JetSql::translate(jet, SqlDialect::PostgreSQL);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto *text = std::get_if<std::string>(&values[i]);
        if (!likePatterns[i] || !text
            || std::any_of(text->begin(), text->end(), [](char c) {
                   return std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
               }))
            continue;
        const std::string number = "$" + std::to_string(i + 1);
        for (std::size_t at = sql.find(" ILIKE"); at != std::string::npos; at = sql.find(" ILIKE", at + 1)) {
            std::size_t p = at + 6;
            while (p < sql.size() && std::isspace(static_cast<unsigned char>(sql[p])))
                ++p;
            if (sql.compare(p, number.size(), number) == 0
                && (p + number.size() == sql.size() || !std::isdigit(static_cast<unsigned char>(sql[p + number.size()])))) {
                sql.erase(at + 1, 1);
                break;
            }
        }
    }
    return sql;
}

/// A statement on the server: the text, the bound values, and the result
/// once it has run (m_row is the row step() stands on). It runs at the
/// first step() or run(); with prepare set the connection prepares the
/// text once and reuses it.
class PgCursor final : public Cursor {
public:
    PgCursor(PgConnection &pg, std::string sql, bool prepare) : m_pg(pg), m_sql(std::move(sql)), m_prepare(prepare) {}

    void bind(int index, const Value &v) override
    {
        if (index < 1)
            throw DataError("Parameter " + std::to_string(index) + " does not exist.");
        if (m_params.size() < static_cast<std::size_t>(index))
            m_params.resize(static_cast<std::size_t>(index));
        m_params[static_cast<std::size_t>(index - 1)] = v;
        m_result.reset();
    }

    bool step() override
    {
        if (!m_result)
            execute();
        return ++m_row < m_result->rows();
    }

    int run() override
    {
        execute();
        m_row = m_result->rows();
        return m_result->changed();
    }

    Value column(int i) const override
    {
        if (!m_result || m_row < 0 || m_row >= m_result->rows() || i < 0 || i >= m_result->columns())
            return Value{};
        return m_result->value(m_row, i);
    }

    DataPacket readAll() override
    {
        if (!m_result)
            execute();
        return m_pg.packet(*m_result);
    }

private:
    void execute()
    {
        m_result = std::make_unique<PgResult>(m_pg.exec(m_sql, m_params, m_prepare));
        m_row = -1;
    }

    PgConnection &m_pg;
    std::string m_sql;
    bool m_prepare;
    std::vector<Value> m_params;
    std::unique_ptr<PgResult> m_result;
    int m_row = -1;
};

class PgBackend final : public Backend {
public:
    PgBackend(const std::string &conninfo, const Clock *clock) : m_pg(conninfo), m_clock(clock) {}

    const BackendCapabilities &capabilities() const override
    {
        static constexpr BackendCapabilities kServer{SqlDialect::PostgreSQL, false, true};
        return kServer;
    }
    bool isOpen() const override { return m_pg.connected(); }
    const std::string &openError() const override { return m_pg.error(); }
    DataError openFailure() const override { return m_pg.failure(); }

    std::unique_ptr<Cursor> prepared(std::string_view sql) override
    {
        return std::make_unique<PgCursor>(m_pg, JetSql::translate(sql, SqlDialect::PostgreSQL), true);
    }

    std::unique_ptr<Cursor> statement(std::string_view jet) override
    {
        syncClock();
        return std::make_unique<PgCursor>(m_pg, JetSql::translate(jet, SqlDialect::PostgreSQL), false);
    }

    std::unique_ptr<Cursor> bound(const std::string &jet, const std::vector<bool> &likePatterns,
                                  const std::vector<Value> &values) override
    {
        syncClock();
        auto cursor = std::make_unique<PgCursor>(m_pg, serverText(jet, likePatterns, values), true);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto *text = std::get_if<std::string>(&values[i]);
            if (!likePatterns[i] || !text || text->find('\\') == std::string::npos) {
                cursor->bind(static_cast<int>(i + 1), values[i]);
                continue;
            }
            // The server's LIKE takes a backslash as its escape character,
            // Jet's has none: the pattern's backslashes are doubled.
            std::string pattern;
            for (const char ch : *text) {
                pattern += ch;
                if (ch == '\\')
                    pattern += ch;
            }
            cursor->bind(static_cast<int>(i + 1), Value{std::move(pattern)});
        }
        return cursor;
    }

    std::unique_ptr<Cursor> native(const std::string &sql) override
    {
        return std::make_unique<PgCursor>(m_pg, sql, false);
    }

    // The schema's unquoted names are folded to lower case by the server.
    std::string quoteName(std::string_view name) const override { return sqlIdentifier(lowerAscii(name)); }
    std::string parameter(int n) const override { return "$" + std::to_string(n); }

    void begin() override
    {
        // Read committed: the ledger locks the card rows it reads (FOR
        // UPDATE), which serialises the writers of one card as BEGIN
        // IMMEDIATE does on a file.
        m_pg.exec("BEGIN");
    }
    void commit() override
    {
        // A statement that failed spoils the whole transaction on a server:
        // work that caught its error goes on, and COMMIT then answers
        // ROLLBACK. Nothing was stored, which the caller must learn.
        const PgResult done = m_pg.exec("COMMIT");
        if (m_pg.inTransaction() || std::string_view(PQcmdStatus(done.handle())) == "ROLLBACK")
            throw DataError("A statement of the transaction failed, so the server rolled it back; nothing of it was "
                            "stored.");
    }
    void rollback() noexcept override { m_pg.rollbackQuietly(); }
    bool inTransaction() const override { return m_pg.inTransaction(); }
    void savepoint(std::string_view name) override { m_pg.exec("SAVEPOINT " + std::string(name)); }
    void releaseSavepoint(std::string_view name) override { m_pg.exec("RELEASE SAVEPOINT " + std::string(name)); }
    void rollbackToSavepoint(std::string_view name) override
    {
        m_pg.exec("ROLLBACK TO SAVEPOINT " + std::string(name));
    }

    long long lastInsertKey() override
    {
        Statement st(prepared("SELECT lastval()"));
        return st.step() ? valueToInt(st.column(0)) : 0;
    }

    void setBusyTimeout(int milliseconds) override
    {
        m_pg.exec("SELECT set_config('lock_timeout', $1, false)", {Value{std::to_string(milliseconds) + "ms"}});
    }

private:
    /// The translated Now() and date() read the session's setting, so a
    /// fixed clock reaches the server's date functions too.
    void syncClock()
    {
        if (m_clock && *m_clock) {
            m_pg.exec("SELECT set_config('tallyon.now', $1, false)", {Value{formatStorage((*m_clock)())}});
            m_clockSet = true;
        } else if (m_clockSet) {
            // An emptied clock is the server's own time again.
            m_pg.exec("SELECT set_config('tallyon.now', '', false)");
            m_clockSet = false;
        }
    }

    PgConnection m_pg;
    const Clock *m_clock;
    // Whether the session holds a fixed time, which must be cleared once
    // the clock is emptied.
    bool m_clockSet = false;
};

} // namespace

std::unique_ptr<Backend> connectPostgresBackend(const std::string &conninfo, const Clock *clock)
{
    return std::make_unique<PgBackend>(conninfo, clock);
}

} // namespace tallyon
