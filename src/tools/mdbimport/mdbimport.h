// Bringing the member database of an older installation (a Jet 4.0 file,
// allDATA.mdb) into a new database file of this program. The file is only
// read, through libmdb; the new file is made from the shipped schema,
// filled table by table and column by column by name, checked like a
// backup and only then given its name. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyon::mdbimport {

enum class Outcome {
    Done,
    TargetExists,   ///< the new database's name is taken
    NotFound,       ///< the file cannot be read
    NotAccess,      ///< not an Access database at all
    OldFormat,      ///< an Access 97 (Jet 3) file
    NewerFormat,    ///< a newer Access format (.accdb)
    Encrypted,      ///< an encrypted file
    Truncated,      ///< cut short
    Damaged,        ///< a page or a row cannot be read
    NoMemberTables, ///< an Access file without the member table
    Failed,         ///< writing the new file failed
};

struct TableReport {
    std::string source;            ///< the table's name in the file
    std::string target;            ///< the table written, empty when skipped
    long long read = 0;            ///< rows read from the file
    long long written = 0;         ///< rows written
    std::vector<std::string> skippedColumns; ///< columns this program does not keep
    std::vector<std::string> notes;          ///< rows left out and why, key sequence
};

/// A member whose balance does not follow from the recharges and bills.
struct LedgerMismatch {
    std::string wxid;
    std::string name;
    std::int64_t balance = 0;   ///< ten-thousandths, as stored
    std::int64_t recharges = 0; ///< sum of the member's recharges
    std::int64_t bills = 0;     ///< sum of the member's bills
};

struct Report {
    std::vector<TableReport> tables;          ///< the file's tables, in its order
    std::vector<std::string> missingTables;   ///< tables of this program the file lacks
    long long membersChecked = 0;
    std::vector<LedgerMismatch> mismatches;   ///< information only, nothing changed
    /// The report as the operator reads it (Chinese).
    std::string text() const;
    /// Two short lines of it for a question: members and bills written,
    /// and the members whose balance disagrees.
    std::string summary() const;
};

struct Result {
    Outcome outcome = Outcome::Done;
    std::string message; ///< why it was refused (Chinese); empty when done
    Report report;
    std::string text;    ///< report.text() when done
    std::string summary; ///< report.summary() when done
    bool ok() const { return outcome == Outcome::Done; }
};

/// Reads the Access file source and writes a new database file target.
/// Never writes over an existing file: the data go into target +
/// ".partial", which must pass the backup's integrity check before it is
/// linked to target. On a refusal nothing is left behind.
Result importFile(const std::string &source, const std::string &target);

/// importFile in a child process, for the program's own screens: a file
/// damaged in a way the reader does not survive gives Damaged instead of
/// ending the program. The report comes back as text and summary only.
Result importIsolated(const std::string &source, const std::string &target);

/// tallyon-sql --import-mdb: runs importFile in a child process, so a file
/// damaged in a way the reader does not survive ends in a refusal (and the
/// partial file removed) instead of a crash; prints the report or the
/// refusal. Returns the exit status: 0 done, 1 refused.
int runImport(const std::string &source, const std::string &target);

/// Checks the header page of an Access file (the first 4096 bytes or fewer)
/// and its size: Done, or the reason it cannot be read, with its message.
Outcome checkHeader(const unsigned char *page, std::size_t have, std::uint64_t fileSize, std::string *message);

} // namespace tallyon::mdbimport
