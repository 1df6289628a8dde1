// The SQLite side of the data service, for the code that works on a
// database file as such (backup and restore, copying a file to a server,
// the upgrade of an old file) and for tests that set a file up: statements
// on a connection of their own, and the connection of an instance on a file.
#pragma once

#include "statement.h"

#include <string_view>

struct sqlite3;

namespace tallyon {

class DataService;

/// Prepares SQLite text as it is on a connection owned by the caller; the
/// statement is finalized on scope exit. Throws DataError.
Statement sqliteStatement(sqlite3 *db, std::string_view sql);

/// Runs SQLite text that returns nothing (BEGIN, COMMIT, a script). Throws
/// DataError with the engine's message.
void execRaw(sqlite3 *db, const char *sql);

/// The connection of an instance on a database file (owned by the
/// instance). Throws DataError with DataService::kFileOnlyMessage when the
/// instance works on a server, with the opening's message when it is not
/// open.
sqlite3 *fileConnection(DataService &service);

} // namespace tallyon
