// Template files on disk: the safe replacement of a template (temporary file,
// read back by the engine, one backup, rename), the restore of a shipped
// template, and the check that a page leaves room to print.
#pragma once

#include "reporttemplate.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tallyon::report {

/// Why a page cannot print, with the lengths that show it (mm).
struct PageFitProblem {
    enum class Kind {
        NoWidth,         ///< left + right margin take the whole width
        NoHeight,        ///< top + bottom margin take the whole height
        TooNarrow,       ///< the printable width is less than the widest band needs
        ColumnTooNarrow, ///< columns and gap leave a column narrower than a band needs
        TooLow,          ///< headers and footers with the tallest band do not fit the height
    };
    Kind kind;
    double available = 0; ///< what the page leaves
    double needed = 0;    ///< what it must leave
    QString band;         ///< the band that needs it (TooNarrow, ColumnTooNarrow, TooLow)
    bool operator==(const PageFitProblem &) const = default;
};

/// Whether page leaves room for its bands: a positive printable area, the
/// widest object (its right edge) within one column, and the page header,
/// page footer, column header and column footer together with the tallest
/// other band within the printable height. nullopt when it fits.
std::optional<PageFitProblem> checkPageFit(const ReportPage &page);
/// The problem as a sentence for the user.
QString pageFitMessage(const PageFitProblem &problem);

/// Name of the one backup kept beside a template file.
QString templateBackupPath(const QString &path);

/// Replaces the template file path by bytes so that the file never holds a
/// template that fails to load: bytes go to a temporary file in the same
/// folder, which the engine reads back (the reader's checks and no page
/// whose headers and footers fill it); only then is the previous file
/// copied to templateBackupPath(path) (one backup, the earlier one replaced)
/// and the temporary file renamed over path. Throws ReportError with a
/// message for the user (folder without write permission, disk full, path
/// that is a folder, bytes that do not load); path is then as it was and
/// no temporary file is left.
void replaceTemplateFile(const QByteArray &bytes, const QString &path);

/// Puts the shipped copy shippedPath in place of the template file path:
/// the file there (a damaged one, or a folder in its way) is first renamed
/// aside to path + ".损坏-yyyyMMdd-HHmmss" and the shipped bytes are then
/// written as by replaceTemplateFile. Returns the name the damaged file
/// now has, empty when path did not exist. Throws ReportError when the
/// shipped copy is missing or does not load, or the folder cannot be
/// written; the damaged file is then back at path.
QString restoreTemplateFile(const QString &shippedPath, const QString &path);

} // namespace tallyon::report
