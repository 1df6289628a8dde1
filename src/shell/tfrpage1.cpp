// The home page.
#include "tfrpage1.h"

#include "frameregistry.h"
#include "imagebutton.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tfmmain.h"
#include "tfmshowtip.h"

#include <QCoreApplication>
#include <QLabel>

namespace tallyon {

// The page's controls are placed at fixed coordinates on a brown background.
TfrPage1::TfrPage1(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel)
    : TfrFlyFrame(mainWindow, parentPanel), m_context(context)
{
    setObjectName(QStringLiteral("frPage1"));
    setBackground(this, QColor(163, 95, 58));
    setFont(verdanaFont(15));

    // A disabled, undimmed button used as a picture; the arrow cursor keeps it from looking
    // clickable.
    auto *picture = new ImageButton(this);
    picture->setObjectName(QStringLiteral("PNGButton98"));
    picture->setGeometry(630, 43, 240, 208);
    picture->setImage(QStringLiteral(":/icons/card.svg"), QSize(240, 208));
    picture->setEnabled(false);
    picture->setDimWhenDisabled(false);
    picture->setCursor(Qt::ArrowCursor);

    // The title is a button only so it can show an icon with its text; nothing is connected to its
    // click.
    auto *title = new ImageButton(this);
    title->setObjectName(QStringLiteral("PNGButton99"));
    title->setText(QStringLiteral("会员管理系统"));
    title->setFont(heiFont(29, true));
    title->setImage(QStringLiteral(":/icons/app.svg"), QSize(36, 36));
    title->setTextColors(Qt::white, Qt::white);
    title->setGeometry(60, 70, 260, 52);
    title->setCursor(Qt::ArrowCursor);

    auto *about = new QLabel(QStringLiteral("PC软件与微信实现会员管理、消费、充值。"), this);
    about->setObjectName(QStringLiteral("Label1"));
    about->setFont(verdanaFont(17));
    setTextColor(about, QColor(255, 240, 225));
    about->setGeometry(66, 140, 520, 30);

    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(66, 190, 500, 4);

    auto *hint = new QLabel(QStringLiteral("点击此处-->"), this);
    hint->setObjectName(QStringLiteral("Label2"));
    hint->setFont(verdanaFont(17));
    setTextColor(hint, QColor(255, 240, 225));
    hint->setGeometry(96, 292, 116, 30);

    m_btOption = new ImageButton(this);
    m_btOption->setObjectName(QStringLiteral("btOption"));
    m_btOption->setText(QStringLiteral("系统管理"));
    m_btOption->setFont(heiFont(19, true));
    m_btOption->setImage(QStringLiteral(":/icons/settings.svg"), QSize(20, 20));
    m_btOption->setTextColors(Qt::white, QColor(0, 255, 255));
    m_btOption->setFaceColors(QColor(47, 83, 91), QColor(60, 104, 114));
    m_btOption->setGeometry(215, 288, 132, 38);
    connect(m_btOption, &QAbstractButton::clicked, this, &TfrPage1::btOptionClick);

    // Panel0 starts hidden and is registered as the holder of this page's inner frames.
    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    setBackground(m_panel0, Qt::white);
    m_panel0->hide();
    innerFrames().setHolder(m_panel0);
}

void TfrPage1::btOptionClick()
{
    // Any open tip is closed before the hub opens or the failure tip is shown.
    DismissTip();
    // m_sysMan is a QPointer, so it becomes null if the hub is destroyed, and the next click then
    // creates a new one.
    if (!m_sysMan) {
        FrameRequest request;
        request.context = &m_context;
        request.host = this;
        request.parent = m_panel0;
        m_sysMan = m_context.frames().create(FrameRole::SystemAdmin, request);
        // If the registry cannot create the hub, a tip is shown and nothing is added to the inner
        // frames.
        if (!m_sysMan) {
            ShowTip(QStringLiteral("系统管理功能未安装"), 2500);
            return;
        }
        innerFrames().add(m_sysMan);
    }
    innerFrames().show(m_sysMan);
}

// Clearing m_sysMan after closing all inner frames makes the next click create a new hub.
void TfrPage1::killFrame(QWidget *)
{
    innerFrames().closeAll();
    m_sysMan = nullptr;
}

void TfrPage1::RDMMSG(const NoticeEvent &notice)
{
    // Only a scan prompt can use a notice that reached the home page.
    QWidget *overlay = nullptr;
    // The overlay stays null when the main window is not a TfmMain.
    if (auto *main = qobject_cast<TfmMain *>(MainWindow()))
        overlay = main->CurrentOverlay();
    if (m_context.frames().isFrameOf(overlay, FrameRole::ScanPrompt))
        QCoreApplication::postEvent(overlay, notice.forwarded(EventType::WM_RDMMSG));
}

void TfrPage1::resizeEvent(QResizeEvent *event)
{
    TfrFlyFrame::resizeEvent(event);
    // Panel0 is inset 1 px on the left and right and spans the full height; a 900 x 500 page gives
    // Panel0 (1, 0, 898, 500).
    m_panel0->setGeometry(rect().adjusted(1, 0, -1, 0));
}

} // namespace tallyon
