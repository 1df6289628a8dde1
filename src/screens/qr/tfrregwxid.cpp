// TfrRegWxid: layout and the registration notice.
#include "tfrregwxid.h"

#include "dataservice.h"
#include "shellfonts.h"

#include <QLabel>

namespace tallyon {

// Image1 is made before addSaveControls, which attaches its menu to it. The access code is only
// stored, because the link carries "0".
TfrRegWxid::TfrRegWxid(DataService &service, const QrLinkSettings &links, QObject *host, ScanCallback onIdentify,
                       QWidget *parentPanel)
    : QrFrame(links, host, parentPanel, std::move(onIdentify))
{
    setObjectName(QStringLiteral("frRegWxid"));
    raise();
    show();
    makeImage(QRect(66, 31, 220, 220));
    QLabel *text = makeLabel("Label1", QStringLiteral("此二维码为会员自助注册或登录入口,可发布到朋友圈共用。"),
                             QRect(16, 252, 328, 36));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(verdanaFont(13));
    addSaveControls(QRect(120, 290, 120, 28), QStringLiteral("会员自助登录二维码"));
    QLabel *hint = makeLabel("Label2", QStringLiteral("应该另存图片并发微信朋友圈"), QRect(0, 319, 360, 18));
    m_label2 = hint;
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(verdanaFont(12));
    makeCloseButton();
    setAccessCode(QString::fromStdString(service.accesscode()));
    initSymbol(QStringLiteral("0"));
}

// The line spans y 318 to 338, lying over Label2's row (319 to 337).
QRect TfrRegWxid::relayLineGeometry() const
{
    return QRect(0, 318, 360, 20);
}

// Any notice closes the screen first, and after that RDMMSG drops every later notice. Only
// Identify passes its text to the handler.
void TfrRegWxid::onNotice(NoticeKind kind, const QString &text)
{
    closeFrame();
    if (kind == NoticeKind::Identify)
        callBack(text);
}

} // namespace tallyon
