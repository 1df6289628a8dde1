// TfrGetWxid: the scan prompt (link code -1): an identify notice hands the
// scanner's WeChat identifier to the caller's handler; every scan notice
// closes it (a relay link error does not).
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrGetWxid : public QrFrame {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {360, 340, 0, 0}; }
    /// prompt replaces the text of Label0. Asks a data service instance of
    /// its own for an access code, as the screen always has.
    TfrGetWxid(DataService &service, const QrLinkSettings &links, QObject *host, const QString &prompt,
               ScanCallback onScan, QWidget *parentPanel);

protected:
    void onNotice(NoticeKind kind, const QString &text) override;
    QRect relayLineGeometry() const override;
    QLabel *relayLineReplaces() const override { return m_label2; }
    QRect passwordButtonGeometry() override;

private:
    QLabel *m_label2 = nullptr;
};

} // namespace tallyon
