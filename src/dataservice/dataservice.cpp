// The core operations of the data service: opening, query, execute,
// insertrow, and the factory's choice of database file.
#include "dataservice.h"

#include "asciicase.h"
#include "backend.h"
#include "dataerror.h"
#include "dataserviceinternals.h"
#include "serialisation.h"
#include "statement.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tallyon {

namespace {

/// The ? placeholders of a Jet text as the translator reads it (not inside
/// a quoted literal, a #date# or a [name]); for each, whether it is the
/// pattern of a LIKE.
std::vector<bool> placeholdersOf(std::string_view jet)
{
    // out gets one entry per placeholder, in text order. previousWord holds the last word seen; a
    // literal, bracket or punctuation clears it, but whitespace does not.
    std::vector<bool> out;
    std::string previousWord;
    // Bytes of 0x80 and above count as word characters, so a UTF-8 name stays one word.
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
            // Steps past the closing quote. For an unterminated literal, i goes past the end and
            // the scan stops.
            ++i;
            previousWord.clear();
        } else if (c == '#' || c == '[') {
            const std::size_t close = jet.find(c == '#' ? '#' : ']', i + 1);
            // An unclosed # or [ swallows the rest of the text, so a ? after it is not counted.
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
            // "SELECT * FROM t WHERE name LIKE ? AND id = ?" yields true, false. "LIKE (?" would
            // give false, because the parenthesis clears the word.
            if (c == '?')
                out.push_back(previousWord == "like");
            previousWord.clear();
            ++i;
        }
    }
    return out;
}
} // namespace

// m_path is declared before m_backend, so it is already set when the backend opens it. The backend
// keeps &m_clock, which is why the clock stays a member at a fixed address.
DataService::DataService(std::string dbPath, NoticeSink sink)
    : m_path(std::move(dbPath)), m_sink(std::move(sink)), m_backend(openSqliteBackend(m_path, &m_clock))
{
}

// The connection string becomes m_path, so path() returns it.
DataService::DataService(PostgresConnInfo target, NoticeSink sink)
    : m_path(std::move(target.conninfo)), m_sink(std::move(sink)), m_backend(connectPostgresBackend(m_path, &m_clock))
{
}

DataService::~DataService()
{
    // The connection closes while the clock its date functions read exists.
    m_backend.reset();
}

bool DataService::isOpen() const
{
    return m_backend->isOpen();
}

const std::string &DataService::openError() const
{
    return m_backend->openError();
}

DataError DataService::openFailure() const
{
    return m_backend->openFailure();
}

// Notices are dropped when no sink was given.
void DataService::notify(NoticeKind kind, const std::string &text) const
{
    if (m_sink)
        m_sink(kind, text);
}

JetDateTime DataService::now() const
{
    // An empty clock falls back to localNow().
    return m_clock ? m_clock() : localNow();
}

void DataService::transaction(const std::function<void()> &work)
{
    Backend &db = *m_backend;
    if (db.inTransaction()) {
        // Already inside a transaction: the outer one commits or rolls back.
        work();
        return;
    }
    // begin is outside the try, so a failing begin is thrown without rolling back a transaction
    // that never started.
    db.begin();
    try {
        work();
        db.commit();
    } catch (...) {
        // The rollback runs before rethrowing, leaving the connection outside any transaction for
        // the next operation.
        db.rollback();
        throw;
    }
}

void DataServiceInternals::setBusyTimeout(DataService &service, int milliseconds)
{
    service.m_backend->setBusyTimeout(milliseconds);
}

Statement DataServiceInternals::prepared(DataService &service, std::string_view sql)
{
    return Statement(service.m_backend->prepared(sql));
}

Statement DataServiceInternals::statement(DataService &service, std::string_view jet)
{
    return Statement(service.m_backend->statement(jet));
}

Statement DataServiceInternals::bound(DataService &service, const std::string &jet, const std::vector<Value> &values)
{
    // The count check happens before the backend sees the text, so a mismatch runs nothing. The
    // flags tell the backend which values to bind as LIKE patterns.
    const std::vector<bool> likePatterns = placeholdersOf(jet);
    if (likePatterns.size() != values.size())
        throw DataError("The statement has " + std::to_string(likePatterns.size()) + " placeholders (?) but "
                        + std::to_string(values.size()) + " values were given; nothing was run.");
    return Statement(service.m_backend->bound(jet, likePatterns, values));
}

long long DataServiceInternals::lastInsertKey(DataService &service)
{
    return service.m_backend->lastInsertKey();
}

const BackendCapabilities &DataServiceInternals::capabilities(const DataService &service)
{
    return service.m_backend->capabilities();
}

Backend &DataServiceInternals::backend(DataService &service)
{
    return *service.m_backend;
}

DataPacket DataService::query(const std::string &sql)
{
    Statement st = DataServiceInternals::statement(*this, sql);
    return st.readAll();
}

std::string DataService::getjson(const std::string &sql)
{
    // Query result, then JSON, then percent-encoding; any query error propagates.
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
    // A text made only of control characters, spaces and DEL, or an empty one, returns 0 without
    // touching the database.
    const bool blank = std::all_of(sql.begin(), sql.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
    if (blank)
        return 0;
    try {
        int key = 0;
        transaction([&] {
            DataServiceInternals::statement(*this, sql).run();
            // The key is read on the same connection and inside the same transaction as the
            // insert; no row gives 0.
            Statement id = DataServiceInternals::statement(*this, "SELECT @@IDENTITY as id ; ");
            key = id.step() ? static_cast<int>(valueToInt(id.column(0))) : 0;
        });
        // key is returned only after the commit succeeded. A failing commit ends in the catch and
        // returns 0 even though key was already set.
        return key;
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
            // The bound form reads the key from the backend instead of running a second statement.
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
    // An error while testing existence counts as absence, which selects the def copy.
    if (fs::exists(main, ec))
        return main.string();
    // This fallback is returned without checking that it exists; a missing file shows up as a
    // failed opening of the instance.
    return (dir / "def" / "allDATA.db").string();
}

std::unique_ptr<DataService> DataServiceFactory::create() const
{
    // The choice between file and server is made on each call, so setPostgres affects only
    // instances created afterwards. Each instance gets copies of the sink and the clock.
    auto service = m_conninfo.empty() ? std::make_unique<DataService>(databasePath(), m_sink)
                                      : std::make_unique<DataService>(PostgresConnInfo{m_conninfo}, m_sink);
    service->setClock(m_clock);
    return service;
}

} // namespace tallyon
