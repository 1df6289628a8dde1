// Moving a shop's member database between an SQLite file and a PostgreSQL
// server: every table of the schema with its rows and its key sequence.
#pragma once

#include <functional>
#include <string>

namespace tallyon::pgcopy {

/// Copies the SQLite database at sqlitePath into the empty PostgreSQL
/// database named by conninfo: creates the schema, copies every row with
/// its key and sets each key sequence past the highest key the file ever
/// gave. The file must pass the backup's check (a sound database of this
/// program); the target must hold no table, view or sequence. All in one
/// transaction: on any failure the target is left empty. Throws DataError
/// with a clear message. Returns the number of rows copied. progress, when
/// given, is called after each table with the tables done, their number
/// and the rows copied so far (on the calling thread).
using CopyProgress = std::function<void(int tablesDone, int tables, long long rows)>;
long long copyToPostgres(const std::string &sqlitePath, const std::string &conninfo, const CopyProgress &progress = {});

/// Copies the member database named by conninfo into a new SQLite file at
/// sqlitePath (the shipped schema, every row, the key sequences). Refuses a
/// path that exists. The file is written under a temporary name, checked
/// and renamed into place, so a failure leaves nothing behind. Throws
/// DataError. Returns the number of rows copied.
long long copyFromPostgres(const std::string &conninfo, const std::string &sqlitePath);

} // namespace tallyon::pgcopy
