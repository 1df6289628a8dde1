// The core operations of the data service: opening, query, execute,
// insertrow, and the factory's choice of database file.
#include "dataservice.h"

#include "dataerror.h"
#include "dataerrortext.h"
#include "dataserviceinternals.h"
#include "jetsql.h"
#include "pgconnection.h"
#include "schema.h"
#include "serialisation.h"
#include "statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace tallyon {

namespace {
// Several instances share one file; a writer waits this long for another
// instance's transaction before it reports the engine's busy message.
constexpr int kBusyTimeoutMs = 30000;

// Statements of bound texts kept prepared per instance: more than the
// screens use, so the cache restarts only when texts are made per value.
constexpr std::size_t kMaxBoundStatements = 256;

/// The ? placeholders of a Jet text as the translator reads it (not inside
/// a quoted literal, a #date# or a [name]); for each, whether it is the
/// pattern of a LIKE.
std::vector<bool> placeholdersOf(std::string_view jet)
{
    std::vector<bool> out;
    std::string previousWord;
    auto wordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '@' || c == '$' || c >= 0x80; };
    for (std::size_t i = 0; i < jet.size();) {
        const auto c = static_cast<unsigned char>(jet[i]);
        if (c == '\'' || c == '"') {
            // A doubled quote stands for one quote inside the literal.
            for (++i; i < jet.size(); ++i) {
                if (jet[i] == static_cast<char>(c)) {
                    if (i + 1 < jet.size() && jet[i + 1] == static_cast<char>(c)) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            ++i;
            previousWord.clear();
        } else if (c == '#' || c == '[') {
            const std::size_t close = jet.find(c == '#' ? '#' : ']', i + 1);
            i = close == std::string_view::npos ? jet.size() : close + 1;
            previousWord.clear();
        } else if (wordChar(c)) {
            const std::size_t start = i;
            while (i < jet.size() && wordChar(static_cast<unsigned char>(jet[i])))
                ++i;
            previousWord = lowerAscii(jet.substr(start, i - start));
        } else if (std::isspace(c)) {
            ++i;
        } else {
            if (c == '?')
                out.push_back(previousWord == "like");
            previousWord.clear();
            ++i;
        }
    }
    return out;
}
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
} // namespace

struct DataService::SqliteFile {
    sqlite3 *db = nullptr;
    // Prepared once, reused by the ledger.
    std::map<std::string, sqlite3_stmt *, std::less<>> prepared;
    // The statements of bound Jet texts by their text, prepared on first
    // use, and all finalized at once when there are more than a screen's
    // worth.
    std::map<std::string, sqlite3_stmt *, std::less<>> bound;

    void finalizeBound()
    {
        for (const auto &entry : bound)
            sqlite3_finalize(entry.second);
        bound.clear();
    }
    // Statements are finalized before the connection closes.
    ~SqliteFile()
    {
        finalizeBound();
        for (const auto &entry : prepared)
            sqlite3_finalize(entry.second);
        sqlite3_close_v2(db);
    }
};

DataService::DataService(std::string dbPath, NoticeSink sink) : m_path(std::move(dbPath)), m_sink(std::move(sink))
{
    sqlite3 *db = nullptr;
    // Never create the file: a missing database is an error the user must see.
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // WAL makes the file readable by other instances while one writes;
        // this pragma is also the first read of the file, so a damaged or
        // foreign file fails here rather than at the first query.
        char *err = nullptr;
        std::string upgradeError;
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &err) == SQLITE_OK
            && JetSql::registerFunctions(db, &m_clock) == SQLITE_OK) {
            // A file made by an earlier version gains the columns added since.
            if (schema::upgradeSqliteFile(db, &upgradeError)) {
                m_file = std::make_unique<SqliteFile>();
                m_file->db = db;
                return;
            }
        }
        m_openError = err ? err : (upgradeError.empty() ? sqlite3_errmsg(db) : upgradeError);
        sqlite3_free(err);
    } else {
        m_openError = db ? sqlite3_errmsg(db) : "out of memory";
    }
    m_openError += ": " + m_path;
    sqlite3_close_v2(db);
}

DataService::DataService(PostgresConnInfo target, NoticeSink sink)
    : m_path(std::move(target.conninfo)), m_sink(std::move(sink)), m_pg(std::make_unique<PgConnection>(m_path))
{
}

bool DataService::isOpen() const
{
    return m_file != nullptr || (m_pg && m_pg->connected());
}

const std::string &DataService::openError() const
{
    return m_pg ? m_pg->error() : m_openError;
}

DataError DataService::openFailure() const
{
    if (m_pg)
        return m_pg->failure();
    return DataError(m_openError, dataErrorKindOfText(m_openError));
}

PgConnection &DataService::pg()
{
    if (!m_pg)
        throw DataError("This data service works on a database file, not on a PostgreSQL server.");
    return *m_pg;
}

void DataService::syncClock()
{
    // The translated Now() and date() read the session's setting, so a
    // fixed clock reaches the server's date functions too.
    if (!m_pg)
        return;
    if (m_clock) {
        m_pg->exec("SELECT set_config('tallyon.now', $1, false)", {Value{formatStorage(m_clock())}});
        m_pgClockSet = true;
    } else if (m_pgClockSet) {
        // An emptied clock is the server's own time again.
        m_pg->exec("SELECT set_config('tallyon.now', '', false)");
        m_pgClockSet = false;
    }
}

DataService::~DataService()
{
    // The connection closes while the clock its date functions read exists.
    m_file.reset();
}

sqlite3 *DataService::connection()
{
    if (m_pg)
        throw DataError(kFileOnlyMessage);
    if (!m_file)
        throw DataError(m_openError);
    return m_file->db;
}

void DataService::notify(NoticeKind kind, const std::string &text) const
{
    if (m_sink)
        m_sink(kind, text);
}

JetDateTime DataService::now() const
{
    return m_clock ? m_clock() : localNow();
}

void DataService::transaction(const std::function<void()> &work)
{
    if (m_pg) {
        PgConnection &pg = this->pg();
        if (pg.inTransaction()) {
            work();
            return;
        }
        // Read committed: the ledger locks the card rows it reads (FOR
        // UPDATE), which serialises the writers of one card as BEGIN
        // IMMEDIATE does on SQLite.
        pg.exec("BEGIN");
        try {
            work();
            // COMMIT of a transaction that failed on the way answers ROLLBACK.
            const PgResult done = pg.exec("COMMIT");
            if (pg.inTransaction())
                throw DataError("The transaction could not be committed.");
            (void)done;
        } catch (...) {
            pg.rollbackQuietly();
            throw;
        }
        return;
    }
    sqlite3 *db = connection();
    if (!sqlite3_get_autocommit(db)) {
        // Already inside a transaction: the outer one commits or rolls back.
        work();
        return;
    }
    // IMMEDIATE takes the write lock before anything is read, so what the
    // work reads cannot be changed by another instance before it writes.
    DataServiceInternals::prepared(*this, "BEGIN IMMEDIATE").run();
    try {
        work();
        DataServiceInternals::prepared(*this, "COMMIT").run();
    } catch (...) {
        // A failed COMMIT may already have ended the transaction.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void DataServiceInternals::setBusyTimeout(DataService &service, int milliseconds)
{
    if (service.m_pg) {
        service.pg().exec("SELECT set_config('lock_timeout', $1, false)",
                          {Value{std::to_string(milliseconds) + "ms"}});
        return;
    }
    sqlite3_busy_timeout(service.connection(), milliseconds);
}

Statement DataServiceInternals::prepared(DataService &service, std::string_view sql)
{
    if (service.m_pg)
        return Statement::postgres(service.pg(), sql, true);
    sqlite3 *db = service.connection();
    auto &prepared = service.m_file->prepared;
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
            != SQLITE_OK)
            throw DataError(sqlite3_errmsg(db));
        it = prepared.emplace(std::string(sql), stmt).first;
    }
    return Statement::borrowed(db, it->second);
}

Statement DataServiceInternals::statement(DataService &service, std::string_view jet)
{
    if (service.m_pg) {
        service.syncClock();
        return Statement::postgres(service.pg(), jet);
    }
    return Statement(service.connection(), jet);
}

Statement DataServiceInternals::bound(DataService &service, const std::string &jet, const std::vector<Value> &values)
{
    const std::vector<bool> likePatterns = placeholdersOf(jet);
    if (likePatterns.size() != values.size())
        throw DataError("The statement has " + std::to_string(likePatterns.size()) + " placeholders (?) but "
                        + std::to_string(values.size()) + " values were given; nothing was run.");
    if (service.m_pg) {
        service.syncClock();
        Statement st = Statement::postgresSql(service.pg(), serverText(jet, likePatterns, values), true);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto *text = std::get_if<std::string>(&values[i]);
            if (!likePatterns[i] || !text || text->find('\\') == std::string::npos) {
                st.bind(static_cast<int>(i + 1), values[i]);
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
            st.bind(static_cast<int>(i + 1), Value{std::move(pattern)});
        }
        return st;
    }
    sqlite3 *db = service.connection();
    auto &bound = service.m_file->bound;
    auto it = bound.find(jet);
    if (it == bound.end()) {
        const std::string sql = JetSql::translate(jet);
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail)
            != SQLITE_OK)
            throw DataError(sqlite3_errmsg(db));
        if (!stmt)
            throw DataError("Invalid SQL statement; the text holds no statement.");
        for (; *tail; ++tail) {
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
                sqlite3_finalize(stmt);
                throw DataError("Characters found after end of SQL statement.");
            }
        }
        // No bound statement is running while another is made, so the
        // cache can start again here.
        if (bound.size() >= kMaxBoundStatements)
            service.m_file->finalizeBound();
        it = bound.emplace(jet, stmt).first;
    }
    Statement st = Statement::borrowed(db, it->second);
    for (std::size_t i = 0; i < values.size(); ++i)
        st.bind(static_cast<int>(i + 1), values[i]);
    return st;
}

long long DataServiceInternals::lastInsertKey(DataService &service)
{
    if (service.m_pg) {
        Statement st = Statement::postgres(service.pg(), "SELECT lastval()", true);
        return st.step() ? valueToInt(st.column(0)) : 0;
    }
    return sqlite3_last_insert_rowid(service.connection());
}

DataPacket DataService::query(const std::string &sql)
{
    Statement st = DataServiceInternals::statement(*this, sql);
    return st.readAll();
}

std::string DataService::getjson(const std::string &sql)
{
    return PercentEncode(DatasetToJson(query(sql)));
}

std::string DataService::getxml(const std::string &sql)
{
    return PercentEncode(RecordsetToXml(query(sql)));
}

int DataService::execute(const std::string &sql)
{
    Statement st = DataServiceInternals::statement(*this, sql);
    return st.run();
}

int DataService::insertrow(const std::string &sql) noexcept
{
    const bool blank = std::all_of(sql.begin(), sql.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
    if (blank)
        return 0;
    if (m_pg) {
        try {
            int key = 0;
            transaction([&] {
                DataServiceInternals::statement(*this, sql).run();
                Statement id = DataServiceInternals::statement(*this, "SELECT @@IDENTITY as id ; ");
                key = id.step() ? static_cast<int>(valueToInt(id.column(0))) : 0;
            });
            return key;
        } catch (...) {
            // The only failure signal of insertrow is the 0 it returns.
            return 0;
        }
    }
    if (!m_file)
        return 0;
    sqlite3 *db = m_file->db;
    try {
        // IMMEDIATE takes the write lock up front, so two instances never
        // deadlock upgrading a read lock.
        execRaw(db, "BEGIN IMMEDIATE");
        try {
            Statement(db, sql).run();
            Statement id(db, "SELECT @@IDENTITY as id ; ");
            const int key = id.step() ? static_cast<int>(valueToInt(id.column(0))) : 0;
            execRaw(db, "COMMIT");
            return key;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return 0;
        }
    } catch (...) {
        // The only failure signal of insertrow is the 0 it returns.
        return 0;
    }
}

DataPacket DataService::query(const std::string &jet, const std::vector<Value> &values)
{
    return DataServiceInternals::bound(*this, jet, values).readAll();
}

int DataService::execute(const std::string &jet, const std::vector<Value> &values)
{
    return DataServiceInternals::bound(*this, jet, values).run();
}

int DataService::insertrow(const std::string &jet, const std::vector<Value> &values) noexcept
{
    try {
        int key = 0;
        transaction([&] {
            DataServiceInternals::bound(*this, jet, values).run();
            key = static_cast<int>(DataServiceInternals::lastInsertKey(*this));
        });
        return key;
    } catch (...) {
        // The only failure signal of insertrow is the 0 it returns.
        return 0;
    }
}

DataServiceFactory::DataServiceFactory(std::string programDir, NoticeSink sink)
    : m_programDir(std::move(programDir)), m_sink(std::move(sink))
{
}

std::string DataServiceFactory::databasePath() const
{
    namespace fs = std::filesystem;
    const fs::path dir(m_programDir);
    const fs::path main = dir / "allDATA.db";
    std::error_code ec;
    if (fs::exists(main, ec))
        return main.string();
    return (dir / "def" / "allDATA.db").string();
}

std::unique_ptr<DataService> DataServiceFactory::create() const
{
    auto service = m_conninfo.empty() ? std::make_unique<DataService>(databasePath(), m_sink)
                                      : std::make_unique<DataService>(PostgresConnInfo{m_conninfo}, m_sink);
    service->setClock(m_clock);
    return service;
}

} // namespace tallyon
