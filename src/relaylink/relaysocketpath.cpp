// Where the local data-service server listens: known to the registration
// of the service without the server's network code.
#include "relaylocalserver.h"

#include <QDir>
#include <QStandardPaths>

namespace tallyon {

QString RelayLocalServer::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/tallyon-MYDM");
}

} // namespace tallyon
