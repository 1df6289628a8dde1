// designTemplate and the driver's designer hook.
#include "designtemplate.h"

#include "functionregistry.h"
#ifdef TALLYON_HAVE_REPORT_FUNCTIONS
#include "functionlibrary.h"
#endif
#include "reportdesignerwindow.h"
#include "templateio.h"

#include <QApplication>

namespace tallyon::designer {

// Reads the template before any window exists, so an unreadable one throws with nothing shown. The
// caller's pairs become a VariableList in the same order.
std::optional<QByteArray> designTemplate(const QByteArray &templateXml, const DataPacket &data,
                                         const QList<QPair<QString, QString>> &variables,
                                         const report::FunctionRegistry &functions, const QString &linkKey,
                                         QWidget *parent)
{
    report::ReportTemplate tpl = report::readTemplate(templateXml);
    report::VariableList vars;
    for (const auto &[name, value] : variables)
        vars.emplace_back(name, value);
    ReportDesignerWindow window(std::move(tpl), data, std::move(vars), functions, parent);
    window.setLinkKey(linkKey);
    // exec() runs the window modally; only Accepted returns bytes, read from the window after it
    // has closed.
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.templateBytes();
}

bool runDesignerWith(const report::FunctionRegistry &functions, const QString &linkKey, const QByteArray &templateXml,
                     const QByteArray &data, const QList<QPair<QString, QString>> &variables, QByteArray &edited)
{
    // Empty bytes mean no rows and skip decoding; any other bytes must decode, or the error
    // propagates.
    const DataPacket packet = data.isEmpty()
                                  ? DataPacket{}
                                  : decodePacket(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    // The window is parented to the active window, which is null when the application has none.
    auto result = designTemplate(templateXml, packet, variables, functions, linkKey, QApplication::activeWindow());
    if (!result)
        return false;
    // edited is written only on OK and left untouched on Cancel.
    edited = *result;
    return true;
}

bool runDesigner(const QByteArray &templateXml, const QByteArray &data, const QList<QPair<QString, QString>> &variables,
                 QByteArray &edited)
{
#ifdef TALLYON_HAVE_REPORT_FUNCTIONS
    // The registry is fixed at build time: the standard set when the function library is compiled
    // in, otherwise only the core functions.
    const report::FunctionRegistry functions = report::standardFunctionRegistry();
#else
    const report::FunctionRegistry functions = report::coreFunctionRegistry();
#endif
    // The link key passed on is an empty QString.
    return runDesignerWith(functions, QString(), templateXml, data, variables, edited);
}

} // namespace tallyon::designer
