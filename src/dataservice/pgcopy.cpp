// Copying the member database between an SQLite file and a PostgreSQL
// server. Rows go to the server through COPY (a shop's million bills take
// seconds, not minutes) and come back through a cursor in batches, inside
// one snapshot, so a copy taken while the shop works is still consistent.
#include "pgcopy.h"

#include "asciicase.h"
#include "backup.h"
#include "dataerror.h"
#include "pgconnection.h"
#include "schema.h"
#include "sqlitebackend.h"
#include "sqltext.h"
#include "statement.h"

#include <sqlite3.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tallyon::pgcopy {
namespace {

/// Closes an SQLite connection on scope exit.
struct SqliteFile {
    // Null until sqlite3_open_v2 sets it. The handle is closed whenever it is set, also after a
    // failed open, whose handle still carries the message that sqlite3_errmsg reads.
    sqlite3 *db = nullptr;
    ~SqliteFile()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

// Lists the table's columns in schema order, comma separated. With pg the names are lower-cased
// and bare, as the server folds unquoted names; otherwise each goes through sqlIdentifier. Both
// forms keep the same order, so values line up by position between the SELECT, the COPY and the
// INSERT.
std::string columnList(const schema::Table &t, bool pg)
{
    std::string out;
    for (const schema::Column &c : t.columns)
        out += (out.empty() ? "" : ", ") + (pg ? lowerAscii(c.name) : sqlIdentifier(c.name));
    return out;
}

/// One cell in the text form of COPY: \N for null, backslash escapes for
/// the characters that separate fields and rows.
void appendCopyField(std::string &out, const Value &v)
{
    // Escapes one character at a time, so a tab inside "a\tb" becomes a backslash and a t, and a
    // literal backslash is doubled.
    auto appendText = [&out](const std::string &text) {
        for (const char ch : text) {
            switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += ch; break;
            }
        }
    };
    struct Visitor {
        std::string &out;
        decltype(appendText) &text;
        // The null marker cannot be confused with text, because any backslash in text is doubled.
        void operator()(std::monostate) const { out += "\\N"; }
        void operator()(std::int64_t i) const { out += std::to_string(i); }
        // to_chars writes the shortest form that reads back as the same double, which fits in 32
        // bytes.
        void operator()(double d) const
        {
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, d);
            out.append(buf, r.ptr);
        }
        void operator()(const std::string &s) const { text(s); }
        // Written as 1 or 0 rather than true or false.
        void operator()(bool b) const { out += b ? "1" : "0"; }
        // A blob's bytes go through the same escaping as text.
        void operator()(const Bytes &b) const { text(b.data); }
    };
    std::visit(Visitor{out, appendText}, v);
}

/// Why v cannot go into the server's money column (numeric(19,4): finite,
/// below 10^15), or empty when it can. A null can.
std::string unfitAmount(const Value &v)
{
    // A null fits, and so does a boolean, which is 0 or 1.
    if (std::holds_alternative<std::monostate>(v) || std::holds_alternative<bool>(v))
        return {};
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::abs(static_cast<double>(*i)) < 1e15 ? std::string() : std::to_string(*i);
    if (const auto *d = std::get_if<double>(&v)) {
        // A NaN fails this comparison, so NaN and infinities are reported with their text.
        if (std::abs(*d) < 1e15)
            return {};
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    // Text stored in an amount column (the file's columns take any value).
    const std::string text = valueToText(v);
    double parsed = 0;
    // The whole text must parse as a number below 10^15: "12.5" fits, while "12 kg" or " 12"
    // (from_chars takes no leading blank) is reported quoted, as "'12 kg'".
    const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size() && std::abs(parsed) < 1e15)
        return {};
    return "'" + text + "'";
}

// Returns the larger of the table's highest row_id and its sqlite_sequence entry, or 0 for an
// empty table with no entry. For example, rows up to 40 with seq 55 give 55.
long long highestKeyEverGiven(sqlite3 *db, std::string_view table)
{
    long long highest = 0;
    Statement max = sqliteStatement(db, "SELECT COALESCE(MAX(row_id), 0) FROM " + sqlIdentifier(table));
    if (max.step())
        highest = valueToInt(max.column(0));
    // AUTOINCREMENT never gives a key twice, even after the newest rows were
    // deleted; the server's sequence must not either.
    Statement seq = sqliteStatement(db, "SELECT seq FROM sqlite_sequence WHERE name = ?");
    seq.bind(1, Value{std::string(table)});
    if (seq.step())
        highest = std::max<long long>(highest, valueToInt(seq.column(0)));
    return highest;
}

} // namespace

// Returns the number of rows copied over all tables. The server must be empty and use UTF8. The
// schema and every row go in one server transaction, so a failure leaves the target empty again.
long long copyToPostgres(const std::string &sqlitePath, const std::string &conninfo, const CopyProgress &progress)
{
    const backup::Result check = backup::checkBackupFile(sqlitePath);
    if (!check.ok())
        throw DataError("The database " + sqlitePath + " is not copied: " + check.message);
    // Without the schema requirement, because the target has no schema yet.
    PgConnection pg(conninfo, false);
    if (!pg.connected())
        throw pg.failure();
    {
        // Counts tables, views, materialized views, sequences, foreign and partitioned tables in
        // the current schema. Any one of them refuses the copy.
        PgResult objects = pg.exec("SELECT count(*) FROM pg_class WHERE relnamespace = to_regnamespace(current_schema())"
                                   " AND relkind IN ('r', 'v', 'm', 'S', 'f', 'p')");
        if (valueToInt(objects.value(0, 0)) > 0)
            throw DataError("The target database is not empty; copy into a new, empty database (createdb).");
        PgResult encoding = pg.exec("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()");
        if (valueToText(encoding.value(0, 0)) != "UTF8")
            throw DataError("The target database does not use the UTF8 encoding; create it with createdb -E UTF8 -T template0.");
    }

    SqliteFile file;
    if (sqlite3_open_v2(sqlitePath.c_str(), &file.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw DataError(std::string(sqlite3_errmsg(file.db)) + ": " + sqlitePath);
    long long copied = 0;
    int tablesDone = 0;
    // Begun before the schema script, so the rollback in the catch also removes the created
    // tables.
    pg.exec("BEGIN");
    try {
        // One read transaction on the file: every table from the same moment.
        execRaw(file.db, "BEGIN");
        pg.execScript(schema::postgresSchema());
        for (const schema::Table &t : schema::tables()) {
            Statement rows = sqliteStatement(file.db, "SELECT " + columnList(t, false) + " FROM " + sqlIdentifier(t.name)
                                                         + " ORDER BY row_id");
            const int n = static_cast<int>(t.columns.size());
            // The index of the AutoNumber column (the last one if there are several, else 0). It
            // is used only to name the row in the error.
            int rowId = 0;
            for (int i = 0; i < n; ++i)
                if (t.columns[static_cast<std::size_t>(i)].kind == schema::ColumnKind::AutoNumber)
                    rowId = i;
            // The column list has the same order as the SELECT above, so the fields of each line
            // match.
            pg.beginCopy("COPY " + lowerAscii(t.name) + " (" + columnList(t, true) + ") FROM STDIN");
            std::string buffer;
            while (rows.step()) {
                for (int i = 0; i < n; ++i) {
                    if (i)
                        buffer += '\t';
                    const Value v = rows.column(i);
                    // The server would refuse it as a "numeric field overflow"
                    // without saying where: named here, before anything stays.
                    if (t.columns[static_cast<std::size_t>(i)].kind == schema::ColumnKind::Double) {
                        if (const std::string unfit = unfitAmount(v); !unfit.empty()) {
                            const std::string where = lowerAscii(t.name) + "."
                                + lowerAscii(t.columns[static_cast<std::size_t>(i)].name) + " of row_id "
                                + valueToText(rows.column(rowId));
                            throw DataError(where + " holds " + unfit
                                                + ", which is no amount of 4 decimal places below 10^15; correct it, "
                                                  "then copy again (nothing was copied).",
                                            DataErrorKind::AmountOutOfRange, where + " = " + unfit);
                        }
                    }
                    appendCopyField(buffer, v);
                }
                buffer += '\n';
                ++copied;
                // Sent in chunks of just over 1 MiB so that memory stays bounded. Each chunk ends
                // at the end of a row.
                if (buffer.size() > (1 << 20)) {
                    pg.putCopyData(buffer);
                    buffer.clear();
                }
            }
            if (!buffer.empty())
                pg.putCopyData(buffer);
            pg.finishCopy();
            const long long highest = highestKeyEverGiven(file.db, t.name);
            // With keys given, is_called is true and the next key is highest+1; for example, 55
            // gives 56. With none, setval(seq, 1, false) makes the next key 1, since the value
            // passed may not be 0.
            pg.exec("SELECT setval(pg_get_serial_sequence($1, 'row_id'), $2, $3)",
                    {Value{lowerAscii(t.name)}, Value{std::int64_t{std::max(highest, 1LL)}}, Value{highest > 0}});
            if (progress)
                progress(++tablesDone, static_cast<int>(schema::tables().size()), copied);
        }
        execRaw(file.db, "COMMIT");
        pg.exec("COMMIT");
    } catch (...) {
        // The SQLite read transaction ends when file closes at the exit of the function.
        pg.rollbackQuietly();
        throw;
    }
    // Statistics for the planner; without them the first statistics screens
    // read every row. Only the program's own tables: the system catalogs
    // are the server's business, and a shop's role may not touch them.
    std::string tables;
    for (const schema::Table &t : schema::tables())
        tables += (tables.empty() ? "" : ", ") + lowerAscii(t.name);
    // Run after the commit, so if it throws, the copied data stays on the server.
    pg.exec("ANALYZE " + tables);
    return copied;
}

// Writes into a ".partial" file, checks it, and only then gives it the final name, so that name
// never shows an unfinished copy. Returns the rows copied.
long long copyFromPostgres(const std::string &conninfo, const std::string &sqlitePath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(sqlitePath, ec))
        throw DataError("The file " + sqlitePath + " exists; the copy is written to a new file only.");
    // The default schema requirement applies: the source must be a member database of this schema
    // version.
    PgConnection pg(conninfo);
    if (!pg.connected())
        throw pg.failure();

    const std::string partial = sqlitePath + ".partial";
    // Removes any leftover from an earlier attempt; errors are ignored.
    fs::remove(partial, ec);
    long long copied = 0;
    try {
        SqliteFile file;
        if (sqlite3_open_v2(partial.c_str(), &file.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw DataError(std::string(sqlite3_errmsg(file.db)) + ": " + partial);
        execRaw(file.db, schema::sqliteSchema().c_str());
        execRaw(file.db, "BEGIN");
        // One snapshot of the server: every table from the same moment.
        pg.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        for (const schema::Table &t : schema::tables()) {
            const std::size_t n = t.columns.size();
            std::string marks;
            for (std::size_t i = 0; i < n; ++i)
                marks += i ? ", ?" : "?";
            Statement insert = sqliteStatement(file.db, "INSERT INTO " + sqlIdentifier(t.name) + " (" + columnList(t, false)
                                                           + ") VALUES (" + marks + ")");
            // The same cursor name serves every table, so the CLOSE below must come before the
            // next DECLARE. The cursor lives only inside this transaction.
            pg.exec("DECLARE tallyon_rows NO SCROLL CURSOR FOR SELECT " + columnList(t, true) + " FROM "
                    + lowerAscii(t.name) + " ORDER BY row_id");
            for (;;) {
                // Batches of 5000 rows keep memory bounded; an empty batch means the table is
                // done.
                const PgResult batch = pg.exec("FETCH 5000 FROM tallyon_rows");
                if (batch.rows() == 0)
                    break;
                for (int r = 0; r < batch.rows(); ++r) {
                    for (std::size_t i = 0; i < n; ++i)
                        insert.bind(static_cast<int>(i + 1), batch.value(r, static_cast<int>(i)));
                    insert.run();
                    ++copied;
                }
            }
            pg.exec("CLOSE tallyon_rows");
            const PgResult seqName = pg.exec("SELECT pg_get_serial_sequence($1, 'row_id')", {Value{lowerAscii(t.name)}});
            const PgResult seq = pg.exec("SELECT last_value, is_called FROM " + valueToText(seqName.value(0, 0)));
            // While is_called is false, last_value has not been handed out yet, so the last key
            // given is one less. A fresh sequence (1, false) gives 0; after 55 keys, (55, true)
            // gives 55.
            const long long last = valueToInt(seq.value(0, 0)) - (std::get<bool>(seq.value(0, 1)) ? 0 : 1);
            Statement raise = sqliteStatement(file.db, "UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?");
            raise.bind(1, Value{std::int64_t{last}});
            raise.bind(2, Value{std::string(t.name)});
            // The UPDATE changes only an entry the inserts already made, and MAX keeps a higher
            // one. With no entry, one is added only when the server gave keys.
            if (raise.run() == 0 && last > 0) {
                Statement add = sqliteStatement(file.db, "INSERT INTO sqlite_sequence(name, seq) VALUES (?, ?)");
                add.bind(1, Value{std::string(t.name)});
                add.bind(2, Value{std::int64_t{last}});
                add.run();
            }
        }
        pg.exec("COMMIT");
        execRaw(file.db, "COMMIT");
    } catch (...) {
        pg.rollbackQuietly();
        fs::remove(partial, ec);
        throw;
    }
    // file was closed at the end of the try block, so the check sees the finished file.
    const backup::Result check = backup::checkBackupFile(partial);
    if (!check.ok()) {
        fs::remove(partial, ec);
        throw DataError("The copy failed its check: " + check.message);
    }
    // link() refuses an existing name, so a file made meanwhile is kept.
    if (::link(partial.c_str(), sqlitePath.c_str()) != 0) {
        fs::remove(partial, ec);
        throw DataError("The file " + sqlitePath + " cannot be written (it may exist now).");
    }
    fs::remove(partial, ec);
    return copied;
}

} // namespace tallyon::pgcopy
