// TfrGetWxid: layout and the identify notice.
#include "tfrgetwxid.h"

#include "dataservice.h"
#include "imagebutton.h"
#include "shellfonts.h"

#include <QLabel>

namespace tallyon {

// makeImage has to come before addSaveControls and initSymbol, which both use Image1. The
// service's access code is only stored, because the link carries "-1". prompt overwrites Label0's
// default text.
TfrGetWxid::TfrGetWxid(DataService &service, const QrLinkSettings &links, QObject *host, const QString &prompt,
                       ScanCallback onScan, QWidget *parentPanel)
    : QrFrame(links, host, parentPanel, std::move(onScan))
{
    setObjectName(QStringLiteral("frGetWxid"));
    raise();
    show();
    QLabel *label0 = makeLabel("Label0", QStringLiteral("请用微信扫码"), QRect(0, 10, 360, 36));
    label0->setAlignment(Qt::AlignCenter);
    label0->setFont(verdanaFont(19, true));
    setTextColor(label0, QColor(255, 128, 0));
    label0->setText(prompt);
    makeImage(QRect(64, 52, 220, 220));
    addSaveControls(QRect(120, 278, 120, 30), QStringLiteral("身份验证二维码"));
    QLabel *hint = makeLabel("Label2", QStringLiteral("应该另存图片并打印成标签置于收钱台"), QRect(0, 312, 360, 22));
    m_label2 = hint;
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(verdanaFont(13));
    makeCloseButton();
    setAccessCode(QString::fromStdString(service.accesscode()));
    initSymbol(QStringLiteral("-1"));
}

// This puts the relay line over Label2's row (y 312 to 334), and relayLineReplaces hides Label2
// while the line shows.
QRect TfrGetWxid::relayLineGeometry() const
{
    return QRect(0, 310, 360, 26);
}

// This relies on addSaveControls having set m_btLogin in the constructor. The save button takes x
// 40 to 170 and the password button x 190 to 320, both at y 278.
QRect TfrGetWxid::passwordButtonGeometry()
{
    // The two buttons side by side under the code.
    if (m_btLogin)
        m_btLogin->setGeometry(40, 278, 130, 30);
    return QRect(190, 278, 130, 30);
}

// Every notice reaching here closes the screen, but only Identify hands its text to the handler.
void TfrGetWxid::onNotice(NoticeKind kind, const QString &text)
{
    // Closed first: the handler may lead to this screen being freed.
    closeFrame();
    if (kind == NoticeKind::Identify)
        callBack(text);
}

} // namespace tallyon
