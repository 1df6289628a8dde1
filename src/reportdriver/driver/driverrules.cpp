// The driver's rules that need no widgets.
#include "driverrules.h"

#include "clientdataset.h"
#include "datapacket.h"

#include <QSet>

namespace tallyon::pagewell {

void loadDataPacket(ClientDataSet &data, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        data.createDataSet({});
        return;
    }
    // Decoded before the dataset is touched, so a bad packet leaves it as it was.
    const DataPacket packet = decodePacket(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The order is cleared before loading, so a sort set by an earlier call does not apply to the
    // new rows.
    data.setIndexName("");
    data.loadPacket(packet);
}

report::VariableList uniqueVariables(const Variables *vars)
{
    report::VariableList out;
    if (!vars)
        return out;
    // Keys are case-folded, so "Total" and "TOTAL" count once and the first pair is kept. Blank
    // names are skipped without being recorded.
    QSet<QString> seen;
    for (const auto &[name, value] : *vars) {
        const QString key = name.toCaseFolded();
        if (name.trimmed().isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.emplace_back(name, value);
    }
    return out;
}

void applyCallerVariables(report::ReportTemplate &tpl, const Variables &vars)
{
    // The heading is set first, so the caller's variables that setVariable appends land after it.
    tpl.setVariable(QString::fromUtf16(report::kUserVariablesHeading), QString());
    for (const auto &[name, value] : uniqueVariables(&vars))
        tpl.setVariable(name, value);
}

bool nextHideLines(const report::ReportTemplate &tpl, bool previous)
{
    return report::hideLinesSwitch(tpl).value_or(previous);
}

PrinterTarget printerTarget(const QString &name)
{
    static const QString pdfPrefix = QStringLiteral("pdf:");
    // The prefix matches in any letter case: "PDF:out.pdf" gives pdfFile "out.pdf" and an empty
    // printerName.
    if (name.startsWith(pdfPrefix, Qt::CaseInsensitive))
        return {QString(), name.mid(pdfPrefix.size())};
    return {name, QString()};
}

} // namespace tallyon::pagewell

namespace tallyon::pagewell {

// For each caller variable, names are matched in any letter case. If the designed value still
// equals the handed one, the template's original value is put back, or the variable is erased when
// the original lacked it. For example, if the original has no "Total" and the caller handed
// Total=5, a design still holding 5 loses Total, while one holding 7 keeps it.
void settleCallerVariables(report::ReportTemplate &designed, const report::ReportTemplate &handed,
                           const report::ReportTemplate &original, const Variables &vars)
{
    auto indexOf = [](const report::ReportTemplate &t, const QString &name) -> int {
        for (std::size_t i = 0; i < t.variables.size(); ++i)
            if (t.variables[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    for (const auto &[name, value] : uniqueVariables(&vars)) {
        const int d = indexOf(designed, name);
        const int h = indexOf(handed, name);
        if (d < 0 || h < 0 || designed.variables[static_cast<std::size_t>(d)].value
                                  != handed.variables[static_cast<std::size_t>(h)].value)
            continue; // gone or changed by the user: the designer's word stands
        const int o = indexOf(original, name);
        if (o >= 0)
            designed.variables[static_cast<std::size_t>(d)].value = original.variables[static_cast<std::size_t>(o)].value;
        else
            designed.variables.erase(designed.variables.begin() + d);
    }
    const QString heading = QString::fromUtf16(report::kUserVariablesHeading);
    // The heading is removed only when the original lacked it and nothing follows it before the
    // end or the next category.
    if (indexOf(original, heading) >= 0)
        return;
    const int at = indexOf(designed, heading);
    if (at < 0)
        return;
    const std::size_t next = static_cast<std::size_t>(at) + 1;
    if (next >= designed.variables.size() || designed.variables[next].isCategory())
        designed.variables.erase(designed.variables.begin() + at);
}

} // namespace tallyon::pagewell
