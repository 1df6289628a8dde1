// TfrQrLogin2: TfrQrLogin with a working close button.
#include "tfrqrlogin2.h"

namespace tallyon {

TfrQrLogin2::TfrQrLogin2(DataService &service, const QrLinkSettings &links, QObject *host, const QString &callbackName,
                         QObject *link, QWidget *parentPanel)
    : TfrQrLogin(service, links, host, callbackName, link, parentPanel, true)
{
}

} // namespace tallyon
