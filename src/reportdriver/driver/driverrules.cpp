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
    data.setIndexName("");
    data.loadPacket(packet);
}

report::VariableList uniqueVariables(const Variables *vars)
{
    report::VariableList out;
    if (!vars)
        return out;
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
    tpl.setVariable(QString::fromUtf16(report::kUserVariablesHeading), QString());
    for (const auto &[name, value] : uniqueVariables(&vars))
        tpl.setVariable(name, value);
}

void blankCallerVariables(report::ReportTemplate &tpl, const Variables &vars)
{
    for (const auto &[name, value] : uniqueVariables(&vars))
        tpl.setVariable(name, QString());
}

bool nextHideLines(const report::ReportTemplate &tpl, bool previous)
{
    return report::hideLinesSwitch(tpl).value_or(previous);
}

PrinterTarget printerTarget(const QString &name)
{
    static const QString pdfPrefix = QStringLiteral("pdf:");
    if (name.startsWith(pdfPrefix, Qt::CaseInsensitive))
        return {QString(), name.mid(pdfPrefix.size())};
    return {name, QString()};
}

} // namespace tallyon::pagewell
