// QrFrame: link building, drawing the symbol, the shared controls and the
// once-only reaction to a scan notice.
#include "qrframe.h"

#include "adminpassword.h"
#include "adminpasswordpanel.h"
#include "imagebutton.h"
#include "navigator.h"
#include "qrlink.h"
#include "qrsymbol.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace tallyon {

// Each empty setting falls back to its own built-in constant, so a custom landing page can still
// use the built-in key. linkPlaintext combines the merchant id and the access code before
// BuildQrLink gets them.
std::string buildQrLink(const QrLinkSettings &links, const std::string &accessCode)
{
    const std::string landing =
        links.landingPage.isEmpty() ? std::string(kDefaultLandingPage) : links.landingPage.toStdString();
    const std::string key = links.key.isEmpty() ? std::string(kQrLinkKey) : links.key.toStdString();
    return BuildQrLink(linkPlaintext(links.mchid.toStdString(), accessCode), landing, key);
}

QrFrame::QrFrame(const QrLinkSettings &links, QObject *host, QWidget *parentPanel, ScanCallback onScan)
    : TfrBase(host, parentPanel), m_links(links), m_onScan(std::move(onScan))
{
    addDragHandle(this, true);
}

QrFrame::~QrFrame() = default;

// Image1 must already exist (makeImage), because DrawQrImage paints into it. If rendering throws,
// the relay line is never set up. Virtual calls reached from here, such as relayLineGeometry, go
// to the subclass's overrides because initSymbol runs from the subclass constructor's body.
void QrFrame::initSymbol(const QString &code)
{
    m_link = QString::fromStdString(buildQrLink(m_links, code.toStdString()));
    m_symbol = new QrSymbol(this);
    m_symbol->setBorderWidth(1);
    m_symbol->setData(m_link);
    DrawQrImage();
    followRelayStatus();
}

// The m_relayLine check makes a second call a no-op, so the navigator is followed only once.
// Without a navigator there is no line, and setRelayState then does nothing.
void QrFrame::followRelayStatus()
{
    // Only a screen on the main window's overlay follows its relay status.
    Navigator *navigation = this->navigation();
    if (!navigation || m_relayLine)
        return;
    m_relayLine = new QLabel(this);
    m_relayLine->setObjectName(QStringLiteral("lblRelayDown"));
    m_relayLine->setAlignment(Qt::AlignCenter);
    m_relayLine->setFont(verdanaFont(12, true));
    m_relayLine->setWordWrap(true);
    setTextColor(m_relayLine, QColor(190, 40, 20));
    m_relayLine->setGeometry(relayLineGeometry());
    addDragHandle(m_relayLine, true);
    navigation->followRelayStatus(this, [this](const RelayStatus &status) { setRelayState(status.state); });
}

// An empty text from relayDownLine means nothing to report: the line hides and the replaced label
// shows again. raise keeps the line above the controls made after it.
void QrFrame::setRelayState(RelayState state)
{
    if (!m_relayLine)
        return;
    const QString line = relayDownLine(state);
    m_relayLine->setText(line);
    m_relayLine->setVisible(!line.isEmpty());
    m_relayLine->raise();
    if (QLabel *replaced = relayLineReplaces())
        replaced->setVisible(line.isEmpty());
}

QRect QrFrame::relayLineGeometry() const
{
    // Before the frame has a size, this falls back to a 360-wide line at y 320. A 360x340 frame
    // gets QRect(0, 320, 360, 20) either way.
    return QRect(0, height() > 0 ? height() - 20 : 320, width() > 0 ? width() : 360, 20);
}

QRect QrFrame::passwordButtonGeometry()
{
    return QRect(115, 278, 130, 30);
}

// Repeated calls are no-ops. passwordButtonGeometry runs before the button is shown, so a subclass
// can first move its own controls out of the way. The panel covers the whole frame and stays
// hidden until the button is clicked.
void QrFrame::offerPassword(ProgramContext &context)
{
    if (m_btPassword)
        return;
    m_btPassword = new ImageButton(this);
    m_btPassword->setObjectName(QStringLiteral("btPassword"));
    m_btPassword->setText(QStringLiteral("使用管理员密码"));
    m_btPassword->setFont(verdanaFont(14, true));
    m_btPassword->setImage(QStringLiteral(":/qricons/key.svg"), QSize(16, 16));
    m_btPassword->setTextColors(Qt::white, QColor(0, 255, 255));
    m_btPassword->setFaceColors(QColor(160, 90, 20), QColor(190, 110, 30));
    m_btPassword->setToolTip(QStringLiteral("中继没有连接或手边没有管理员的微信时，用本机的管理员密码代替扫码"));
    m_btPassword->setGeometry(passwordButtonGeometry());
    m_btPassword->show();

    m_passwordPanel = new AdminPasswordPanel(context, this);
    m_passwordPanel->setGeometry(rect());
    m_passwordPanel->hide();
    // The geometry is set again on each click so that the panel matches the frame's current size.
    connect(m_btPassword, &QAbstractButton::clicked, this, [this] {
        m_passwordPanel->setGeometry(rect());
        m_passwordPanel->open();
    });
    connect(m_passwordPanel, &AdminPasswordPanel::accepted, this, &QrFrame::passwordAccepted);
}

// The m_closed check keeps a password accepted after a scan has already closed the screen from
// calling the handler a second time.
void QrFrame::passwordAccepted()
{
    if (m_closed)
        return;
    // Closed first, as after a scan. The password stands for the scan: the
    // caller's handler gets the local administrator's id, approved only for
    // the length of this call.
    closeFrame();
    // The approval is built from the handler's target and lives until this function returns, so it
    // spans exactly the callBack below.
    const localadmin::Approval approval(m_onScan.target());
    callBack(QString::fromUtf8(localadmin::kLocalAdminId));
}

// The first call, from initSymbol, has no connection to remove, and Reattach makes the first one.
// Later calls remove it and restore it, so there is never more than one connection.
void QrFrame::DrawQrImage()
{
    // Detached while drawing so the drawing's own changes do not recurse;
    // attached again whatever happens.
    disconnect(m_symbol, &QrSymbol::changed, this, &QrFrame::DrawQrImage);
    struct Reattach {
        QrFrame *frame;
        ~Reattach() { connect(frame->m_symbol, &QrSymbol::changed, frame, &QrFrame::DrawQrImage); }
    } reattach{this};

    // If render throws, m_bitmap, m_picture and Image1 keep what they had, and Reattach still
    // reconnects.
    const QImage raster = m_symbol->render();
    // The raster stretched by the symbol's scale (1.0): pixels are copied,
    // never smoothed.
    const double scale = 1.0;
    m_bitmap = raster.scaled(static_cast<int>(std::lround(raster.width() * scale)),
                             static_cast<int>(std::lround(raster.height() * scale)), Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    // The raster is stretched over the whole Image1-sized picture with smoothing off. For example,
    // a 29-pixel raster in a 220x220 label gets blocks about 7.6 pixels wide. The painter's scope
    // ends before m_picture is taken, so painting is finished.
    QImage picture(m_image1->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(picture.rect(), m_bitmap);
    }
    m_picture = picture;
    m_image1->setPixmap(QPixmap::fromImage(m_picture));
}

// The suffix is lowercased and "jpg" becomes Qt's "jpeg". An unsupported suffix such as ".tif",
// with no TIFF writer present, still produces PNG data under that name.
bool QrFrame::savePicture(const QString &path) const
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpg")
        format = "jpeg";
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QImageWriter writer(path, format);
    return writer.write(m_picture);
}

// This is null when the host is not a Navigator, for example a screen opened outside the main
// window's overlay.
Navigator *QrFrame::navigation() const
{
    return dynamic_cast<Navigator *>(Host());
}

void QrFrame::showTip(const QString &text, int ms) const
{
    if (Navigator *navigation = this->navigation())
        navigation->tip(text, ms);
    else
        ShowTip(text, ms);
}

// m_closed is set before btCloseClick, so any re-entry during the close returns at once, and the
// close request is posted only once.
void QrFrame::closeFrame()
{
    if (m_closed)
        return;
    m_closed = true;
    btCloseClick();
}

// Because this is final, subclasses see only notices for a still-open screen, through onNotice.
void QrFrame::RDMMSG(const NoticeEvent &notice)
{
    // A notice that reaches a closed screen (still the current overlay) only
    // has its text dropped with the event. A link error says nothing about
    // a scan: the screen stays and the header shows the relay's state.
    if (m_closed || notice.kind() == NoticeKind::LinkError)
        return;
    onNotice(notice.kind(), notice.text());
}

// Every control is shown explicitly: a frame made on a panel that already
// shows (every overlay after the first) is visible before its controls
// exist, and Qt shows later children only when asked.
QLabel *QrFrame::makeImage(const QRect &geometry)
{
    // Later code depends on m_image1: addSaveControls attaches its menu here, and DrawQrImage
    // takes its size.
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(geometry);
    m_image1->setAlignment(Qt::AlignCenter);
    m_image1->show();
    addDragHandle(m_image1, true);
    return m_image1;
}

// This needs makeImage to have run first. The menu entry N1 and the button both lead to N1Click.
// The dialog is made once and reused for every save.
void QrFrame::addSaveControls(const QRect &buttonGeometry, const QString &defaultFileName)
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n1 = m_menu->addAction(QStringLiteral("另存为图片"));
    n1->setObjectName(QStringLiteral("N1"));
    connect(n1, &QAction::triggered, this, &QrFrame::N1Click);
    m_image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_image1->mapToGlobal(at)); });

    auto *save = new ImageButton(this);
    m_btLogin = save;
    save->setObjectName(QStringLiteral("btLogin"));
    save->setText(QStringLiteral("保存图片"));
    save->setFont(verdanaFont(15, true));
    save->setImage(QStringLiteral(":/qricons/save.svg"), QSize(16, 16));
    save->setTextColors(Qt::white, QColor(0, 255, 255));
    save->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    save->setGeometry(buttonGeometry);
    save->show();
    connect(save, &QAbstractButton::clicked, this, &QrFrame::N1Click);

    m_opDlg = new QFileDialog(this);
    m_opDlg->setObjectName(QStringLiteral("opDlg"));
    m_opDlg->setAcceptMode(QFileDialog::AcceptSave);
    m_opDlg->setOption(QFileDialog::DontUseNativeDialog, true);
    m_opDlg->setNameFilters({QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("BMP 图片 (*.bmp)")});
    m_opDlg->setDefaultSuffix(QStringLiteral("png"));
    m_opDlg->selectFile(defaultFileName + QStringLiteral(".png"));
}

QLabel *QrFrame::makeLabel(const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->show();
    addDragHandle(label, true);
    return label;
}

ImageButton *QrFrame::makeCloseButton(bool inert)
{
    m_btClose = new ImageButton(this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setToolTip(QStringLiteral("关闭"));
    m_btClose->setImage(QStringLiteral(":/qricons/close.svg"), QSize(18, 18));
    m_btClose->resize(26, 26);
    m_btClose->show();
    if (!inert)
        connect(m_btClose, &QAbstractButton::clicked, this, &QrFrame::closeFrame);
    placeCloseButton();
    return m_btClose;
}

// A missing dialog, a cancel, or an empty selection does nothing. Only the first selected file is
// written.
void QrFrame::N1Click()
{
    if (!m_opDlg || m_opDlg->exec() != QDialog::Accepted || m_opDlg->selectedFiles().isEmpty())
        return;
    const QString path = m_opDlg->selectedFiles().constFirst();
    if (!savePicture(path))
        reportError(QStringLiteral("无法保存图片: %1").arg(path));
}

// With a 360-wide frame and the 26-wide button, the button lands at (333, -1): one pixel past the
// right and top edges.
void QrFrame::placeCloseButton()
{
    if (m_keepCloseInCorner && m_btClose)
        m_btClose->move(width() - m_btClose->width() - 1, -1);
}

// The close button and the password panel follow each resize, so the panel keeps covering the
// frame.
void QrFrame::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    placeCloseButton();
    if (m_passwordPanel)
        m_passwordPanel->setGeometry(rect());
}

} // namespace tallyon
