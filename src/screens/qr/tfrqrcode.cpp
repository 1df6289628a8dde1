// TfrQrCode: layout and the registration notice.
#include "tfrqrcode.h"

#include "dataservice.h"
#include "shellfonts.h"

#include <QLabel>

namespace tallyon {

TfrQrCode::TfrQrCode(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onScan,
                     QWidget *parentPanel)
    : QrFrame(links, host, parentPanel, std::move(onScan))
{
    setObjectName(QStringLiteral("frQrCode"));
    QLabel *title = makeLabel("Label2", QStringLiteral("注册管理员二维码"), QRect(25, 30, 300, 40));
    title->setFont(verdanaFont(19, true));
    setTextColor(title, QColor(255, 128, 0));
    QLabel *text = makeLabel("Label1",
                             QStringLiteral("  此二维码为注册为管理员使用， 用微信扫二维码并确认后，你便成为软件系统管理员，10分钟内可有效注册 。"),
                             QRect(270, 84, 250, 197));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFont(verdanaFont(17));
    makeImage(QRect(25, 84, 220, 197));
    makeCloseButton();
    const QString code = QString::fromStdString(service.accesscode());
    setAccessCode(code);
    initSymbol(code);
}

QRect TfrQrCode::relayLineGeometry() const
{
    return QRect(25, 292, 500, 26);
}

void TfrQrCode::onNotice(NoticeKind, const QString &text)
{
    // Any scan notice ends the registration screen: kind 2 when a new user
    // has scanned, 1 for a known user (the operators screen only reloads its
    // list on the call). Link errors never reach it.
    closeFrame();
    callBack(text);
}

} // namespace tallyon
