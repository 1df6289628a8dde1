// TfrQrLogin: layout and the sign-in notice.
#include "tfrqrlogin.h"

#include "imagebutton.h"
#include "dataservice.h"
#include "shellfonts.h"
#include "tfmshowtip.h"

#include <QLabel>

namespace tallyon {

TfrQrLogin::TfrQrLogin(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
                       QWidget *parentPanel)
    : TfrQrLogin(service, links, host, std::move(onScan), parentPanel, false)
{
}

TfrQrLogin::TfrQrLogin(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
                       QWidget *parentPanel, bool closable)
    : QrFrame(links, host, parentPanel, std::move(onScan))
{
    setObjectName(closable ? QStringLiteral("frQrLogin2") : QStringLiteral("frQrLogin"));
    QLabel *title = makeLabel("Label1", QStringLiteral("需要微信扫码验证"), QRect(0, 0, 360, 40));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(verdanaFont(19, true));
    setTextColor(title, QColor(255, 128, 0));
    makeImage(QRect(40, 44, 280, 280));
    m_keepCloseInCorner = closable;
    makeCloseButton(!closable);
    if (!closable)
        m_btClose->move(372, 0); // beyond the 360-pixel panel: the sign-in cannot be skipped
    // The code is asked for as every QR screen does; the link carries the
    // sign-in code 1, so the issued row stays unused.
    setAccessCode(QString::fromStdString(service.accesscode()));
    initSymbol(QStringLiteral("1"));
}

QRect TfrQrLogin::relayLineGeometry() const
{
    return QRect(0, 320, 360, 20);
}

QRect TfrQrLogin::passwordButtonGeometry()
{
    // A smaller code makes room for the button below it.
    m_image1->setGeometry(70, 44, 220, 220);
    DrawQrImage();
    return QRect(115, 276, 130, 30);
}

void TfrQrLogin::onNotice(NoticeKind kind, const QString &text)
{
    if (kind != NoticeKind::SignIn)
        return;
    // Closed first: the handler's queued overlay, run while the tip shows,
    // replaces and frees this screen.
    closeFrame();
    callBack(text);
    showTip(QStringLiteral("登录成功! 识别码: ") + text, 2500);
}

} // namespace tallyon
