// Backup and restore of the member database with SQLite's online backup,
// and the administrator records around them: who may approve a restore or a
// purge, and the event-log entry of each administrative act.
//
// A backup is read in one read transaction of the given data service, so it
// holds one committed state even while other connections write; it goes to
// a temporary file beside the target, is checked, flushed and renamed into
// place. A restore copies a checked backup into the live database through
// the same API, so every open connection sees the restored data at once.
#pragma once

#include "jetdate.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyon {
class DataService;
}

namespace tallyon::backup {

/// How a backup, a check or a restore ended. Expected failures are values,
/// not exceptions: callers turn them into a tip or an exit status.
enum class Outcome {
    Done,
    FolderMissing,    ///< the target's folder does not exist
    NotWritable,      ///< the target's folder cannot be written
    NotFound,         ///< the file to restore does not exist or cannot be read
    NotADatabase,     ///< the file to restore is not a database (or is empty)
    Damaged,          ///< the file fails the integrity check or is cut short
    ForeignDatabase,  ///< a sound database without this program's tables
    SafetyCopyFailed, ///< the copy of the current data before a restore failed
    Failed,           ///< the engine or the file system failed; see message
};

struct Result {
    Outcome outcome = Outcome::Done;
    /// What went wrong, in English (the engine's message where it has one);
    /// empty when done.
    std::string message;
    /// Backup: the file written. Restore: the copy of the data it replaced
    /// (also set when the restore itself failed after that copy was made).
    std::string path;

    bool ok() const { return outcome == Outcome::Done; }
};

/// The tables a file must hold to be restored as the member database.
const std::vector<std::string_view> &requiredTables();

/// The default file name of a backup taken at moment:
/// allDATA_yyyyMMdd_HHmmss.db.
std::string backupFileName(const JetDateTime &moment);

/// Writes a consistent copy of service's database to target. The copy is
/// made into a new temporary file in target's folder, switched to a
/// self-contained journal, checked with PRAGMA integrity_check, flushed to
/// disk and renamed over target. On any failure the temporary file is
/// removed and target is left as it was. Never throws for expected
/// failures; an instance that is not open gives Failed.
Result backupDatabase(DataService &service, const std::string &target);

/// Whether path is a sound database of this program: readable, a database,
/// not cut short, passing PRAGMA integrity_check and holding every table of
/// requiredTables(). Opens the file read-only.
Result checkBackupFile(const std::string &path);

/// Replaces the data of service's database by the backup at source: the
/// file is checked (checkBackupFile), the current data are first backed up
/// into safetyFolder (created when missing) under backupFileName(now), and
/// only then is the backup copied into the live database with the online
/// backup API, inside the engine's write lock, so every connection sees
/// either the old or the restored data. Result::path names the safety copy.
/// A refused or failed restore leaves the current data untouched.
Result restoreDatabase(DataService &service, const std::string &source, const std::string &safetyFolder);

/// The folder beside the database where restores keep the copy of the data
/// they replace: "backup" in the database's folder.
std::string safetyFolderOf(const DataService &service);

/// Whether wxid names an operator who may approve an administrative act: a
/// WXuser row with that wxid and invalid = 0. The identifier is bound, never
/// placed into the statement text. Throws DataError when the query fails.
bool isActiveOperator(DataService &service, std::string_view wxid);

/// The event-log texts of a backup written to path and of a restore from
/// path: "备份数据库 " + path and "恢复数据库 " + path.
std::string backupLogText(const std::string &path);
std::string restoreLogText(const std::string &path);

/// Writes an event-log row (eventmsg, wxid, event type " ") with bound
/// values. Throws DataError when the insert fails.
void writeLogEntry(DataService &service, std::string_view eventmsg, std::string_view wxid);

} // namespace tallyon::backup
