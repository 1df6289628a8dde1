/*
 * Imports an Access 2000 (Jet 4) .mdb file into a new SQLite database built from the program's
 * schema, and never writes over an existing target. importFile first refuses a target that exists
 * and a source whose header is unusable. Importer then opens the file through mdbtools and copies
 * each user table the schema knows, converting column by column with convert. It adds the test
 * member row if missing and compares each member's balance with recharges and bills. All of this
 * is written to target.partial, which must pass the backup integrity check before it is
 * hard-linked to the target name. Every refusal on the way is thrown as a Refusal and becomes the
 * Result's outcome and message. importIsolated and runImport run importFile in a forked child, so
 * a child that does not exit normally is reported as a damaged file instead of ending the caller.
 */
#include "mdbimport.h"

#include "amount.h"
#include "asciicase.h"
#include "backup.h"
#include "jetdate.h"
#include "schema.h"

#include <mdbtools.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tallyon::mdbimport {

namespace {

namespace fs = std::filesystem;

// Jet 4 page size: the header read, the file-size rule and every bound on offsets into mdb->pg_buf
// use it.
constexpr std::size_t kPage = 4096;

/// A refusal on the way: the outcome and its message.
struct Refusal {
    // Thrown as an exception from the helpers and Importer and caught only in importFile, which
    // turns it into the Result.
    Outcome outcome;
    std::string message;
};

// The part of the header page from 0x18 is stored scrambled with a fixed
// RC4 key; the encryption key of the pages lies inside it.
void rc4(const unsigned char *key, std::size_t keyLen, unsigned char *data, std::size_t len)
{
    // Standard RC4 key schedule: the permutation is mixed with the key bytes, repeating the key
    // cyclically via i % keyLen.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLen]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    // The keystream is XORed into data in place, so the same call both scrambles and unscrambles.
    for (std::size_t n = 0, i = 0, j = 0; n < len; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// Little-endian whatever the host order; p[3] is widened to uint32 first so shifting it into bit
// 31 does not go through a signed int.
std::uint32_t le32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Builds from the most significant byte p[7] down, e.g. bytes 10 27 00 00 00 00 00 00 give 0x2710
// = 10000; the cast keeps the top bit as the sign.
std::int64_t le64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// Copies the eight bytes as the host's double, which matches the file's little-endian layout on a
// little-endian host.
double leDouble(const unsigned char *p)
{
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

/// A Jet date serial as the stored text. Before 1899-12-30 the whole days
/// count back while the fraction is still the time of day forward.
std::optional<std::string> dateText(double serial)
{
    // NaN, infinities and serials beyond three million days are refused before any arithmetic, so
    // seconds stays far inside long long (3e6 × 86400 ≈ 2.6e11).
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return std::nullopt;
    const double whole = std::trunc(serial);
    // Example: serial -1.25 gives whole -1 and fraction 0.25, so seconds = -86400 + 21600 =
    // -64800, six in the morning of the day before the base date.
    const long long seconds =
        static_cast<long long>(whole) * 86400 + std::llround(std::fabs(serial - whole) * 86400.0);
    const auto base = fromSerial(0);
    const auto d = dateAdd("s", seconds, *base);
    // A date outside years 100 to 9999 is refused, as is a failed addition.
    if (!d || d->year < 100 || d->year > 9999)
        return std::nullopt;
    return formatStorage(*d);
}

// units are ten-thousandths, turned into text by the Amount rules.
std::string amountText(std::int64_t units)
{
    return Amount::fromUnits(units).text();
}

// Owns the output connection; the destructor closes it unless importFile already closed it and set
// db to null.
struct Db {
    sqlite3 *db = nullptr;
    ~Db()
    {
        if (db)
            sqlite3_close(db);
    }
    // Runs one or more statements; any SQLite error becomes a Failed refusal carrying SQLite's
    // message.
    void exec(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string m = err ? err : "?";
            sqlite3_free(err);
            throw Refusal{Outcome::Failed, "新数据库写入失败：" + m};
        }
    }
};

// Throws on a failed prepare, so every Stmt that exists holds a prepared statement, finalized when
// it leaves scope.
struct Stmt {
    sqlite3_stmt *st = nullptr;
    Stmt(sqlite3 *db, const std::string &sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw Refusal{Outcome::Failed, std::string("新数据库写入失败：") + sqlite3_errmsg(db)};
    }
    ~Stmt() { sqlite3_finalize(st); }
};

// Deleters that let unique_ptr close the mdbtools handle and free a table definition on every exit
// path, including throws.
struct MdbCloser {
    void operator()(MdbHandle *m) const { mdb_close(m); }
};
struct TableCloser {
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};

/// One value as it is bound into the new file.
struct Cell {
    // kind alone decides which sqlite3_bind call is used; the fields that do not belong to that
    // kind are ignored.
    enum Kind { Null, Int, Real, Text } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

/// What a column of the file holds in the current row: null or not and its
/// raw bytes in the page buffer.
struct Raw {
    // start is the field's offset in mdb->pg_buf (what mdb_col_to_string needs) and p points at
    // the same bytes for the number decoding.
    bool null = true;
    const unsigned char *p = nullptr;
    int size = 0;
    int start = 0;
};

// Uses mdbtools' own text conversion for the field; a null result becomes empty text, and the
// returned string is copied and then released with g_free.
std::string textOf(MdbHandle *mdb, int type, const Raw &raw)
{
    char *t = mdb_col_to_string(mdb, mdb->pg_buf, raw.start, type, raw.size);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

/// The file's value converted to the kind of the schema's column; nullopt
/// with *why when it cannot be.
std::optional<Cell> convert(MdbHandle *mdb, int type, const Raw &raw, schema::ColumnKind kind, std::string *why)
{
    using K = schema::ColumnKind;
    Cell c;
    // Handled before the null test below because a yes/no column's value is the null flag itself:
    // null gives 0, present gives 1, and a text target gets "0" or "1".
    if (type == MDB_BOOL) {
        // A yes/no value is its null bit.
        c.kind = Cell::Int;
        c.i = raw.null ? 0 : 1;
        if (kind == K::Text || kind == K::LongText) {
            c.kind = Cell::Text;
            c.s = c.i ? "1" : "0";
        }
        return c;
    }
    // Any other null file value becomes a Null cell whatever the target kind.
    if (raw.null)
        return c;
    // Guards each fixed-width read: a field shorter than its type needs refuses the value with why
    // set.
    const auto need = [&](int n) {
        if (raw.size < n) {
            *why = "值不完整";
            return false;
        }
        return true;
    };
    // The file's value as a number of ten-thousandths, a real or a text.
    std::optional<std::int64_t> integer;
    std::optional<std::int64_t> units;
    std::optional<double> real;
    std::optional<std::string> text;
    // Decodes the file value into exactly one of integer, units (Currency only), real (float,
    // double and date serials) or text; the second switch then reads whichever one is set.
    switch (type) {
    case MDB_BYTE:
        if (!need(1))
            return std::nullopt;
        integer = raw.p[0];
        break;
    case MDB_INT:
        if (!need(2))
            return std::nullopt;
        // Two bytes, little-endian, read as signed, so FF FF gives -1.
        integer = static_cast<std::int16_t>(raw.p[0] | (raw.p[1] << 8));
        break;
    case MDB_LONGINT:
        if (!need(4))
            return std::nullopt;
        integer = static_cast<std::int32_t>(le32(raw.p));
        break;
    case MDB_MONEY:
        if (!need(8))
            return std::nullopt;
        // Currency is a signed 8-byte count of ten-thousandths.
        units = le64(raw.p);
        break;
    case MDB_FLOAT: {
        if (!need(4))
            return std::nullopt;
        float f;
        std::memcpy(&f, raw.p, 4);
        real = f;
        break;
    }
    case MDB_DOUBLE:
        if (!need(8))
            return std::nullopt;
        real = leDouble(raw.p);
        break;
    case MDB_DATETIME:
        if (!need(8))
            return std::nullopt;
        // A date is kept as its serial in real; the cases below test type == MDB_DATETIME so a
        // date is never taken as a plain number.
        real = leDouble(raw.p);
        break;
    case MDB_TEXT:
    case MDB_MEMO:
        text = textOf(mdb, type, raw);
        break;
    // Any file type not listed here cannot be imported, whatever the target column.
    default:
        *why = "列的类型无法导入";
        return std::nullopt;
    }

    // Converts the decoded value to the schema column's kind; each case has its own order of
    // preference among the decoded forms.
    switch (kind) {
    case K::Text:
    case K::LongText:
        c.kind = Cell::Text;
        // Text is taken as is, integers and amounts are printed, date serials become storage
        // dates, and other reals are printed with 17 significant digits so the double survives
        // being read back.
        if (text)
            c.s = *text;
        else if (integer)
            c.s = std::to_string(*integer);
        else if (units)
            c.s = amountText(*units);
        else if (type == MDB_DATETIME) {
            const auto t = dateText(*real);
            if (!t) {
                *why = "日期超出范围";
                return std::nullopt;
            }
            c.s = *t;
        } else {
            std::ostringstream o;
            o.precision(17);
            o << *real;
            c.s = o.str();
        }
        return c;
    case K::Double: {
        // Amounts: Currency is already ten-thousandths and comes over
        // exactly; other numbers are rounded by the amount rule.
        try {
            Amount a;
            if (units)
                a = Amount::fromUnits(*units);
            else if (integer)
                a = Amount::fromUnits(*integer * Amount::kScale);
            else if (real && type != MDB_DATETIME)
                a = Amount::fromDouble(*real);
            else if (text) {
                // Text has to parse as an amount; the reason quotes the text so the report shows
                // the rejected value.
                const auto v = amount::parse(*text);
                if (!v) {
                    *why = "不是金额：" + *text;
                    return std::nullopt;
                }
                a = Amount::fromDouble(*v);
            } else {
                *why = "日期不能作金额";
                return std::nullopt;
            }
            c.kind = Cell::Real;
            c.d = a.toDouble();
        } catch (const AmountError &) {
            *why = "金额超出范围";
            return std::nullopt;
        }
        return c;
    }
    // Only a real date serial or text that parseJetDate accepts gives a date; numbers of other
    // types are refused.
    case K::DateTime: {
        std::optional<std::string> t;
        if (type == MDB_DATETIME)
            t = dateText(*real);
        else if (text) {
            if (const auto d = parseJetDate(*text))
                t = formatStorage(*d);
        }
        if (!t) {
            *why = "不是有效日期";
            return std::nullopt;
        }
        c.kind = Cell::Text;
        c.s = *t;
        return c;
    }
    case K::AutoNumber:
    case K::Integer:
    case K::YesNo: {
        // Currency converts only when it is a whole number of Amount::kScale; a real only when
        // whole and below 9e15, where a double still holds every integer exactly.
        std::optional<std::int64_t> v = integer;
        if (!v && units && *units % Amount::kScale == 0)
            v = *units / Amount::kScale;
        if (!v && real && type != MDB_DATETIME && std::trunc(*real) == *real && std::fabs(*real) < 9e15)
            v = static_cast<std::int64_t>(*real);
        if (!v && text) {
            try {
                std::size_t used = 0;
                // stoll skips leading blanks, so " 12" is accepted, while "12a" fails the
                // used-length test and empty text throws; both are refused as not an integer.
                const long long n = std::stoll(*text, &used);
                if (used == text->size())
                    v = n;
            } catch (const std::exception &) {
            }
        }
        if (!v) {
            *why = "不是整数";
            return std::nullopt;
        }
        c.kind = Cell::Int;
        // YesNo turns any nonzero number into 1.
        c.i = kind == K::YesNo ? (*v != 0) : *v;
        return c;
    }
    }
    // Reached only for a kind value outside the cases above.
    return std::nullopt;
}

/// Reads the header and size of the file; throws Refusal when it cannot be
/// imported.
void checkSource(const std::string &source)
{
    // An unreadable path, a folder or a file whose size cannot be read is NotFound.
    std::ifstream in(source, std::ios::binary);
    std::error_code ec;
    if (!in || fs::is_directory(source, ec))
        throw Refusal{Outcome::NotFound, "无法读取文件：" + source};
    const auto size = fs::file_size(source, ec);
    if (ec)
        throw Refusal{Outcome::NotFound, "无法读取文件：" + source};
    // Zeroed first, so bytes past a short read are zero; gcount tells checkHeader how many are
    // real.
    unsigned char page[kPage] = {};
    in.read(reinterpret_cast<char *>(page), kPage);
    std::string message;
    const Outcome o = checkHeader(page, static_cast<std::size_t>(in.gcount()), size, &message);
    if (o != Outcome::Done)
        throw Refusal{o, message};
}

std::string name(const char *n)
{
    return n;
}

// Holds the source path by reference and the report it fills; the mdbtools handle and the output
// connection are released by their owners' destructors.
struct Importer {
    const std::string &source;
    Report report;
    std::unique_ptr<MdbHandle, MdbCloser> mdb;
    Db out;

    void openSource()
    {
        mdb.reset(mdb_open(source.c_str(), MDB_NOFLAGS));
        if (!mdb)
            throw Refusal{Outcome::Damaged, "文件已损坏，无法打开：" + source};
        // The table catalog is read here because userTables walks it.
        if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
            throw Refusal{Outcome::Damaged, "文件已损坏：表目录无法读取"};
    }

    /// The file's user tables.
    std::vector<MdbCatalogEntry *> userTables()
    {
        std::vector<MdbCatalogEntry *> found;
        // Keeps only catalog entries that are tables and that mdbtools counts as user tables.
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE && mdb_is_user_table(e))
                found.push_back(e);
        }
        return found;
    }

    void copyTable(MdbCatalogEntry *entry, const schema::Table &t, TableReport &tr)
    {
        // A table whose definition or columns cannot be read makes the whole import Damaged.
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            throw Refusal{Outcome::Damaged, "文件已损坏：表 " + tr.source + " 的定义无法读取"};
        // The next key the old program would have given, from the table
        // definition page: keys it already used are not given again.
        long long nextKey = 0;
        // If the definition page cannot be read whole, nextKey stays 0 and the sequence rests on
        // the imported keys alone.
        if (mdb_read_pg(mdb.get(), entry->table_pg) == kPage)
            nextKey = static_cast<long long>(le32(mdb->pg_buf + 20));

        // Links a file column's index and type to the schema column it fills.
        struct Map {
            int fileCol;
            int type;
            const schema::Column *col;
        };
        std::vector<Map> maps;
        std::set<std::string> taken;
        const unsigned ncols = table->num_cols;
        // Names match ignoring ASCII case; a file column with no schema column, or a second one
        // matching a name already taken, is skipped and listed in the report.
        for (unsigned i = 0; i < ncols; ++i) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            const std::string colName = name(col->name);
            const schema::Column *target = nullptr;
            for (const schema::Column &c : t.columns)
                if (lowerAscii(c.name) == lowerAscii(colName))
                    target = &c;
            if (!target || taken.count(lowerAscii(colName))) {
                tr.skippedColumns.push_back(colName);
                continue;
            }
            taken.insert(lowerAscii(colName));
            maps.push_back({static_cast<int>(i), col->col_type, target});
        }
        // Columns and placeholders follow maps' order, which is also the binding order below, e.g.
        // two mapped columns give "(a, b) VALUES (?, ?)".
        std::string cols, marks;
        for (const Map &m : maps) {
            cols += (cols.empty() ? "" : ", ") + std::string(m.col->name);
            marks += marks.empty() ? "?" : ", ?";
        }
        std::optional<Stmt> insert;
        // With no mapped column there is no insert; rows are still read and counted, so the
        // row-count check still applies, but none are written.
        if (!maps.empty())
            insert.emplace(out.db, "INSERT INTO " + std::string(t.name) + " (" + cols + ") VALUES (" + marks + ")");

        // At least one element, so fields.data() is valid even for a table with no columns.
        std::vector<MdbField> fields(std::max(1u, ncols));
        long long maxKey = 0;
        std::map<std::string, long long> reasons;
        mdb_rewind_table(table.get());
        while (mdb_fetch_row(table.get())) {
            ++tr.read;
            int start = 0;
            size_t len = 0;
            // cur_row - 1 is taken as the fetched row's index, so a cur_row of 0 counts as damage,
            // and the row's span must lie inside one page before it is cracked.
            if (table->cur_row == 0 || mdb_find_row(mdb.get(), static_cast<int>(table->cur_row) - 1, &start, &len) != 0
                || start < 0 || static_cast<std::size_t>(start) + len > kPage)
                throw Refusal{Outcome::Damaged, "文件已损坏：表 " + tr.source + " 的一行无法读取"};
            // Cleared so no value from the previous row is left in a field the crack does not set.
            std::fill(fields.begin(), fields.end(), MdbField{});
            if (mdb_crack_row(table.get(), start, len, fields.data()) < 0)
                throw Refusal{Outcome::Damaged, "文件已损坏：表 " + tr.source + " 的一行无法读取"};
            if (!insert)
                continue;
            std::vector<Cell> cells;
            std::string why;
            for (const Map &m : maps) {
                const MdbField &f = fields[m.fileCol];
                Raw raw;
                raw.null = f.is_null;
                raw.start = f.start;
                raw.size = f.siz;
                // Each present field must lie inside the page; yes/no fields are exempt because
                // their value is the null flag and they have no bytes to read.
                if (!raw.null && m.type != MDB_BOOL
                    && (f.start < 0 || f.siz < 0 || static_cast<std::size_t>(f.start) + f.siz > kPage))
                    throw Refusal{Outcome::Damaged, "文件已损坏：表 " + tr.source + " 的一行无法读取"};
                // For a null field p points at the buffer start, and convert returns before
                // reading it.
                raw.p = mdb->pg_buf + (raw.null ? 0 : f.start);
                std::string w;
                auto cell = convert(mdb.get(), m.type, raw, m.col->kind, &w);
                // The first failing column ends the row; the reason joins column name and cause,
                // so rows failing the same way are counted together.
                if (!cell) {
                    why = std::string(m.col->name) + " " + w;
                    break;
                }
                // The largest imported AutoNumber feeds the table's sequence below.
                if (m.col->kind == schema::ColumnKind::AutoNumber && cell->kind == Cell::Int)
                    maxKey = std::max<long long>(maxKey, cell->i);
                cells.push_back(std::move(*cell));
            }
            // Skipped rows are tallied per reason and become notes after the table.
            if (!why.empty()) {
                ++reasons[why];
                continue;
            }
            // Parameters are numbered from 1; SQLITE_TRANSIENT makes SQLite copy the text, since
            // cells is gone by the next row.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const int n = static_cast<int>(i + 1);
                const Cell &c = cells[i];
                switch (c.kind) {
                case Cell::Null: sqlite3_bind_null(insert->st, n); break;
                case Cell::Int: sqlite3_bind_int64(insert->st, n, c.i); break;
                case Cell::Real: sqlite3_bind_double(insert->st, n, c.d); break;
                case Cell::Text: sqlite3_bind_text(insert->st, n, c.s.data(), static_cast<int>(c.s.size()), SQLITE_TRANSIENT); break;
                }
            }
            const int rc = sqlite3_step(insert->st);
            // Reset before rc is examined, so the statement is ready for the next row on every
            // path; each row binds every parameter again.
            sqlite3_reset(insert->st);
            // A constraint failure skips only that row, counted as a duplicate row_id; any other
            // error ends the import.
            if (rc == SQLITE_CONSTRAINT) {
                ++reasons["row_id 重复"];
                continue;
            }
            if (rc != SQLITE_DONE)
                throw Refusal{Outcome::Failed, std::string("新数据库写入失败：") + sqlite3_errmsg(out.db)};
            ++tr.written;
        }
        // A table yielding fewer rows than its definition states is refused as incomplete instead
        // of being imported partly.
        if (tr.read != static_cast<long long>(table->num_rows))
            throw Refusal{Outcome::Damaged, "文件已损坏或不完整：表 " + tr.source + " 应有 " + std::to_string(table->num_rows)
                                                + " 行，只读到 " + std::to_string(tr.read) + " 行"};
        for (const auto &[why, n] : reasons)
            tr.notes.push_back("跳过 " + std::to_string(n) + " 行：" + why);
        // Keys the old program already gave stay used.
        const long long seq = std::max(maxKey, nextKey - 1);
        if (seq > 0) {
            // SQLite gives a table a sqlite_sequence row only after an AUTOINCREMENT insert, so an
            // empty table needs the INSERT below; MAX keeps a higher seq already there.
            Stmt up(out.db, "UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?");
            sqlite3_bind_int64(up.st, 1, seq);
            sqlite3_bind_text(up.st, 2, t.name.data(), static_cast<int>(t.name.size()), SQLITE_TRANSIENT);
            sqlite3_step(up.st);
            if (sqlite3_changes(out.db) == 0) {
                Stmt add(out.db, "INSERT INTO sqlite_sequence(name, seq) VALUES (?, ?)");
                sqlite3_bind_text(add.st, 1, t.name.data(), static_cast<int>(t.name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(add.st, 2, seq);
                sqlite3_step(add.st);
            }
            tr.notes.push_back("新行编号从 " + std::to_string(seq + 1) + " 开始");
        }
    }

    /// Balance against recharges and bills per member, in ten-thousandths.
    void checkLedger()
    {
        // Sums of whole ten-thousandths, so a long history never drifts;
        // one pass over each table, grouped, since a shop may have a
        // million bills.
        Stmt q(out.db, "SELECT v.wxid, v.cus_name, v.balances, coalesce(r.total, 0), coalesce(b.total, 0)"
                       " FROM wxVIPcard v"
                       " LEFT JOIN (SELECT wxid, sum(CAST(round(amount * 10000) AS INTEGER)) AS total"
                       "            FROM wxrecharge GROUP BY wxid) r ON r.wxid = v.wxid"
                       " LEFT JOIN (SELECT wxid, sum(CAST(round(amount * 10000) AS INTEGER)) AS total"
                       "            FROM wxconsumer GROUP BY wxid) b ON b.wxid = v.wxid"
                       " WHERE v.wxid IS NOT NULL AND v.wxid <> '0000' ORDER BY v.row_id");
        // Balance is turned into ten-thousandths by rounding and members without recharges or
        // bills get 0, e.g. balance 12.5, recharges 20 and bills 7.5 give 125000 = 200000 - 75000,
        // no mismatch.
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            ++report.membersChecked;
            LedgerMismatch m;
            const auto text = [&](int i) {
                const auto *p = sqlite3_column_text(q.st, i);
                return p ? std::string(reinterpret_cast<const char *>(p)) : std::string();
            };
            m.wxid = text(0);
            m.name = text(1);
            m.balance = std::llround(sqlite3_column_double(q.st, 2) * 10000);
            m.recharges = sqlite3_column_int64(q.st, 3);
            m.bills = sqlite3_column_int64(q.st, 4);
            if (m.balance != m.recharges - m.bills)
                report.mismatches.push_back(std::move(m));
        }
    }

    void run(const std::string &partial)
    {
        // The source is opened and checked for wxVIPcard before the output file is created, so
        // these refusals leave no file behind.
        openSource();
        std::vector<MdbCatalogEntry *> tables = userTables();
        bool members = false;
        for (MdbCatalogEntry *e : tables)
            members = members || lowerAscii(e->object_name) == "wxvipcard";
        if (!members)
            throw Refusal{Outcome::NoMemberTables, "这个 Access 文件里没有会员表 wxVIPcard，不是本程序旧版的数据文件"};

        if (sqlite3_open_v2(partial.c_str(), &out.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw Refusal{Outcome::Failed, "无法创建新数据库：" + partial};
        out.exec(schema::sqliteSchema());
        // All tables go in one transaction; a Refusal before COMMIT leaves it uncommitted, and
        // importFile then removes the partial file.
        out.exec("BEGIN");
        std::set<const schema::Table *> done;
        for (MdbCatalogEntry *e : tables) {
            TableReport tr;
            tr.source = e->object_name;
            const schema::Table *t = schema::findTable(tr.source);
            // Each schema table is filled once: a file table the schema lacks, or a second one
            // mapping to a table already done, keeps an empty target and is reported as not
            // imported.
            if (t && !done.count(t)) {
                tr.target = t->name;
                done.insert(t);
                copyTable(e, *t, tr);
            }
            report.tables.push_back(std::move(tr));
        }
        // Schema tables that no file table filled stay empty and are listed.
        for (const schema::Table &t : schema::tables())
            if (!done.count(&t))
                report.missingTables.emplace_back(t.name);
        // The member lists rely on the test row; a file without it gets it.
        Stmt test(out.db, "SELECT COUNT(*) FROM wxVIPcard WHERE wxid = '0000'");
        // The note goes on wxVIPcard's report entry; if that table was never mapped, the row is
        // still added without a note.
        if (sqlite3_step(test.st) == SQLITE_ROW && sqlite3_column_int64(test.st, 0) == 0) {
            out.exec("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('0000', '测试')");
            for (TableReport &tr : report.tables)
                if (tr.target == "wxVIPcard")
                    tr.notes.push_back("文件中没有测试行 0000，已补上");
        }
        out.exec("COMMIT");
        // Runs after COMMIT and only reads, so mismatches are reported and never changed.
        checkLedger();
    }
};

} // namespace

// Judges the first page, checking in order: signature, format version, file size in whole pages,
// then the page encryption key. message is optional and set for every outcome, empty for Done.
Outcome checkHeader(const unsigned char *page, std::size_t have, std::uint64_t fileSize, std::string *message)
{
    static const char jet[] = "Standard Jet DB";
    static const char ace[] = "Standard ACE DB";
    const auto say = [&](Outcome o, const std::string &m) {
        if (message)
            *message = m;
        return o;
    };
    // 0x20 bytes cover the signature at offset 4 and the version at 0x14.
    if (have < 0x20 || page[0] != 0)
        return say(Outcome::NotAccess, "这不是 Access 数据库文件");
    // sizeof includes the terminating zero, so the byte after the signature must also be zero.
    if (std::memcmp(page + 4, ace, sizeof ace) == 0)
        return say(Outcome::NewerFormat, "这是新版 Access 文件（.accdb），只能导入 Access 2000（Jet 4.0）的 .mdb 文件");
    if (std::memcmp(page + 4, jet, sizeof jet) != 0)
        return say(Outcome::NotAccess, "这不是 Access 数据库文件");
    const std::uint32_t version = le32(page + 0x14);
    // Version 0 is the older format and 1 the accepted one; any other value counts as newer.
    if (version == 0)
        return say(Outcome::OldFormat, "这是 Access 97（Jet 3）文件，只能导入 Access 2000（Jet 4.0）的文件；请先在 Access 中转换为 2000 格式");
    if (version != 1)
        return say(Outcome::NewerFormat, "这是新版 Access 文件，只能导入 Access 2000（Jet 4.0）的 .mdb 文件");
    // Example: 12288 bytes is three whole pages and passes; 12000 bytes is refused.
    if (have < kPage || fileSize < 3 * kPage || fileSize % kPage != 0)
        return say(Outcome::Truncated, "文件不完整（大小不是整页），可能复制时被截断");
    unsigned char secret[128];
    // Copied so the caller's page is left unscrambled.
    std::memcpy(secret, page + 0x18, sizeof secret);
    const unsigned char key[] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, sizeof key, secret, sizeof secret);
    // Offset 0x3E in the page is 0x26 into the copy; a nonzero key there means the pages are
    // encrypted.
    if (le32(secret + (0x3E - 0x18)) != 0)
        return say(Outcome::Encrypted, "文件已加密，无法读取；请先在 Access 中解除加密后再导入");
    return say(Outcome::Done, "");
}

// A tab-separated table of the imported tables, then lines for unimported tables, skipped columns,
// notes and missing tables, and last the ledger summary.
std::string Report::text() const
{
    std::ostringstream o;
    o << "表\t读取行数\t写入行数\n";
    for (const TableReport &t : tables) {
        if (t.target.empty())
            continue;
        o << t.target << '\t' << t.read << '\t' << t.written << '\n';
    }
    for (const TableReport &t : tables) {
        if (t.target.empty())
            o << "未导入的表：" << t.source << "（本程序没有这张表）\n";
        for (const std::string &c : t.skippedColumns)
            o << "未导入的列：" << t.target << "." << c << "（本程序没有这一列）\n";
        for (const std::string &n : t.notes)
            o << t.target << "：" << n << '\n';
    }
    for (const std::string &m : missingTables)
        o << "文件中没有的表：" << m << "（新数据库中为空表）\n";
    o << "账目核对（仅供参考，未作任何修改）：核对会员 " << membersChecked << " 位，余额与充值、消费不符 "
      << mismatches.size() << " 位\n";
    // The first hundred; the rest are counted, the full list is in the
    // report the caller holds.
    constexpr std::size_t kListed = 100;
    for (std::size_t i = 0; i < mismatches.size() && i < kListed; ++i) {
        const LedgerMismatch &m = mismatches[i];
        // The difference is balance - (recharges - bills), e.g. 125000 - (200000 - 70000) = -5000
        // ten-thousandths.
        o << "  " << m.wxid << ' ' << m.name << "：余额 " << amountText(m.balance) << "，充值合计 "
          << amountText(m.recharges) << "，消费合计 " << amountText(m.bills) << "，差额 "
          << amountText(m.balance - (m.recharges - m.bills)) << '\n';
    }
    if (mismatches.size() > kListed)
        o << "  ……另有 " << (mismatches.size() - kListed) << " 位未列出\n";
    return o.str();
}

std::string Report::summary() const
{
    // Rows written to the first report entry with that target, or 0 when no entry has it.
    const auto written = [&](std::string_view table) {
        for (const TableReport &t : tables)
            if (t.target == table)
                return t.written;
        return 0LL;
    };
    std::ostringstream o;
    o << "会员 " << written("wxVIPcard") << " 位,消费 " << written("wxconsumer") << " 笔\n余额不符 " << mismatches.size()
      << " 位(仅供参考)";
    return o.str();
}

Result importFile(const std::string &source, const std::string &target)
{
    Result result;
    std::error_code ec;
    const std::string partial = target + ".partial";
    try {
        // symlink_status also counts a dangling symbolic link as existing, so no name at the
        // target is ever written through.
        if (fs::exists(fs::symlink_status(target, ec)))
            throw Refusal{Outcome::TargetExists, "目标文件已存在，导入只写入新文件：" + target};
        checkSource(source);
        // A partial file left by an earlier run is removed before a new one is made.
        fs::remove(partial, ec);
        Importer imp{source, {}, nullptr, {}};
        imp.run(partial);
        // Closed before the integrity check so every write is finished; db is set to null so Db's
        // destructor does not close it again.
        sqlite3_close(imp.out.db);
        imp.out.db = nullptr;
        const backup::Result check = backup::checkBackupFile(partial);
        if (!check.ok())
            throw Refusal{Outcome::Failed, "新数据库未通过完整性检查：" + check.message};
        // link() refuses an existing name, so a file made meanwhile is kept.
        if (::link(partial.c_str(), target.c_str()) != 0)
            throw Refusal{Outcome::TargetExists, "目标文件已存在，导入只写入新文件：" + target};
        // After link the data has two names; removing the partial one leaves it under the target
        // only.
        fs::remove(partial, ec);
        result.report = std::move(imp.report);
        result.text = result.report.text();
        result.summary = result.report.summary();
    } catch (const Refusal &r) {
        // Each refusal removes the partial file, so a failed import leaves nothing new behind.
        fs::remove(partial, ec);
        result.outcome = r.outcome;
        result.message = r.message;
    }
    return result;
}

Result importIsolated(const std::string &source, const std::string &target)
{
    Result result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.outcome = Outcome::Failed;
        result.message = "无法启动导入";
        return result;
    }
    // The child runs the import and sends the Result as lines: outcome number, message, summary
    // with its newlines turned into tabs, then the report text to the end.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const Result r = importFile(source, target);
        std::string summary = r.summary;
        std::replace(summary.begin(), summary.end(), '\n', '\t');
        std::string out = std::to_string(static_cast<int>(r.outcome)) + '\n' + r.message + '\n' + summary + '\n' + r.text;
        // Loops because a pipe write may take only part of the text.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string in;
    char buf[4096];
    // When fork failed there is no child to read from.
    if (child > 0) {
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    int status = 0;
    // A child that cannot be started or waited for, or that does not exit normally, may leave its
    // partial file; it is removed and the run is reported as Failed or Damaged.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        std::error_code ec;
        fs::remove(target + ".partial", ec);
        result.outcome = child < 0 ? Outcome::Failed : Outcome::Damaged;
        result.message = child < 0 ? "无法启动导入" : "文件已损坏，读取时出错：" + source;
        return result;
    }
    std::istringstream lines(in);
    std::string outcome;
    std::getline(lines, outcome);
    std::getline(lines, result.message);
    std::getline(lines, result.summary);
    std::replace(result.summary.begin(), result.summary.end(), '\t', '\n');
    result.text.assign(std::istreambuf_iterator<char>(lines), {});
    // An empty or non-numeric first line, as when the child wrote nothing, is reported as an
    // interrupted import.
    try {
        result.outcome = static_cast<Outcome>(std::stoi(outcome));
    } catch (const std::exception &) {
        result.outcome = Outcome::Failed;
        result.message = "导入中断";
    }
    return result;
}

int runImport(const std::string &source, const std::string &target)
{
    // Flushed before fork so output still buffered is not written again by the child.
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        const Result r = importFile(source, target);
        if (r.ok())
            std::cout << "已导入 " << source << " 到 " << target << "\n" << r.report.text();
        else
            std::cerr << "导入被拒绝：" << r.message << '\n';
        // Flushed explicitly because _exit does not flush stdio buffers.
        std::cout.flush();
        std::cerr.flush();
        ::_exit(r.ok() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        std::cerr << "导入被拒绝：无法启动导入\n";
        return 1;
    }
    // A normal exit maps to 0 for success and 1 for any refusal.
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? 0 : 1;
    // The child ended abnormally, so its partial file is removed and the source is reported as
    // damaged.
    std::error_code ec;
    fs::remove(target + ".partial", ec);
    std::cerr << "导入被拒绝：文件已损坏，读取时出错：" << source << '\n';
    return 1;
}

} // namespace tallyon::mdbimport
