// The designer's entry for the report driver.
#pragma once

#include "datapacket.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QWidget;

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

/// Opens the designer modally on templateXml (template file bytes) with the
/// caller's data and variables. OK returns the edited template's bytes;
/// Cancel or closing the window returns nullopt. Throws report::ReportError
/// when templateXml cannot be read. The functions offered (and the preview
/// calls) are those of functions; linkKey is the preview's QR link key.
std::optional<QByteArray> designTemplate(const QByteArray &templateXml, const DataPacket &data,
                                         const QList<QPair<QString, QString>> &variables,
                                         const report::FunctionRegistry &functions, const QString &linkKey,
                                         QWidget *parent);

/// The same for the driver's designer hook: data as an encoded data packet
/// (empty: no rows), the window over the active window. True and edited set
/// on OK; false on Cancel. Throws for an unreadable template or packet.
bool runDesignerWith(const report::FunctionRegistry &functions, const QString &linkKey, const QByteArray &templateXml,
                     const QByteArray &data, const QList<QPair<QString, QString>> &variables, QByteArray &edited);
/// runDesignerWith the standard functions (the core ones and the library's)
/// and the shared link key: a designer any driver can install.
bool runDesigner(const QByteArray &templateXml, const QByteArray &data, const QList<QPair<QString, QString>> &variables,
                 QByteArray &edited);

} // namespace tallyon::designer
