// The rules of the page setup dialog without widgets: what it shows of a
// template, how each typed number is read and checked, the paper and bin
// lists of a printer, and how confirmed values are written back.
#pragma once

#include "reporttemplate.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tallyon::pagewell {

/// The dialog's values. Numbers stay the texts the user typed until they
/// are checked, so one bad field is reported without touching the others.
struct PageSetupValues {
    QString printerName;      ///< PPLB1 (empty: none chosen)
    bool ownPrinter = false;  ///< PPCB1: the report selects its own printer
    bool twoPass = false;     ///< PPCB2
    bool directPrint = false; ///< PPCB3, variable "直接打印"
    bool noTableLines = false; ///< PPCB4, variable "不打印表线"
    QString name, author;     ///< PPE1, PPE2
    QString versionMajor, versionMinor, versionRelease, versionBuild; ///< PPE3..PPE6
    QString comment;          ///< PPM1
    QDateTime created, modified; ///< LM1, LM2 (shown only)

    bool portrait = true;     ///< RB1 / RB2
    int paperCode = 9;        ///< the code of ComB1's choice
    QString widthText, heightText; ///< E1, E2 (custom size only)
    int bin = 0;              ///< BinList's code
    QString marginLeftText, marginTopText, marginRightText, marginBottomText; ///< E3..E6
    bool stretchToPrintArea = false; ///< CB5: margins not used
    bool printToPrevious = false;    ///< CB1
    QString columnsText;      ///< Edit1
    QString gapText;          ///< E7
};

/// The values a template shows (its first page for the per-page ones).
PageSetupValues readPageSetup(const report::ReportTemplate &tpl);

/// A length typed in millimetres: blanks around allowed, "," or "." as the
/// decimal mark, digits only otherwise (no sign, no exponent). nullopt for
/// anything else.
std::optional<double> parseMillimetres(const QString &text);
/// A length as the dialog shows it: at most 4 significant digits, "." as
/// decimal mark, no trailing zeros.
QString formatMillimetres(double mm);

/// Largest margin or column gap accepted, and the range of a custom paper.
inline constexpr double kMaxMarginMm = 500;
inline constexpr double kMinPaperMm = 10;
inline constexpr double kMaxPaperMm = 5000;
/// Columns as the template file takes them.
inline constexpr int kMinColumns = 1;
inline constexpr int kMaxColumns = 20;

/// One field that does not hold an acceptable value: its control's name
/// and the message for the user.
struct FieldProblem {
    QString control;
    QString message;
    bool operator==(const FieldProblem &) const = default;
};
/// Every field with a bad value, in the dialog's order (each judged on its
/// own). Width and height are checked only for a custom paper (code 256).
/// With tpl, values whose fields are each fine are then applied to a copy
/// of tpl and every page must still leave room to print (a positive
/// printable area, the widest band within a column, headers and footers
/// with the tallest band within the height); a page that does not is
/// reported on the fields that decide it (margins, columns and gap).
std::vector<FieldProblem> validatePageSetup(const PageSetupValues &values,
                                            const report::ReportTemplate *tpl = nullptr);

/// Writes checked values into tpl: report properties, the two switch
/// variables ("是" or empty; created when missing), paper, orientation,
/// bin and column count of every page, margins, margin use, print to
/// previous page and column gap of the first page; modified becomes now.
/// A known paper code takes its own size; code 256 the typed one.
/// Precondition: validatePageSetup(values) is empty.
void applyPageSetup(report::ReportTemplate &tpl, const PageSetupValues &values, const QDateTime &now);

/// A paper the list offers: its name, its code (256 for sizes without a
/// code of their own, then with their size) and size in mm (portrait).
struct PaperChoice {
    QString name;
    int code = report::kPaperCustom;
    QSizeF size;
};
/// The papers of printerName (its supported sizes) or, without such a
/// printer, the common sizes; "自定义" (custom) comes last.
std::vector<PaperChoice> paperChoices(const QString &printerName);
/// Position in choices that stands for a page's paper: the entry with its
/// code, for code 256 an entry of that size, else the custom entry.
int paperChoiceIndex(const std::vector<PaperChoice> &choices, int code, QSizeF size);

/// A paper source the list offers: name and code (0: the printer's default).
struct BinChoice {
    QString name;
    int code = 0;
};
/// "默认" first, then the paper sources of an installed printerName; a code
/// the template holds that the list lacks is kept as an entry of its own.
std::vector<BinChoice> binChoices(const QString &printerName, int keepCode);

} // namespace tallyon::pagewell
