// TfrQrLogin2: the administrator scan before the administration screens
// (link code 1): a sign-in calls the hub back and closes; it can be closed.
#pragma once

#include "tfrqrlogin.h"

namespace tallyon {

class TfrQrLogin2 : public TfrQrLogin {
    Q_OBJECT
public:
    TfrQrLogin2(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
                QWidget *parentPanel);
};

} // namespace tallyon
