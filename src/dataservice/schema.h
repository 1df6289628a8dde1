// The member database's tables, declared once: the SQLite schema shipped as
// data/schema.sql and the PostgreSQL schema are both generated from it, and
// the PostgreSQL connection reads the column kinds the packets report here.
#pragma once

#include "datapacket.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyon::schema {

enum class ColumnKind {
    AutoNumber, ///< the row key, assigned by the engine
    Text,       ///< a text of `size` characters
    LongText,   ///< a long text
    Double,     ///< an amount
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
};

struct Index {
    std::string_view name;
    std::string_view columns; ///< "a" or "a, b"
    std::string_view comment; ///< a line written above it, may be empty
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
/// tallyon_recharge.
inline constexpr int kPostgresSchemaVersion = 2;

} // namespace tallyon::schema
