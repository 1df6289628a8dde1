// TfrRegWxid: member self-registration (link code 0), a code to print or
// share; an identify notice goes to the member list page's "cbReg"; every
// notice closes.
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrRegWxid : public QrFrame {
    Q_OBJECT
public:
    /// link is the member list page. Asks a data service instance of its
    /// own for an access code.
    TfrRegWxid(QObject *host, QObject *link, QWidget *parentPanel);

protected:
    void onNotice(int kind, const QString &text) override;
};

} // namespace tallyon
