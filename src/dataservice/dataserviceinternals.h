// The narrow way into a data service's internals, for the core's own
// operations kept in other files (the ledger, backup) and for tests: the
// notice entry, the busy timeout, the cache of prepared statements,
// statements on the instance's database whichever engine it is, and what
// that engine can do. Screens use the operations of DataService and never
// include this header.
#pragma once

#include "dataservice.h"
#include "statement.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyon {

class Backend;
struct BackendCapabilities;

class DataServiceInternals {
public:
    /// Hands a notice to the instance's sink, as a verified scan does.
    template <typename Kind>
    static void notify(const DataService &service, Kind kind, const std::string &text)
    {
        service.notify(kind, text);
    }

    /// How long a writer waits for another connection's write lock before
    /// failing with the engine's busy error ("database is locked" on a
    /// file). Throws DataError when the instance is not open.
    static void setBusyTimeout(DataService &service, int milliseconds);

    /// The instance's prepared statement for sql (a fixed text with ?
    /// parameters that reads the same on every engine, written once in the
    /// calling code), prepared on first use and kept until the instance goes
    /// away. The returned Statement resets it on scope exit; use one at a
    /// time per text. Throws DataError.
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

    /// What the instance's database engine offers (backend.h), for the few
    /// features that differ between engines.
    static const BackendCapabilities &capabilities(const DataService &service);

    /// The instance's backend (backend.h).
    static Backend &backend(DataService &service);
};

} // namespace tallyon
