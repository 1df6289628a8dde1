// TfrRegWxid: member self-registration (link code 0), a code to print or
// share; an identify notice goes to the member list page's cbReg; every
// notice closes.
#pragma once

#include "qrframe.h"

namespace tallyon {

class TfrRegWxid : public QrFrame {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {360, 340, 0, 0}; }
    /// onIdentify: the member list page's cbReg. Asks a data service
    /// instance of its own for an access code.
    TfrRegWxid(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onIdentify,
               QWidget *parentPanel);

protected:
    void onNotice(NoticeKind kind, const QString &text) override;
    QRect relayLineGeometry() const override;
    QLabel *relayLineReplaces() const override { return m_label2; }

private:
    QLabel *m_label2 = nullptr;
};

} // namespace tallyon
