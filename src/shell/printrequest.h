// PrintRequest: what a screen asks the print screen to print: a dataset, a
// template of the template folder and the report variables of the screen.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

namespace tallyon {

class ClientDataSet;

/// One print call of a screen. The data stay owned by the screen and must
/// live until the handler returns.
struct PrintRequest {
    /// File name in the template folder, e.g. "小票.frf".
    QString templateName;
    /// Report variables beyond the shop's header ones, in order: name and
    /// value as the report reads it (texts already quoted as expressions).
    QList<QPair<QString, QString>> variables;
    /// The rows to print (all of them, from the first).
    const ClientDataSet *data = nullptr;
    /// Who asked (the print screen opens over the main window's overlay).
    QObject *requester = nullptr;
};

/// Shows the print screen for a request. Set by the report driver's wiring.
using PrintHandler = std::function<void(const PrintRequest &request)>;

} // namespace tallyon
