// TfrGetWxid: the scan prompt (link code -1): an identify notice hands the
// scanner's WeChat identifier to the caller's handler; every notice closes.
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrGetWxid : public QrFrame {
    Q_OBJECT
public:
    /// prompt replaces the text of Label0. Asks a data service instance of
    /// its own for an access code, as the screen always has.
    TfrGetWxid(QObject *host, const QString &prompt, const QString &callbackName, QObject *link,
               QWidget *parentPanel);

protected:
    void onNotice(int kind, const QString &text) override;
};

} // namespace tallyon
