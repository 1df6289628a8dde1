// The toast tip window and ShowTip / DismissTip.
#include "tfmshowtip.h"

#include "imagebutton.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "textwidth.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tallyon {

namespace {
// Fixed size of the tip window; the label and OK button are placed in these coordinates and the
// window is centred using their halves.
constexpr int kTipWidth = 328;
constexpr int kTipHeight = 196;
constexpr int kTipBorder = 20;
// Window opacity as a fraction: 180 of 255, about 0.71.
constexpr qreal kTipOpacity = 180.0 / 255.0;

// Builds a window mask from a rounded rectangle, with corner halved to give the radius (corner 6
// gives radius 3); the path's polygon is rounded to whole pixels.
QRegion roundedRegion(const QRect &r, int corner)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), corner / 2.0, corner / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

// The width comes from displayWidth on the text's std::string form; for example, width 19 is
// centred in the normal font, width 17 is centred and large, and width 20 gets neither.
TipTextStyle tipTextStyle(const QString &text)
{
    const std::size_t width = displayWidth(text.toStdString());
    return {width < 20, width < 18};
}

// A frameless tool window with no parent, so the main window does not own it; WA_DeleteOnClose
// makes every close path free the tip.
TfmShowTip::TfmShowTip() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmShowTip"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kTipWidth, kTipHeight);
    setWindowOpacity(kTipOpacity);
    setBackground(this, Qt::black);
    // The window's shape: corners rounded by 6 inside a one-pixel rim.
    setMask(roundedRegion(QRect(QPoint(1, 1), QPoint(kTipWidth - 2 - 1, kTipHeight - 2 - 1)), 6));

    // The panel covers the whole tip, and the label and button are its children, so clicks on the
    // background reach the panel's event filter.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setGeometry(rect());
    setBackground(m_panel, Qt::black);

    m_label = new QLabel(m_panel);
    m_label->setObjectName(QStringLiteral("Label1"));
    // The label sits 20 px in from the left and top and is 288 px wide and 136 px high.
    m_label->setGeometry(kTipBorder, kTipBorder, kTipWidth - 2 * kTipBorder, 136);
    m_label->setFont(verdanaFont(19));
    setTextColor(m_label, QColor(225, 255, 255));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_ok = new ImageButton(m_panel);
    m_ok->setObjectName(QStringLiteral("PNGButton1"));
    m_ok->setText(QStringLiteral("确定"));
    m_ok->setTag(2);
    m_ok->setGeometry(216, 106, 80, 32);
    m_ok->setFont(verdanaFont(15, true));
    m_ok->setImage(QStringLiteral(":/icons/ok.svg"), QSize(16, 16));
    m_ok->setFaceColors(QColor(60, 60, 60), QColor(90, 90, 90));
    // Clicking OK closes the tip, which then deletes itself.
    connect(m_ok, &QAbstractButton::clicked, this, &QWidget::close);

    // Only the panel and label are filtered, so a press on them closes the tip, while the OK
    // button still handles its own click.
    for (QWidget *w : {static_cast<QWidget *>(m_panel), static_cast<QWidget *>(m_label)})
        w->installEventFilter(this);

    // Single-shot timer for the automatic close; it starts only when closeAfter is called.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
    // The age clock starts at construction; event() compares it with the deactivation grace time.
    m_age.start();

    // Centred on the main window, else on the screen.
    QRect anchor;
    // A visible main window's frame is the anchor, else the primary screen's available area; with
    // neither, the tip keeps its default position.
    if (QWidget *main = mainForm(); main && main->isVisible())
        anchor = main->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        anchor = screen->availableGeometry();
    // For example, an anchor centred at (640, 400) puts the tip's top-left at (476, 302).
    if (anchor.isValid())
        move(anchor.center() - QPoint(kTipWidth / 2, kTipHeight / 2));
}

// Child windows are given a null parent but keep their own flags, so they survive the tip's
// deletion as separate windows.
TfmShowTip::~TfmShowTip()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            child->setParent(nullptr, child->windowFlags());
    }
}

// The alignment is set on every call, but the font is only enlarged, never set back to its
// starting size.
void TfmShowTip::setTipText(const QString &text)
{
    const TipTextStyle style = tipTextStyle(text);
    m_label->setAlignment((style.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (style.large) {
        QFont f = m_label->font();
        f.setPointSize(20);
        m_label->setFont(f);
    }
    // The screens' texts break lines with a carriage return, as the
    // system's labels do; Qt's labels break only on a line feed.
    QString shown = text;
    // "\r\n" is replaced first so each pair becomes one line break, not two; "a\r\nb\rc" becomes
    // "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_label->setText(shown);
}

void TfmShowTip::closeAfter(int ms)
{
    // Starting the timer again replaces any earlier timeout.
    m_timer.start(ms);
}

bool TfmShowTip::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // WM_KILLTIPS, which ShowTip and DismissTip post, and any mouse button event on the tip itself
    // close it and are consumed.
    if (type == EventType::WM_KILLTIPS || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    // Losing activation closes the tip only after the grace time: at 500 ms it stays, at 900 ms it
    // closes; the event still goes on to QWidget.
    if (type == QEvent::WindowDeactivate && tipClosesOnDeactivate(m_age.elapsed()))
        close();
    return QWidget::event(event);
}

bool TfmShowTip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        close();
        // Returning true keeps the panel and label from handling the click after it has closed the
        // tip.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TfmShowTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::NoBrush);
    // A 1 px grey outline drawn on half-pixel coordinates, so the antialiased line lands on whole
    // pixels at the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 3, 3);
}

void TfmShowTip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// m_closing is set before the base handler runs, so openTips skips this tip while its deletion is
// pending; stopping the timer keeps it from asking to close again.
void TfmShowTip::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    m_timer.stop();
    QWidget::closeEvent(event);
}

// Finds tips among all top-level widgets and leaves out those already closing.
QList<TfmShowTip *> openTips()
{
    QList<TfmShowTip *> tips;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *tip = qobject_cast<TfmShowTip *>(w); tip && !tip->isClosing())
            tips << tip;
    }
    return tips;
}

TfmShowTip *ShowTip(const QString &text, int ms)
{
    // Old tips get a posted WM_KILLTIPS, and the processEvents call delivers it so they close
    // before the new tip is made.
    for (TfmShowTip *old : openTips())
        QCoreApplication::postEvent(old, new QEvent(EventType::WM_KILLTIPS));
    QCoreApplication::processEvents();

    auto *tip = new TfmShowTip;
    tip->closeAfter(ms);
    tip->setTipText(text);
    // The later processEvents calls let the pending show, activation and paint events be handled
    // before the function returns.
    QCoreApplication::processEvents();
    tip->show();
    tip->raise();
    tip->activateWindow();
    QCoreApplication::processEvents();
    return tip;
}

void DismissTip()
{
    // Each tip is closed now and also sent WM_KILLTIPS, which event() handles by closing again if
    // the tip still exists when the event arrives.
    for (TfmShowTip *tip : openTips()) {
        tip->close();
        QCoreApplication::postEvent(tip, new QEvent(EventType::WM_KILLTIPS));
    }
}

} // namespace tallyon
