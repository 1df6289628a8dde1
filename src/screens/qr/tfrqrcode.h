// TfrQrCode: administrator registration: the link carries a fresh access
// code; the first notice of any kind calls the operators screen back.
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrQrCode : public QrFrame {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {550, 340, 0, 0}; }
    /// Asks service for the code that goes into the link.
    TfrQrCode(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
              QWidget *parentPanel);

protected:
    void onNotice(NoticeKind kind, const QString &text) override;
    QRect relayLineGeometry() const override;
};

} // namespace tallyon
