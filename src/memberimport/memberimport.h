// Members in bulk: a sheet's rows judged against the member cards (new,
// update, unchanged or refused with the reason) before anything is
// written, then the chosen rows written in one transaction through the
// ledger, and the member list written out as .xlsx or .csv in the form the
// import reads back.
#pragma once

#include "sheetreader.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tallyon {
class DataService;
}

namespace tallyon::memberimport {

/// The member columns a sheet may hold.
enum class Field { Wxid, Name, Nickname, Tel, Addr, Short, Class, Balance, Score, Count };
inline constexpr int kFieldCount = static_cast<int>(Field::Count);

/// The heading export writes for a field (also recognised on import).
QString fieldTitle(Field f);
/// The field a heading names ("姓名", "会员姓名", "cus_name", "手机" …), or
/// nullopt for a column the import does not use.
std::optional<Field> fieldOfHeading(const QString &heading);

/// The first row's meaning: for each field, its column (-1 when absent).
struct Columns {
    std::array<int, kFieldCount> index{};
    QStringList ignored; ///< headings of columns not used
    int at(Field f) const { return index[static_cast<int>(f)]; }
};
/// Reads the headings; throws SheetError (Chinese) for an empty sheet, a
/// heading repeated, or no name column.
Columns readHeadings(const Sheet &sheet);

enum class Verdict { New, Update, Unchanged, Refused };
QString verdictText(Verdict v);

/// One data row of the sheet as judged.
struct RowVerdict {
    int sheetRow = 0; ///< the row number the shop sees (the heading is row 1)
    Verdict verdict = Verdict::Refused;
    QString reason;           ///< why refused, or what an update changes
    QString missingClass;     ///< a refusal for want of this class (may be created)
    long long memberRowId = 0; ///< the card updated (Update, Unchanged)
    std::array<QString, kFieldCount> values; ///< the row's cells, trimmed
    std::array<bool, kFieldCount> given{};  ///< whether the sheet has the field and the cell is not empty
};

struct Options {
    /// Classes the shop agreed to create; rows refused only for one of
    /// these become new or updates.
    std::set<QString> createClasses;
};

struct Plan {
    Columns columns;
    std::vector<RowVerdict> rows;
    int count(Verdict v) const;
    /// The classes some refused row lacks, each once.
    QStringList missingClasses() const;
};

/// Judges every non-empty data row against the stored cards and against
/// the earlier rows of the sheet. Writes nothing. Throws SheetError for
/// bad headings and DataError when the database cannot be read.
Plan judge(DataService &service, const Sheet &sheet, const Options &options = {});

struct ImportResult {
    int added = 0;
    int updated = 0;
    int skipped = 0; ///< rows not ticked, unchanged or refused
};

/// For tests: called inside the transaction after each row is written.
using AfterRow = std::function<void(int sheetRow)>;

/// Writes the ticked rows (by sheet row number; all acceptable rows when
/// ticked is empty) in one transaction: the rows are judged again inside
/// it, classes of options.createClasses are created, a new member gets its
/// opening balance as a recharge and its points, an update changes the
/// member's texts only (a balance or score differing from the stored one is
/// refused in the verdict, never overwritten), and the event log records
/// fileName and the counts. A ticked row that is no longer acceptable, or
/// any failure, throws and writes nothing.
ImportResult importRows(DataService &service, const Sheet &sheet, const std::set<int> &ticked,
                        const QString &fileName, const Options &options = {}, const AfterRow &afterRow = {});

/// The event-log text of an import.
QString importLogText(const QString &fileName, const ImportResult &r);

/// Writes every member card (all rows, by row_id) to path as .xlsx or, when
/// path ends in .csv, as UTF-8 CSV with BOM; the headings are fieldTitle().
/// Returns the number of members. Throws SheetError (Chinese) when the file
/// cannot be written, DataError when the database cannot be read.
int exportMembers(DataService &service, const QString &path);

} // namespace tallyon::memberimport
