// Reading the first sheet of a spreadsheet file (.xlsx or .csv) into rows
// of text cells, with limits so that a hostile file (a zip bomb, a CSV with
// a line of a gigabyte) is refused with bounded memory. Only QtCore.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tallyon::memberimport {

/// Why a file cannot be read as a spreadsheet; the message is Chinese, for
/// the shop.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SheetLimits {
    /// The most bytes any one part of an .xlsx may expand to (the sheet,
    /// its shared strings, the styles): a zip bomb stops here.
    std::int64_t maxPartBytes = 512LL * 1024 * 1024;
    /// The longest CSV record (a line, or several inside quotes).
    std::int64_t maxLineBytes = 1024 * 1024;
    /// The most rows and columns a sheet may have.
    std::int64_t maxRows = 1'048'576;
    int maxColumns = 16'384;
    /// The longest text of one cell.
    int maxCellChars = 32'767;
    /// The most non-empty cells, and characters in them all, a sheet may
    /// hold: what is kept for the preview stays bounded whatever the file
    /// claims (100,000 members of 10 columns are 1,000,000 cells).
    std::int64_t maxCells = 4'000'000;
    std::int64_t maxTextChars = 64LL * 1024 * 1024;
};

/// The text of a sheet: row 0 is the first row of the file; rows wholly
/// empty in the file are kept as empty lists, so row numbers stay those the
/// shop sees (row i is line/row i + 1).
struct Sheet {
    std::vector<QStringList> rows;
    QString encoding; ///< for a CSV: "UTF-8" or "GB18030"; empty for .xlsx
};

/// Reads an .xlsx file's first sheet: shared and inline strings, numbers
/// (shortest form), dates (yyyy-MM-dd, with the time when it has one),
/// booleans, and the cached value of a formula (never evaluated). Refuses
/// merged cells, a formula without a stored value, and anything over the
/// limits. Throws SheetError.
Sheet readXlsx(const QString &path, const SheetLimits &limits = {});

/// Reads a CSV file: UTF-8 with or without BOM or GB18030 (judged from
/// the bytes; a file mixing both is refused), comma or tab as chosen by the
/// first line, fields in double quotes with "" for a quote. Throws
/// SheetError.
Sheet readCsv(const QString &path, const SheetLimits &limits = {});

/// readXlsx for a zip file (judged by its first bytes), else readCsv.
Sheet readSheet(const QString &path, const SheetLimits &limits = {});

} // namespace tallyon::memberimport
