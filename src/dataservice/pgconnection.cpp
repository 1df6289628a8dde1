// The libpq side of the PostgreSQL target: connecting and checking the
// server and the database, running statements with text parameters, and
// reading results into data packets the way the SQLite side does.
#include "pgconnection.h"

#include "asciicase.h"
#include "backend.h"
#include "dataerror.h"
#include "schema.h"

#include <libpq-fe.h>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tallyon {
namespace {

// Type numbers of the server's built-in types (pg_type.oid), stable across
// versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184;

// The functions installed with the schema use make_interval, and the
// schema's identity columns need 10; 13 is the oldest release still
// maintained when this was written.
constexpr int kOldestServer = 130000;

// Drops trailing newlines and spaces only, so a libpq message, which ends in a newline, fits
// inside one of our sentences.
std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Prefers the result's primary message field, which is the server's own one-line reason. It falls
// back to the connection's message when that field is missing or empty. "out of memory" is used
// only when no connection is given either.
std::string resultMessage(const PGresult *r, PGconn *conn)
{
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary && *primary)
        return primary;
    return trimmed(conn ? PQerrorMessage(conn) : "out of memory");
}

/// Whether the server ended an idle session. Between statements it sends
/// nothing unasked except, at the end, a last message before it closes the
/// link; each round reads what is there until the close is seen.
bool endedWhileIdle(PGconn *conn)
{
    // A timeout of 0 makes poll() return at once, so a live idle session costs no wait. At most 8
    // rounds are read. A failed read, or a status other than CONNECTION_OK after it, means the
    // server closed the link.
    pollfd input{PQsocket(conn), POLLIN, 0};
    for (int round = 0; round < 8 && ::poll(&input, 1, 0) > 0; ++round)
        if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
            return true;
    return false;
}

/// The operator's kind of a statement's failure by its SQLSTATE.
DataErrorKind kindOfState(const std::string &code)
{
    // The order matters: 53300 is tested before the "53" prefix, so too_many_connections is Busy.
    // 53100 (disk_full), like any other 53 code, is DiskFull.
    if (code == "42501") // insufficient_privilege
        return DataErrorKind::RightsMissing;
    // disk_full and the other lacks of resources (53...) but one: too many
    // connections is a busy server.
    if (code == "53300")
        return DataErrorKind::Busy;
    if (code.rfind("53", 0) == 0)
        return DataErrorKind::DiskFull;
    // lock_not_available, deadlock, serialization failure, a statement or
    // lock timeout that cancelled the statement.
    if (code == "55P03" || code == "40P01" || code == "40001" || code == "57014")
        return DataErrorKind::Busy;
    return DataErrorKind::Other;
}

// Gives the text sent for a parameter. exec() skips null values before this is called, so the
// empty text of monostate does not reach the server from there.
std::string paramText(const Value &v)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const
        {
            // The spellings the server's float input accepts for the values to_chars would not
            // write in that form.
            if (std::isnan(d))
                return "NaN";
            if (std::isinf(d))
                return d > 0 ? "Infinity" : "-Infinity";
            // The shortest text that reads back to the same double, so a row
            // is found again by the value it was read with.
            char buf[32];
            // 32 bytes hold the longest shortest form of a double, for example
            // "-2.2250738585072014e-308" with 24 characters.
            const auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(const std::string &s) const { return s; }
        // "1"/"0" are read by integer and boolean columns alike.
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        // The bytes go as they are: exec() marks a Bytes parameter as binary format (1), so they
        // are not escaped.
        std::string operator()(const Bytes &b) const { return b.data; }
    };
    return std::visit(Visitor{}, v);
}

// The field type of a computed column, by its server type. Any type not listed, for example time
// (1083) or varchar, is Text.
FieldType typeOfOid(Oid type)
{
    switch (type) {
    case kBool: return FieldType::Boolean;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz: return FieldType::DateTime;
    case kBytea: return FieldType::Blob;
    default: return FieldType::Text;
    }
}

} // namespace

// Each PgResult owns its PGresult and clears it once, here.
PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

int PgResult::rows() const { return PQntuples(m_result); }
int PgResult::columns() const { return PQnfields(m_result); }

// PQcmdTuples gives an empty text for commands without a row count (BEGIN, SET), which counts as 0
// changed rows.
int PgResult::changed() const
{
    const char *n = PQcmdTuples(m_result);
    return n && *n ? std::atoi(n) : 0;
}

// Results are asked for in text format (the last argument 0 in exec), so every value arrives as
// text. It is converted here by the column's server type.
Value PgResult::value(int row, int column) const
{
    if (PQgetisnull(m_result, row, column))
        return Value{};
    const char *text = PQgetvalue(m_result, row, column);
    const int length = PQgetlength(m_result, row, column);
    switch (PQftype(m_result, column)) {
    // The server's text for a boolean is "t" or "f".
    case kBool: return Value{text[0] == 't'};
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return Value{static_cast<std::int64_t>(std::strtoll(text, nullptr, 10))};
    case kFloat4:
    case kFloat8:
    // numeric is read as a double, so its digits beyond a double's precision are lost.
    case kNumeric: return Value{std::strtod(text, nullptr)};
    case kBytea: {
        std::size_t size = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        Bytes bytes{std::string(reinterpret_cast<const char *>(raw), size)};
        PQfreemem(raw);
        return Value{std::move(bytes)};
    }
    // The length is used rather than a terminating zero, so the text keeps all the bytes the
    // server sent.
    default: return Value{std::string(text, static_cast<std::size_t>(length))};
    }
}

// Connects at once. A failure does not throw: connect() leaves the reason in m_error and
// m_errorKind, and connected() stays false until a later connect() succeeds.
PgConnection::PgConnection(std::string conninfo, bool requireSchema, int connectTimeoutSeconds)
    : m_conninfo(std::move(conninfo)), m_requireSchema(requireSchema), m_connectTimeout(connectTimeoutSeconds)
{
    connect();
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConnection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

// Prepared statements live in the server session, so their names are forgotten with the old
// connection. The new session has none of them.
bool PgConnection::connect()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    m_columns.clear();
    m_errorSubject.clear();
    // A bad connection string is refused before any network traffic. Its error subject (the
    // password file's path) is kept for the caller.
    if (const std::optional<DataError> bad = connInfoProblem(m_conninfo)) {
        m_error = bad->what();
        m_errorKind = bad->kind();
        m_errorSubject = bad->subject();
        return false;
    }
    // The connection string comes last, so what it says wins over the
    // program's defaults before it.
    const std::string timeout = std::to_string(m_connectTimeout);
    const std::string application = connectionApplicationName();
    const char *keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char *values[] = {timeout.c_str(), application.c_str(), m_conninfo.c_str(), nullptr};
    // With expand_dbname = 1, the dbname value is parsed as a whole connection string. Its keys
    // then override connect_timeout and fallback_application_name given before it.
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    // Also used when conn is null, which PQfinish accepts.
    auto refuse = [&](const std::string &message, DataErrorKind kind) {
        m_error = message;
        m_errorKind = kind;
        PQfinish(conn);
        return false;
    };
    if (!conn)
        return refuse("Cannot connect to the database server: out of memory", DataErrorKind::ServerUnreachable);
    if (PQstatus(conn) != CONNECTION_OK)
        return refuse("Cannot connect to the database server: " + trimmed(PQerrorMessage(conn)),
                      DataErrorKind::ServerUnreachable);
    // Server notices (a shutdown warning, "there is no transaction in
    // progress") are not errors; the program has no console to show them on.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    // PQserverVersion gives major×10000 + minor for version 10 and later. For example, 120005 is
    // below 130000 and is reported as "12.0".
    const int version = PQserverVersion(conn);
    if (version < kOldestServer)
        return refuse("The database server runs PostgreSQL " + std::to_string(version / 10000) + "." + std::to_string(version % 10000 / 100)
                      + "; this program needs version 13 or later.", DataErrorKind::NotMemberDatabase);
    // Dates travel as 'YYYY-MM-DD HH:MM:SS', texts as UTF-8 and floating
    // values in their shortest exact form, as on SQLite.
    PGresult *setup = PQexec(conn, "SET datestyle TO 'ISO, YMD'; SET client_encoding TO 'UTF8'; "
                                   "SET extra_float_digits TO 1; SET standard_conforming_strings TO on");
    // The message is copied before PQclear, because it belongs to the result.
    const bool setUp = PQresultStatus(setup) == PGRES_COMMAND_OK;
    const std::string setupError = setUp ? std::string() : resultMessage(setup, conn);
    PQclear(setup);
    if (!setUp)
        return refuse("Cannot set up the database session: " + setupError, DataErrorKind::ServerUnreachable);

    // Checked only when the caller asks. The single version row must exist. A denied read is told
    // apart from a missing table by its SQLSTATE, and it is tested first, because a denied read
    // also has no rows.
    if (m_requireSchema) {
        PGresult *marker = PQexec(conn, "SELECT version FROM tallyon_schema");
        const bool found = PQresultStatus(marker) == PGRES_TUPLES_OK && PQntuples(marker) == 1;
        const int stored = found ? std::atoi(PQgetvalue(marker, 0, 0)) : 0;
        const char *state = PQresultErrorField(marker, PG_DIAG_SQLSTATE);
        const bool denied = state && std::strcmp(state, "42501") == 0; // insufficient_privilege
        const std::string deniedText = denied ? resultMessage(marker, conn) : std::string();
        PQclear(marker);
        const std::string db = PQdb(conn);
        if (denied)
            return refuse("The role \"" + std::string(PQuser(conn)) + "\" may not read the database \"" + db + "\" ("
                          + deniedText
                          + "); nothing was written. A till's role needs SELECT, INSERT, UPDATE and DELETE on the "
                            "tables and USAGE on the sequences.",
                          DataErrorKind::RightsMissing);
        if (!found)
            return refuse("The database \"" + db
                          + "\" is not a Tallyon member database (it has no tallyon_schema table); "
                            "nothing was written. Create it with tallyon-sql --copy-to.",
                          DataErrorKind::NotMemberDatabase);
        // Any other number is refused, older or newer alike. For example, with a stored 3 and a
        // program version of 4, nothing is read.
        if (stored != schema::kPostgresSchemaVersion)
            return refuse("The database \"" + db + "\" has schema version " + std::to_string(stored)
                          + "; this program reads version " + std::to_string(schema::kPostgresSchemaVersion) + ".",
                          DataErrorKind::NotMemberDatabase);
    }

    // The tables' columns by (table, column number), so a result column
    // gets the kind and the spelling its schema declares.
    PGresult *cols = PQexec(conn, "SELECT c.oid, a.attnum, c.relname, a.attname FROM pg_class c"
                                  " JOIN pg_attribute a ON a.attrelid = c.oid"
                                  " WHERE c.relnamespace = to_regnamespace(current_schema()) AND c.relkind = 'r'"
                                  " AND a.attnum > 0 AND NOT a.attisdropped");
    // A failed catalogue query is not fatal. The map then stays empty, and packet() types every
    // column from its server type.
    if (PQresultStatus(cols) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(cols); ++r) {
            const schema::Table *table = schema::findTable(PQgetvalue(cols, r, 2));
            if (!table)
                continue;
            const std::string name = PQgetvalue(cols, r, 3);
            // Only tables and columns the schema declares are mapped, keyed by table oid and
            // attribute number. Other tables of the schema are left out.
            for (const schema::Column &c : table->columns)
                if (sameName(c.name, name))
                    m_columns[{static_cast<unsigned>(std::strtoul(PQgetvalue(cols, r, 0), nullptr, 10)),
                               std::atoi(PQgetvalue(cols, r, 1))}] = schema::fieldOf(c);
        }
    }
    PQclear(cols);
    // The session is adopted only after every check has passed. A refused connect therefore never
    // leaves a half-checked session in m_conn.
    m_conn = conn;
    m_error.clear();
    m_errorKind = DataErrorKind::Other;
    return true;
}

// A session that dies inside a transaction is not made again here. The statement fails in fail(),
// so the caller learns that the transaction is gone. If connecting again fails, the stored
// failure() is thrown.
pg_conn *PgConnection::live()
{
    // A session the server ended between statements (a restart, an
    // administrator) is made again before the next statement instead of
    // failing it: nothing was under way, so nothing is lost or repeated.
    if (connected() && !(PQtransactionStatus(m_conn) == PQTRANS_IDLE && endedWhileIdle(m_conn)))
        return m_conn;
    if (!connect())
        throw failure();
    return m_conn;
}

// Always throws. Server errors keep the connection and map their SQLSTATE through kindOfState().
void PgConnection::fail(const char *message, const pg_result *result)
{
    // Errors of the link itself come from libpq without a server code, or
    // with a connection-class one (08..., or 57P.. when the server shuts
    // down); the connection is then dropped and made again on next use.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    // For example, 08006 (connection_failure) and 57P01 (admin_shutdown) drop the link. 23505 (a
    // unique violation) is thrown with kind Other, and the session stays.
    const bool lost = PQstatus(m_conn) != CONNECTION_OK || code.empty() || code.rfind("08", 0) == 0
        || code.rfind("57P", 0) == 0;
    if (lost) {
        const std::string text = trimmed(message);
        PQfinish(m_conn);
        m_conn = nullptr;
        // The prepared names died with the session. m_columns is refilled by the next connect().
        m_prepared.clear();
        throw DataError("The connection to the database server was lost (" + text
                            + "). Nothing of the unfinished operation was stored; try again when the server is back.",
                        DataErrorKind::ConnectionLost);
    }
    throw DataError(message, kindOfState(code));
}

// All parameters travel as text except Bytes. texts keeps each string alive until the call
// returns. Parameter types are left to the server (nullptr or 0 types), so it infers each one from
// the statement.
PgResult PgConnection::exec(std::string_view sql, const std::vector<Value> &params, bool prepare)
{
    PGconn *conn = live();
    std::vector<std::string> texts(params.size());
    std::vector<const char *> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        // A null pointer in values is how libpq sends SQL NULL.
        if (isNull(params[i]))
            continue;
        texts[i] = paramText(params[i]);
        values[i] = texts[i].c_str();
        lengths[i] = static_cast<int>(texts[i].size());
        formats[i] = std::holds_alternative<Bytes>(params[i]) ? 1 : 0;
    }
    const int n = static_cast<int>(params.size());
    PGresult *r = nullptr;
    if (prepare) {
        // The cache is keyed by the statement text. Names count up with the cache's size: the
        // first prepared text is tallyon_1, the next tallyon_2, and so on for that session.
        auto it = m_prepared.find(sql);
        if (it == m_prepared.end()) {
            const std::string name = "tallyon_" + std::to_string(m_prepared.size() + 1);
            PgResult made(PQprepare(conn, name.c_str(), std::string(sql).c_str(), 0, nullptr));
            // A failed prepare throws before the cache entry is made, so the same text is prepared
            // again on its next use.
            if (PQresultStatus(made.handle()) != PGRES_COMMAND_OK)
                fail(resultMessage(made.handle(), conn).c_str(), made.handle());
            it = m_prepared.emplace(std::string(sql), name).first;
        }
        r = PQexecPrepared(conn, it->second.c_str(), n, values.data(), lengths.data(), formats.data(), 0);
    } else {
        r = PQexecParams(conn, std::string(sql).c_str(), n, nullptr, values.data(), lengths.data(), formats.data(), 0);
    }
    // The result is wrapped before the status is checked, so the throw in fail() still clears it.
    PgResult result(r);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(resultMessage(r, conn).c_str(), r);
    return result;
}

// PQexec without parameters accepts several statements separated by semicolons. This is used for
// scripts, and only the returned result is checked.
void PgConnection::execScript(const std::string &sql)
{
    PGconn *conn = live();
    PgResult result(PQexec(conn, sql.c_str()));
    if (PQresultStatus(result.handle()) != PGRES_COMMAND_OK && PQresultStatus(result.handle()) != PGRES_TUPLES_OK)
        fail(resultMessage(result.handle(), conn).c_str(), result.handle());
}

// Only the COPY ... FROM STDIN status counts as success. Anything else, a completed command
// included, is thrown.
void PgConnection::beginCopy(const std::string &sql)
{
    PGconn *conn = live();
    PgResult result(PQexec(conn, sql.c_str()));
    if (PQresultStatus(result.handle()) != PGRES_COPY_IN)
        fail(resultMessage(result.handle(), conn).c_str(), result.handle());
}

void PgConnection::putCopyData(const std::string &data)
{
    // Writes on the session that beginCopy() opened, not through live(): the COPY under way
    // belongs to that session. PQputCopyData returns 1 on success, and anything else is an error.
    if (PQputCopyData(m_conn, data.data(), static_cast<int>(data.size())) != 1)
        fail(trimmed(PQerrorMessage(m_conn)).c_str(), nullptr);
}

void PgConnection::finishCopy()
{
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        fail(trimmed(PQerrorMessage(m_conn)).c_str(), nullptr);
    // The first result after the end of the copy carries its outcome. The remaining results are
    // drained, so the connection is ready for the next command before any error is thrown.
    PgResult result(PQgetResult(m_conn));
    const bool ok = PQresultStatus(result.handle()) == PGRES_COMMAND_OK;
    const std::string message = ok ? std::string() : resultMessage(result.handle(), m_conn);
    const char *state = ok ? nullptr : PQresultErrorField(result.handle(), PG_DIAG_SQLSTATE);
    while (PGresult *rest = PQgetResult(m_conn))
        PQclear(rest);
    // Thrown directly rather than through fail(): a rejected copy does not drop the connection.
    if (!ok)
        throw DataError(message, kindOfState(state ? state : ""));
}

// An active command or a failed transaction (INERROR) still counts as in a transaction. IDLE and
// UNKNOWN do not.
bool PgConnection::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

// Any error of the ROLLBACK is ignored, and its result is cleared. With no session or no
// transaction, nothing is sent.
void PgConnection::rollbackQuietly()
{
    if (connected() && inTransaction())
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

// On a miss, def is left untouched and false is returned.
bool PgConnection::tableColumn(unsigned tableOid, int column, FieldDef &def) const
{
    const auto it = m_columns.find({tableOid, column});
    if (it == m_columns.end())
        return false;
    def = it->second;
    return true;
}

// PQftable and PQftablecol name the table and column a result column was read from. A computed
// column has neither, so it gets its name and type from the server alone.
DataPacket PgConnection::packet(const PgResult &result) const
{
    DataPacket p;
    PGresult *r = result.handle();
    const int n = result.columns();
    std::vector<bool> declared(static_cast<std::size_t>(n));
    p.fields.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FieldDef &f = p.fields[static_cast<std::size_t>(i)];
        const std::string name = PQfname(r, i);
        FieldDef column;
        if (tableColumn(PQftable(r, i), PQftablecol(r, i), column)) {
            // Unquoted names come back in lower case: the schema's spelling
            // is what the screens look fields up by.
            const bool sameColumn = lowerAscii(column.name) == name;
            f = column;
            if (!sameColumn)
                f.name = name;
            declared[static_cast<std::size_t>(i)] = true;
        } else {
            f.name = name;
            f.type = typeOfOid(PQftype(r, i));
        }
    }
    const int rows = result.rows();
    p.rows.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        Row values;
        values.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            values.push_back(result.value(row, i));
        p.rows.push_back(std::move(values));
    }
    // Every column's type is known: from the schema, else from the
    // server's type of the value.
    settlePacket(p, declared, std::vector<bool>(static_cast<std::size_t>(n), true));
    return p;
}

// Returns the first problem found. It refuses a password in the string, a named password file that
// cannot be found, or a password file other users can read. A missing default password file is no
// problem.
std::optional<DataError> connInfoProblem(const std::string &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        std::string message = "The database connection string cannot be read: "
            + trimmed(error ? error : "out of memory");
        PQfreemem(error);
        return DataError(message, DataErrorKind::BadSetting);
    }
    std::optional<DataError> problem;
    std::string passfile;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string keyword = o->keyword;
        if (keyword == "password")
            problem = DataError("The database connection string holds a password. Put the password in ~/.pgpass, or in "
                                "a file named by passfile= that only you can read (mode 0600), and remove it from the "
                                "setting.",
                                DataErrorKind::BadSetting);
        else if (keyword == "passfile")
            passfile = o->val;
    }
    PQconninfoFree(options);
    if (problem)
        return problem;
    const bool named = !passfile.empty();
    if (!named)
        passfile = defaultPasswordFile();
    struct stat st {};
    if (passfile.empty() || ::stat(passfile.c_str(), &st) != 0) {
        // Without a password file libpq asks the server without one; only a
        // file the setting names must be there.
        if (named)
            return DataError("The password file " + passfile + " cannot be read.", DataErrorKind::BadSetting);
        return std::nullopt;
    }
    // Only regular files are checked. For example, mode 0644 & 077 = 044 is refused, and 0600
    // passes.
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        return DataError("The password file " + passfile
                             + " can be read by other users; make it readable by you only (chmod 600).",
                         DataErrorKind::PasswordFileOpen, passfile);
    return std::nullopt;
}

// Tries PGPASSFILE, then $HOME/.pgpass, then the home directory from the user's passwd entry. It
// is empty when none is known.
std::string defaultPasswordFile()
{
    if (const char *env = std::getenv("PGPASSFILE"); env && *env)
        return env;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.pgpass";
    if (const passwd *pw = ::getpwuid(::getuid()))
        return std::string(pw->pw_dir) + "/.pgpass";
    return {};
}

// An empty text means the string has no problem.
std::string checkConnInfo(const std::string &conninfo)
{
    const std::optional<DataError> problem = connInfoProblem(conninfo);
    return problem ? problem->what() : std::string();
}

// A string that cannot be parsed gives empty parts, without the fallbacks below.
ConnInfoParts connInfoParts(const std::string &conninfo)
{
    ConnInfoParts parts;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return parts;
    std::string hostaddr;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string keyword = o->keyword;
        if (keyword == "host")
            parts.host = o->val;
        else if (keyword == "hostaddr")
            hostaddr = o->val;
        else if (keyword == "port")
            parts.port = o->val;
        else if (keyword == "dbname")
            parts.dbname = o->val;
        else if (keyword == "user")
            parts.user = o->val;
    }
    PQconninfoFree(options);
    // A host name is preferred, and the numeric hostaddr is shown only when no host is given.
    if (parts.host.empty())
        parts.host = hostaddr;
    // These fallbacks follow libpq's defaults: the user is PGUSER, else the effective user's login
    // name. The database is named after the user.
    if (parts.user.empty()) {
        if (const char *env = std::getenv("PGUSER"); env && *env)
            parts.user = env;
        else if (const passwd *pw = ::getpwuid(::geteuid()))
            parts.user = pw->pw_name;
    }
    if (parts.dbname.empty())
        parts.dbname = parts.user;
    return parts;
}

std::string connectionApplicationName()
{
    char host[256] = {};
    // sizeof host - 1 keeps the last byte zero, so a truncated name is still terminated. If
    // gethostname fails, the name is just "tallyon ".
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    return std::string("tallyon ") + host;
}

} // namespace tallyon
