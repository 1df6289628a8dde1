// Prepared statements and the reading of results into data packets.
#include "statement.h"

#include "dataerror.h"
#include "jetsql.h"
#include "pgconnection.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace tallyon {
namespace {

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

std::uint32_t charCount(const std::string &s)
{
    std::uint32_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

Value convert(const Value &v, FieldType type)
{
    if (isNull(v))
        return v;
    switch (type) {
    case FieldType::Boolean:
        if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v))
            return Value{valueToDouble(v) != 0};
        break;
    case FieldType::Float:
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return Value{static_cast<double>(*i)};
        break;
    case FieldType::Integer:
        if (const auto *d = std::get_if<double>(&v); d && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
            return Value{static_cast<std::int64_t>(*d)};
        break;
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::DateTime:
        if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v))
            return Value{valueToText(v)};
        break;
    default:
        break;
    }
    return v;
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view jet) : m_db(db)
{
    const std::string sql = JetSql::translate(jet);
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, &tail) != SQLITE_OK)
        fail();
    if (!m_stmt)
        throw DataError("Invalid SQL statement; the text holds no statement.");
    if (!onlyBlanksAndSemicolons(tail)) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DataError("Characters found after end of SQL statement.");
    }
}

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt, bool owned) : m_db(db), m_stmt(stmt), m_owned(owned) {}

Statement Statement::raw(sqlite3 *db, std::string_view sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw DataError(sqlite3_errmsg(db));
    return Statement(db, stmt);
}

Statement Statement::borrowed(sqlite3 *db, sqlite3_stmt *stmt)
{
    return Statement(db, stmt, false);
}

Statement Statement::postgres(PgConnection &pg, std::string_view jet, bool prepare)
{
    Statement st(nullptr, nullptr, false);
    st.m_pg = &pg;
    st.m_pgSql = JetSql::translate(jet, SqlDialect::PostgreSQL);
    st.m_pgPrepare = prepare;
    return st;
}

Statement Statement::postgresSql(PgConnection &pg, std::string sql, bool prepare)
{
    Statement st(nullptr, nullptr, false);
    st.m_pg = &pg;
    st.m_pgSql = std::move(sql);
    st.m_pgPrepare = prepare;
    return st;
}

void Statement::runOnServer()
{
    m_result = std::make_unique<PgResult>(m_pg->exec(m_pgSql, m_params, m_pgPrepare));
    m_row = -1;
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_owned) {
        sqlite3_finalize(m_stmt);
    } else {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_owned(other.m_owned), m_pg(other.m_pg),
      m_pgSql(std::move(other.m_pgSql)), m_pgPrepare(other.m_pgPrepare), m_params(std::move(other.m_params)),
      m_result(std::move(other.m_result)), m_row(other.m_row)
{
    other.m_stmt = nullptr;
}

void Statement::fail() const
{
    throw DataError(sqlite3_errmsg(m_db));
}

void Statement::bind(int index, const Value &v)
{
    if (m_pg) {
        if (index < 1)
            throw DataError("Parameter " + std::to_string(index) + " does not exist.");
        if (m_params.size() < static_cast<std::size_t>(index))
            m_params.resize(static_cast<std::size_t>(index));
        m_params[static_cast<std::size_t>(index - 1)] = v;
        m_result.reset();
        return;
    }
    int rc = SQLITE_OK;
    switch (v.index()) {
    case 0: rc = sqlite3_bind_null(m_stmt, index); break;
    case 1: rc = sqlite3_bind_int64(m_stmt, index, std::get<std::int64_t>(v)); break;
    case 2: rc = sqlite3_bind_double(m_stmt, index, std::get<double>(v)); break;
    case 3: {
        const std::string &s = std::get<std::string>(v);
        rc = sqlite3_bind_text(m_stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: rc = sqlite3_bind_int(m_stmt, index, std::get<bool>(v) ? 1 : 0); break;
    case 5: {
        const std::string &s = std::get<Bytes>(v).data;
        rc = sqlite3_bind_blob(m_stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        fail();
}

bool Statement::step()
{
    if (m_pg) {
        if (!m_result)
            runOnServer();
        return ++m_row < m_result->rows();
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

int Statement::run()
{
    if (m_pg) {
        runOnServer();
        m_row = m_result->rows();
        return m_result->changed();
    }
    while (step()) {
    }
    return sqlite3_stmt_readonly(m_stmt) ? 0 : sqlite3_changes(m_db);
}

Value Statement::column(int i) const
{
    if (m_pg) {
        if (!m_result || m_row < 0 || m_row >= m_result->rows() || i < 0 || i >= m_result->columns())
            return Value{};
        return m_result->value(m_row, i);
    }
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

DataPacket Statement::readAll()
{
    if (m_pg) {
        if (!m_result)
            runOnServer();
        return m_pg->packet(*m_result);
    }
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
            if (sqlite3_table_column_metadata(m_db, dbName, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc)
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
    // Computed columns have no declared type: take it from their values.
    for (int i = 0; i < n; ++i) {
        const std::size_t c = static_cast<std::size_t>(i);
        FieldDef &f = p.fields[c];
        if (!declared[c]) {
            bool anyText = false, anyFloat = false, anyInt = false, anyBlob = false;
            std::uint32_t longest = 0;
            for (const Row &r : p.rows) {
                switch (r[c].index()) {
                case 1: anyInt = true; break;
                case 2: anyFloat = true; break;
                case 3:
                    anyText = true;
                    longest = std::max(longest, charCount(std::get<std::string>(r[c])));
                    break;
                case 5: anyBlob = true; break;
                default: break;
                }
            }
            if (anyText || (!anyInt && !anyFloat && !anyBlob)) {
                f.type = FieldType::Text;
                f.size = std::max<std::uint32_t>(longest, 255);
            } else if (anyBlob) {
                f.type = FieldType::Blob;
            } else {
                f.type = anyFloat ? FieldType::Float : FieldType::Integer;
            }
        }
        if (f.type == FieldType::Text && (f.size == 0))
            f.size = 255;
        if (f.type != FieldType::Blob)
            for (Row &r : p.rows)
                r[c] = convert(r[c], f.type);
    }
    return p;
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

} // namespace tallyon
