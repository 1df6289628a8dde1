// The narrow way into a data service's internals, for the core's own
// operations kept in other files (the ledger) and for tests: the raw
// connection, the notice entry, the busy timeout, the cache of prepared
// statements, and statements that run on either database. Screens use the
// operations of DataService and never include this header.
#pragma once

#include "dataservice.h"
#include "statement.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tallyon {

class DataServiceInternals {
public:
    /// The instance's SQLite connection (owned by the instance). Throws
    /// DataError with the opening's message when it is not open.
    static sqlite3 *connection(DataService &service) { return service.connection(); }

    /// Hands a notice to the instance's sink, as a verified scan does.
    template <typename Kind>
    static void notify(const DataService &service, Kind kind, const std::string &text)
    {
        service.notify(kind, text);
    }

    /// How long a writer waits for another connection's write lock before
    /// failing with the engine's "database is locked". Throws DataError when
    /// the instance is not open.
    static void setBusyTimeout(DataService &service, int milliseconds);

    /// The instance's prepared statement for sql (SQLite text with bound
    /// parameters, written once in the calling code), prepared on first use
    /// and kept until the instance goes away. The returned Statement resets
    /// it on scope exit; use one at a time per text. Throws DataError.
    static Statement prepared(DataService &service, std::string_view sql);

    /// A statement of Jet text (values as ? parameters) on the instance's
    /// database, whichever it is. Throws DataError.
    static Statement statement(DataService &service, std::string_view jet);

    /// A statement of Jet text with ? placeholders and its values bound, on
    /// the instance's database; the text is prepared once and reused (see
    /// DataService::query). Throws DataError, also when the number of
    /// placeholders is not the number of values.
    static Statement bound(DataService &service, const std::string &jet, const std::vector<Value> &values);

    /// The key the instance's connection assigned to its last insert.
    static long long lastInsertKey(DataService &service);

    static bool isPostgres(const DataService &service) { return service.isPostgres(); }
};

} // namespace tallyon
