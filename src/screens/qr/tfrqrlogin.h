// TfrQrLogin: the scan sign-in at start-up (link code 1). Only a sign-in
// (notice kind 1) ends it; its close button does nothing.
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrQrLogin : public QrFrame {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {360, 340, 0, 0}; }
    /// Asks service for an access code (its failure throws and the
    /// screen is not made), then shows the sign-in link.
    TfrQrLogin(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
               QWidget *parentPanel);

protected:
    /// The layout shared with TfrQrLogin2.
    TfrQrLogin(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
               QWidget *parentPanel, bool closable);
    void onNotice(NoticeKind kind, const QString &text) override;
    QRect relayLineGeometry() const override;
    QRect passwordButtonGeometry() override;
};

} // namespace tallyon
