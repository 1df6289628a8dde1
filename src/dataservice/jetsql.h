// JetSql: translates the Jet dialect the screens write into SQLite SQL or
// PostgreSQL SQL, and registers the SQLite functions that give the Jet date
// functions their meaning (on PostgreSQL they are installed with the schema).
#pragma once

#include "jetdate.h"

#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

namespace tallyon {

/// The SQL a Jet text is translated to.
enum class SqlDialect { SQLite, PostgreSQL };

/// Translator from Jet SQL text to SQLite SQL text.
///
/// Handles TOP n (also inside derived tables), @@IDENTITY, Now()/now/date(),
/// DateAdd, DateDiff, Format, #date# literals, double-quoted literals,
/// UPDATE ... INNER JOIN ... SET and True/False. A period condition on a
/// date column -- datediff("d"|"y"|"ww"|"m"|"q"|"yyyy", col, date()) or
/// (date(), col) compared with a whole number, format(col, "yyyy-mm-dd")
/// compared with a day -- becomes a half-open range on the bare column with
/// bounds the database computes from the service's clock, so it selects the
/// same rows through the column's index; on SQLite a list of one period
/// (SELECT TOP n * ... ORDER BY row_id) reads its keys from that index
/// first. A text that uses a feature
/// it cannot translate throws DataError with a clear message; nothing is
/// guessed. Translations are cached (thread-safe).
class JetSql {
public:
    /// The SQLite text for a Jet text. Throws DataError when untranslatable.
    static std::string translate(std::string_view jet);

    /// Translation without the cache (for tests and the fuzz target).
    static std::string translateUncached(std::string_view jet);

    /// The same for a chosen dialect. On PostgreSQL, besides the rewrites
    /// above: True/False stay booleans, @@IDENTITY is lastval(), iif becomes
    /// CASE, LIKE becomes ILIKE (case-insensitive like the provider's ANSI
    /// mode) with backslashes of a literal pattern taken literally, [name]
    /// becomes a quoted lower-case name and each ? becomes $1, $2, ...
    static std::string translate(std::string_view jet, SqlDialect dialect);
    static std::string translateUncached(std::string_view jet, SqlDialect dialect);

    /// Registers jet_now, jet_date, jet_period_start, jet_dateadd,
    /// jet_datediff and jet_format on a connection. jet_now, jet_date and
    /// jet_period_start read clock (when given and not
    /// empty) instead of the local clock; clock must outlive the connection
    /// and may be changed in place. Returns the SQLite result code.
    static int registerFunctions(sqlite3 *db, const std::function<JetDateTime()> *clock = nullptr);
};

} // namespace tallyon
