// The member database's tables, declared once: the SQLite schema shipped as
// data/schema.sql and the PostgreSQL schema are both generated from it, and
// the PostgreSQL connection reads the column kinds the packets report here.
#pragma once

#include "datapacket.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tallyon::schema {

enum class ColumnKind {
    AutoNumber, ///< the row key, assigned by the engine
    Text,       ///< a text of `size` characters
    LongText,   ///< a long text
    Double,     ///< an amount: DOUBLE on the file, numeric(19,4) on a server
    DateTime,   ///< a local date and time
    Integer,    ///< a whole number
    YesNo,      ///< a yes/no flag
};

/// What a column defaults to when an insert leaves it out.
enum class Default { None, Zero, One, TextZero, Now, Eighty };

struct Column {
    std::string_view name;
    ColumnKind kind;
    int size = 0; ///< characters, for Text
    Default def = Default::None;
    /// Added after the first shipped schema: a file made before gains it
    /// (with the indexes on it) when it is opened.
    bool added = false;
};

struct Index {
    std::string_view name;
    std::string_view columns; ///< "a" or "a, b"
    std::string_view comment; ///< a line written above it, may be empty
    bool unique = false;
    /// The server's expression where it differs from the file's `columns`.
    std::string_view serverColumns = {};
    /// Added after schema version 4 without changing what a database holds:
    /// created where it is missing when a file is opened or a server upgraded.
    bool added = false;
};

struct Table {
    std::string_view name;
    std::vector<Column> columns;
    std::vector<Index> indexes;
};

/// Every table of the member database, in creation order.
const std::vector<Table> &tables();

/// The table of that name (case-insensitive for ASCII), or nullptr.
const Table *findTable(std::string_view name);

/// The field definition a data packet carries for a column.
FieldDef fieldOf(const Column &column);

/// The SQLite schema text (the content of data/schema.sql).
std::string sqliteSchema();

/// The PostgreSQL schema: the tables with lower-case names, their indexes,
/// the functions the translated date functions call, the ledger's bill and
/// recharge functions, and the marker table that tells this program's
/// databases from others.
std::string postgresSchema();

/// The version written to the marker table; a database with another
/// version is refused. 2: the ledger's functions tallyon_save_bill and
/// tallyon_recharge. 3: the columns card_id and reverses, the reversal
/// function tallyon_reverse_bill. 4: money columns numeric(19,4) instead
/// of double precision, the ledger's functions taking and giving numeric.
inline constexpr int kPostgresSchemaVersion = 4;

/// The statements that bring a database file made by an earlier schema up
/// to this one: the added columns its tables lack and the indexes on them,
/// and the added indexes it lacks (hasIndex; without it they count as there).
/// hasColumn(table, column) tells what the file holds; a table the file
/// does not hold is left alone. Empty when nothing is missing.
std::vector<std::string> sqliteUpgrade(const std::function<bool(std::string_view, std::string_view)> &hasColumn,
                                       const std::function<bool(std::string_view)> &hasTable,
                                       const std::function<bool(std::string_view)> &hasIndex = {});

/// Runs sqliteUpgrade on an open database file, inside BEGIN IMMEDIATE so
/// that two instances opening an old file at once add each column once.
/// Returns false with the engine's message in *error when it could not;
/// when only indexes could not be made (a full disk, say) it returns true
/// with the message, since the file answers every search without them.
bool upgradeSqliteFile(sqlite3 *db, std::string *error);

/// The script that brings a server database of schema version `from` (1 to
/// 3) to kPostgresSchemaVersion: the added columns and indexes, the money
/// columns turned into numeric(19,4) (each double taken as the decimal it
/// stands for, rounded by the amount rule; a value that does not fit stops
/// the script first, naming its table, column and row), the ledger's
/// functions as this program calls them (with the rights granted on the
/// ones they replace), the new version number. Runs inside one
/// transaction; every statement may run again.
std::string postgresUpgrade(int from);

/// Brings the server database of conninfo to kPostgresSchemaVersion (one
/// transaction), and creates the added indexes it lacks also when it has
/// that version already; returns the version it had. Throws DataError when it is
/// no member database, is newer than this program, or the script fails
/// (nothing changed then).
int upgradePostgresDatabase(const std::string &conninfo);

} // namespace tallyon::schema
