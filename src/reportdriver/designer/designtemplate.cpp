// designTemplate and the driver's designer hook.
#include "designtemplate.h"

#include "functionregistry.h"
#include "reportdesignerwindow.h"
#include "templateio.h"

#include <QApplication>

namespace tallyon::designer {

std::optional<QByteArray> designTemplate(const QByteArray &templateXml, const DataPacket &data,
                                         const QList<QPair<QString, QString>> &variables, QWidget *parent)
{
    report::ReportTemplate tpl = report::readTemplate(templateXml);
    report::VariableList vars;
    for (const auto &[name, value] : variables)
        vars.emplace_back(name, value);
    ReportDesignerWindow window(std::move(tpl), data, std::move(vars), report::FunctionRegistry::global(), parent);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.templateBytes();
}

bool runDesigner(const QByteArray &templateXml, const QByteArray &data, const QList<QPair<QString, QString>> &variables,
                 QByteArray &edited)
{
    const DataPacket packet = data.isEmpty()
                                  ? DataPacket{}
                                  : decodePacket(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    auto result = designTemplate(templateXml, packet, variables, QApplication::activeWindow());
    if (!result)
        return false;
    edited = *result;
    return true;
}

} // namespace tallyon::designer
