// The driver's rules that need no widgets: reading the data packet, the
// caller's variables over a template's dictionary, the sticky table-line
// switch and the current printer's name.
#pragma once

#include "pagewellapi.h"
#include "reportrenderer.h"
#include "reporttemplate.h"

#include <QByteArray>
#include <QString>

namespace tallyon {
class ClientDataSet;
}

namespace tallyon::pagewell {

/// Loads a data packet (encodePacket bytes) into data, replacing what it
/// held and dropping any order an earlier call set. Empty bytes open an
/// empty dataset without fields. Throws DataError for a packet that cannot
/// be decoded.
void loadDataPacket(ClientDataSet &data, const QByteArray &bytes);

/// The caller's variables with repeated names dropped (the first pair
/// counts; names compared in any letter case) and blank names left out.
report::VariableList uniqueVariables(const Variables *vars);

/// Files the caller's variables under the heading " 用户变量" of tpl: the
/// heading is set to the empty text, then each variable is set (an existing
/// one replaced, a new one appended), the first of repeated names winning.
void applyCallerVariables(report::ReportTemplate &tpl, const Variables &vars);

/// Undoes in designed what applyCallerVariables did to original to make
/// handed (the template the designer was given): a caller's variable whose
/// value the user left as handed gets back the template's own value (its
/// default) or, when the template did not have it, is removed again; the
/// heading " 用户变量" goes too when the template did not have it and no
/// variable is left under it. Values the user changed stay.
void settleCallerVariables(report::ReportTemplate &designed, const report::ReportTemplate &handed,
                           const report::ReportTemplate &original, const Variables &vars);

/// The table-line switch after a template is loaded into a preview that
/// had previous: the template's own "不打印表线" when it has the variable,
/// otherwise the previous switch (it sticks with the window).
bool nextHideLines(const report::ReportTemplate &tpl, bool previous);

/// What a printer name of SelectPrinterFRP stands for.
struct PrinterTarget {
    QString printerName; ///< a CUPS queue; empty: the default printer
    QString pdfFile;     ///< set for "pdf:PATH"
};
PrinterTarget printerTarget(const QString &name);

} // namespace tallyon::pagewell
