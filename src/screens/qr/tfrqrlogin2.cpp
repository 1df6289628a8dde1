// TfrQrLogin2: TfrQrLogin with a working close button.
#include "tfrqrlogin2.h"

namespace tallyon {

TfrQrLogin2::TfrQrLogin2(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
                         QWidget *parentPanel)
    : TfrQrLogin(service, links, host, std::move(onScan), parentPanel, true)
{
}

} // namespace tallyon
