// The main window: layout, pages, overlays, notice routing and session
// changes.
#include "tfmmain.h"

#include "borderpanel.h"
#include "frameregistry.h"
#include "imagebutton.h"
#include "noticerouter.h"
#include "paneldragger.h"
#include "programcontext.h"
#include "savequestion.h"
#include "sessionwatcher.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "startup.h"
#include "statusline.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "tfrflyframe.h"
#include "tfrpage1.h"
#include "transpanel.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace tallyon {

namespace {

// The window's first size, which is also its minimum size (set again in FormCreate).
constexpr int kMinWidth = 980;
constexpr int kMinHeight = 640;
// Height of the header Panel0; Panel2 gets the rest of the client area below it.
constexpr int kTitleBarHeight = 82;
// The cover TransPnl1 starts this many pixels below the window's top edge.
constexpr int kCoverTop = 16;
// The header's status lines, right of the page buttons.
constexpr int kStatusWidth = 200;
constexpr int kStatusRight = 8;
const QColor kSkinColor(47, 83, 91);

QString scanUnavailableText()
{
    return QStringLiteral("扫码功能不可用");
}

// Renders the SVG into 16, 32 and 64 pixel pixmaps so the icon has a ready image at each common
// size. Each pixmap is filled transparent first, so whatever the SVG leaves unpainted stays
// see-through.
QIcon svgIcon(const QString &path)
{
    QSvgRenderer svg(path);
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        svg.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Uses the factory's page when it gives one. A missing factory or a null result yields a plain
// white TfrFlyFrame, so callers always get a page. The object name is set only when the page has
// none of its own.
TfrFlyFrame *makePage(const PageFactory &factory, const QString &objectName, TfmMain &main, QWidget *panel)
{
    TfrFlyFrame *page = factory ? factory(main, panel) : nullptr;
    if (!page) {
        // The page's own screen is not part of this build: an empty page.
        page = new TfrFlyFrame(&main, panel);
        setBackground(page, Qt::white);
    }
    if (page->objectName().isEmpty())
        page->setObjectName(objectName);
    // Made while the window shows, the page waits to be shown until its
    // controls are made, as when the window's own first show shows it.
    page->show();
    return page;
}

} // namespace

// The context's navigator is set to this window before FormCreate runs, so screens built there can
// already reach it through the context.
TfmMain::TfmMain(ProgramContext &context, const QString &programDir, QWidget *parent)
    : TSkinForm(SkinBorderIcon::SystemMenu | SkinBorderIcon::Minimize | SkinBorderIcon::Help, parent),
      m_context(context)
{
    initShellIcons();
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(applicationTitle());
    // The skinned title bar draws it in the first paint.
    setWindowIcon(svgIcon(QStringLiteral(":/icons/app.svg")));
    setMainForm(this);
    m_context.setNavigator(this);
    FormCreate(programDir);
}

const QString &TfmMain::mchid() const
{
    return m_context.merchantId();
}

// Pages are deleted explicitly; m_currentOverlay is a QPointer, so deleting it does nothing when
// the overlay is already gone.
TfmMain::~TfmMain()
{
    // FormDestroy: the hook goes first so no notice reaches a dying page.
    delete m_router;
    m_router = nullptr;
    delete m_currentOverlay;
    delete m_homePage;
    delete m_consumptionPage;
    delete m_memberPage;
    // Clears the context's navigator only while it still points at this window, so a navigator set
    // later is left alone.
    if (&m_context.navigation() == this)
        m_context.setNavigator(nullptr);
}

void TfmMain::FormCreate(const QString &programDir)
{
    // Centred on the work area's size; its origin is not added.
    resize(kMinWidth, kMinHeight);
    // With no primary screen the window keeps its position. Example: a 1920x1040 work area gives
    // move((1920-980)/2, (1040-640)/2) = (470, 200).
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        move((work.width() - width()) / 2, (work.height() - height()) / 2);
    }

    if (!programDir.isEmpty()) {
        QDir::setCurrent(programDir);
        // The template folder always ends in a slash, e.g. "/opt/app" gives "/opt/app/template/".
        m_context.setTemplateDir(QDir(programDir).filePath(QStringLiteral("template")) + QLatin1Char('/'));
    }

    SetSkinColor(kSkinColor, true);
    setBackground(this, kSkinColor);
    SetExtraTop(1);
    setMinimumSize(kMinWidth, kMinHeight);
    setFont(verdanaFont(13));

    buildLayout();

    // The home page is made now and becomes the current page, so m_currentPage is set before any
    // page button can be pressed.
    m_homePage = new TfrPage1(m_context, this, m_panel2);
    connect(m_homePage, &TfrFlyFrame::moved, this, &TfmMain::OnMove);
    m_currentPage = m_homePage;
    // The list pages with their grids cost more than the rest of the
    // window together and nobody sees them before a page button is pressed.
    afterFirstPaint(this, [self = QPointer<TfmMain>(this)] {
        if (self)
            self->buildListPages();
    });

    m_session = new SessionWatcher(this);
    connect(m_session, &SessionWatcher::locked, this, [this] { sessionChanged(SessionChange::Locked); });
    connect(m_session, &SessionWatcher::unlocked, this, [this] { sessionChanged(SessionChange::Unlocked); });

    // The router gets getters rather than pointers, so each notice goes to the overlay and page
    // current at that moment. The QPointers read as null once either is destroyed.
    m_router = new NoticeRouter([this]() -> QObject * { return m_currentOverlay.data(); },
                                [this]() -> QObject * { return m_currentPage.data(); }, this);
    // Runs after the panels and pages exist, so they get their sizes now.
    layoutChildren();
}

void TfmMain::buildListPages()
{
    // Reached from the first-paint callback and from ConsumptionPage/MemberPage; whichever comes
    // first builds both pages, and later calls return here.
    if (m_memberPage)
        return;
    m_memberPage = makePage(m_context.pageFactory(MainPage::Members), QStringLiteral("frPage3"), *this, m_panel2);
    // Made after the home page, a new page would stack above it; stackUnder keeps it hidden behind
    // the home page.
    m_memberPage->stackUnder(m_homePage);
    m_consumptionPage =
        makePage(m_context.pageFactory(MainPage::Consumption), QStringLiteral("frPage2"), *this, m_panel2);
    m_consumptionPage->stackUnder(m_homePage);

    // The pages form a cycle: home → consumption → member → home, with each page given the other
    // two.
    m_homePage->setOtherPages(m_consumptionPage, m_memberPage);
    m_consumptionPage->setOtherPages(m_memberPage, m_homePage);
    m_memberPage->setOtherPages(m_homePage, m_consumptionPage);
    // The home page's moved signal was connected in FormCreate; only the two new pages are
    // connected here.
    for (TfrFlyFrame *page : {m_consumptionPage, m_memberPage})
        connect(page, &TfrFlyFrame::moved, this, &TfmMain::OnMove);
}

TfrFlyFrame *TfmMain::ConsumptionPage() const
{
    // The getter is const but may build both list pages on its first call, hence the const_cast.
    const_cast<TfmMain *>(this)->buildListPages();
    return m_consumptionPage;
}

TfrFlyFrame *TfmMain::MemberPage() const
{
    const_cast<TfmMain *>(this)->buildListPages();
    return m_memberPage;
}

ImageButton *TfmMain::makePageButton(const char *name, const QString &caption, int x, const char *icon)
{
    auto *b = new ImageButton(m_panel0);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFont(heiFont(19));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setImage(QString::fromLatin1(icon), QSize(16, 16));
    // All page buttons sit at y 45 with a 65x29 size; callers give x as 558, 626 and 695.
    b->setGeometry(x, 45, 65, 29);
    // All three buttons share this one slot, which tells them apart by sender().
    connect(b, &QAbstractButton::clicked, this, &TfmMain::PNGButton1Click);
    return b;
}

void TfmMain::buildLayout()
{
    m_panel0 = new QFrame(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    setBackground(m_panel0, kSkinColor);

    auto makeLabel = [this](const char *name, const QString &text, int x, int y) {
        auto *label = new QLabel(text, m_panel0);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(verdanaFont(19));
        setTextColor(label, Qt::white);
        label->move(x, y);
        label->adjustSize();
        // Filtered so that dragging a label moves the window (see eventFilter).
        label->installEventFilter(this);
        return label;
    };
    m_label2 = makeLabel("Label2", QStringLiteral("实时同步分享——"), 63, 6);
    m_label3 = makeLabel("Label3", QStringLiteral("数据随身掌控。"), 103, 39);
    m_panel0->installEventFilter(this);

    m_pngButton1 = makePageButton("PNGButton1", QStringLiteral("首页"), 558, ":/icons/home.svg");
    m_pngButton2 = makePageButton("PNGButton2", QStringLiteral("消费"), 626, ":/icons/bill.svg");
    m_pngButton3 = makePageButton("PNGButton3", QStringLiteral("会员"), 695, ":/icons/members.svg");
    // The home button starts bevelled because the home page is the first current page.
    m_pngButton1->setBevelBottom(true);

    auto makeStatus = [this](const char *name) {
        auto *label = new StatusLine(m_panel0);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(verdanaFont(12));
        label->installEventFilter(this);
        return label;
    };
    m_lblRelayStatus = makeStatus("lblRelayStatus");
    m_lblDatabase = makeStatus("lblDatabase");
    // Shows the default relay state and the local-data label until the program reports otherwise.
    setRelayStatus(RelayStatus{});
    setDatabaseLabel(QStringLiteral("本机数据"));

    m_panel2 = new QFrame(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    setBackground(m_panel2, Qt::white);

    // The cover stays hidden until an overlay opens; it is filtered so that dragging it also moves
    // the window.
    m_transPnl1 = new TransPanel(this);
    m_transPnl1->setObjectName(QStringLiteral("TransPnl1"));
    m_transPnl1->hide();
    m_transPnl1->installEventFilter(this);

    m_panel1 = new BorderPanel(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    setTextColor(m_panel1, Qt::red);
    m_panel1->setFont(verdanaFont(16, true));
    m_panel1->setBorderWidth(12);
    m_panel1->hide();
    new PanelDragger(m_panel1);
}

void TfmMain::layoutChildren()
{
    // FormCreate resizes the window before buildLayout runs, so a resize event can arrive before
    // the panels exist.
    if (!m_panel0)
        return;
    const QRect area = clientAreaRect();
    m_panel0->setGeometry(area.left(), area.top(), area.width(), kTitleBarHeight);
    m_panel2->setGeometry(area.left(), area.top() + kTitleBarHeight, area.width(), area.height() - kTitleBarHeight);
    // The caption buttons show through the title bar's top-right corner.
    const int w = m_panel0->width();
    // The mask is the panel inset by 2 pixels, minus a 129x22 corner at the top right. At width
    // 980 that hole spans x 851..979 and y 0..21.
    const QRegion shape = QRegion(m_panel0->rect().adjusted(2, 2, -2, -2)).subtracted(QRegion(w - 129, 0, 129, 22));
    m_panel0->setMask(shape);
    placeHeaderStatus();
    // The cover spans the full width, from y = kCoverTop down to the window's last pixel row.
    m_transPnl1->setGeometry(QRect(QPoint(0, kCoverTop), QPoint(width() - 1, height() - 1)));
}

void TfmMain::placeHeaderStatus()
{
    // Below the caption buttons, right of the page buttons at any width.
    const int left = std::max(m_pngButton3->geometry().right() + 12, m_panel0->width() - kStatusWidth - kStatusRight);
    const int width = std::max(80, m_panel0->width() - kStatusRight - left);
    m_lblRelayStatus->setGeometry(left, 28, width, 22);
    m_lblDatabase->setGeometry(left, 52, width, 22);
    // The label's width may have changed, so the stored database text is elided again for the new
    // width.
    if (!m_databaseText.isEmpty())
        setDatabaseLabel(m_databaseText, m_databaseTip);
}

namespace {

// Grey is used for NotSet and for any value not listed.
QColor statusColour(RelayState state)
{
    switch (state) {
    case RelayState::Connected:
        return QColor(0x7C, 0xFC, 0x00);
    case RelayState::Connecting:
        return QColor(0xFF, 0xD7, 0x00);
    case RelayState::Unreachable:
        return QColor(0xFF, 0x7F, 0x50);
    case RelayState::NotSet:
        break;
    }
    return QColor(0xB0, 0xB0, 0xB0);
}

} // namespace

void TfmMain::setRelayStatus(const RelayStatus &status)
{
    m_relayStatus = status;
    m_lblRelayStatus->setLine(statusColour(status.state), relayHeaderText(status));
    m_lblRelayStatus->setToolTip(relayToolTip(status));
    // Emitted on every call, even when the status is unchanged.
    emit relayStatusChanged(m_relayStatus);
}

void TfmMain::setDatabaseLabel(const QString &text, const QString &toolTip)
{
    // A long server name is cut to the line; the tooltip has it whole.
    const QFontMetrics metrics(m_lblDatabase->font());
    // Middle elision keeps both ends of a server name. The text fits the label's width less 24
    // pixels, but never less than 40.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, std::max(40, m_lblDatabase->width() - 24));
    m_lblDatabase->setLine(QColor(0x87, 0xCE, 0xFA), shown);
    m_lblDatabase->setToolTip(toolTip.isEmpty() ? text : text + QLatin1Char('\n') + toolTip);
    // Kept so placeHeaderStatus can re-elide the whole text after a resize.
    m_databaseText = text;
    m_databaseTip = toolTip;
}

void TfmMain::resizeEvent(QResizeEvent *event)
{
    TSkinForm::resizeEvent(event);
    layoutChildren();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // When mayCloseWindow refuses, ignoring the event keeps the window open.
    if (!mayCloseWindow(*this, this)) {
        event->ignore();
        return;
    }
    TSkinForm::closeEvent(event);
}

void TfmMain::showEvent(QShowEvent *event)
{
    TSkinForm::showEvent(event);
    // The scan sign-in opens only on the first show, and only when the shop's ScanLogin setting is
    // on.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_context.shopSettings().ScanLogin)
        ShowStartupSignIn();
}

QWidget *TfmMain::openOverlay(const OverlayGeometry &g, const std::function<QWidget *(QWidget *panel)> &make)
{
    if (m_currentOverlay) {
        // Deferred: the old overlay may be the one whose handler led here.
        QWidget *old = m_currentOverlay;
        m_currentOverlay = nullptr;
        old->hide();
        old->deleteLater();
    }
    // The frame is built with Panel1 as its parent.
    QWidget *frame = make ? make(m_panel1) : nullptr;
    if (!frame) {
        killFrame(); // nothing to show: no empty panel stays up
        return nullptr;
    }
    m_currentOverlay = frame;
    // Over another overlay the panel already shows, and so does the new
    // frame from its making: its controls would stay hidden.
    showMadeControls(frame);

    // The panel's rectangle comes from the window's size and the geometry; its border width also
    // comes from the geometry.
    m_panel1->setGeometry(overlayRect(size(), g));
    m_panel1->setBorderWidth(g.border);
    // The frame fills the panel's contents rectangle, inside the border.
    frame->setGeometry(m_panel1->contentsRect());
    frame->show();
    frame->raise();

    // Raise order matters: the cover goes above the pages, then the panel above the cover.
    m_transPnl1->raise();
    m_transPnl1->show();
    m_panel1->raise();
    m_panel1->show();
    return frame;
}

TfrConfirm *TfmMain::ShowConfirm(const QString &text, ConfirmCallback onOk)
{
    TfrConfirm *confirm = nullptr;
    // confirm is filled in by the lambda through its reference capture; it stays null if the
    // lambda is not run.
    openOverlay<TfrConfirm>([&](QWidget *panel) {
        confirm = new TfrConfirm(this, std::move(onOk), panel);
        confirm->setQuestion(text);
        return confirm;
    });
    return confirm;
}

QWidget *TfmMain::openScanFrame(FrameRole role, int raise, const QString &prompt, ScanCallback onScan,
                                bool offerPassword)
{
    const FrameRegistry &frames = m_context.frames();
    // Without a registered screen for the role, a tip is shown and nothing opens.
    if (!frames.has(role)) {
        ShowTip(scanUnavailableText(), 2500);
        return nullptr;
    }
    // The lambda captures by reference, which works because openOverlay calls make before it
    // returns. onScan is moved into the request there.
    return openOverlay(frames.overlayGeometry(role).raisedBy(raise), [&](QWidget *panel) {
        FrameRequest request;
        request.context = &m_context;
        request.host = this;
        request.prompt = prompt;
        request.onScan = std::move(onScan);
        request.offerPassword = offerPassword;
        request.parent = panel;
        return frames.create(role, request);
    });
}

QWidget *TfmMain::ShowScanPrompt(const QString &prompt, ScanCallback onScan, int raise)
{
    return openScanFrame(FrameRole::ScanPrompt, raise, prompt, std::move(onScan));
}

QWidget *TfmMain::ShowAdminScan(const QString &prompt, ScanCallback onScan)
{
    // The administrator scan reuses the ScanPrompt role with no extra raise, and offers the
    // password.
    return openScanFrame(FrameRole::ScanPrompt, 0, prompt, std::move(onScan), true);
}

QWidget *TfmMain::ShowStartupSignIn()
{
    // Nobody waits for the sign-in: its handler calls nothing.
    return openScanFrame(FrameRole::StartupSignIn, 0, QString(), {});
}

QWidget *TfmMain::ShowAdminSignIn(const QString &prompt, ScanCallback onScan)
{
    return openScanFrame(FrameRole::AdminSignIn, 0, prompt, std::move(onScan), true);
}

QObject *TfmMain::overlayHost() const
{
    // Returns a non-const QObject from a const method, hence the const_cast.
    return const_cast<TfmMain *>(this);
}

// The Navigator overrides below forward to the window's own methods.
TfrConfirm *TfmMain::confirm(const QString &text, ConfirmCallback onOk)
{
    return ShowConfirm(text, std::move(onOk));
}

QWidget *TfmMain::scanPrompt(const QString &prompt, ScanCallback onScan, int raise)
{
    return ShowScanPrompt(prompt, std::move(onScan), raise);
}

QWidget *TfmMain::adminScan(const QString &prompt, ScanCallback onScan)
{
    return ShowAdminScan(prompt, std::move(onScan));
}

QWidget *TfmMain::adminSignIn(const QString &prompt, ScanCallback onScan)
{
    return ShowAdminSignIn(prompt, std::move(onScan));
}

void TfmMain::tip(const QString &text, int ms)
{
    ShowTip(text, ms);
}

void TfmMain::dismissTip()
{
    DismissTip();
}

void TfmMain::followRelayStatus(QObject *receiver, std::function<void(const RelayStatus &)> onChange)
{
    // With receiver as the context object, the connection ends when the receiver is destroyed.
    // onChange is also called at once with the current status, so the follower starts in step.
    connect(this, &TfmMain::relayStatusChanged, receiver, onChange);
    onChange(m_relayStatus);
}

void TfmMain::killFrame()
{
    // Both the panel and the cover are lowered and hidden; the overlay frame itself is left in
    // place.
    m_panel1->lower();
    m_panel1->hide();
    m_transPnl1->lower();
    m_transPnl1->hide();
}

ImageButton *TfmMain::pageButton(const TfrFlyFrame *page) const
{
    if (page == m_homePage)
        return m_pngButton1;
    if (page == m_consumptionPage)
        return m_pngButton2;
    // Any other page, null included, maps to the member button.
    return m_pngButton3;
}

void TfmMain::PNGButton1Click()
{
    const auto *button = qobject_cast<ImageButton *>(sender());
    if (!button)
        return;
    TfrFlyFrame *target = m_homePage;
    if (button == m_pngButton2)
        target = ConsumptionPage();
    else if (button == m_pngButton3)
        target = MemberPage();
    switchToPage(target);
}

void TfmMain::switchToPage(TfrFlyFrame *target)
{
    // The target is moved to its rest position even when it is already current, so pressing the
    // current page's button puts it back in place.
    target->move(kPageRestLeft, target->y());
    if (target == m_currentPage)
        return;
    // All bevels are cleared while the slide runs; OnMove bevels the new page's button when the
    // slide ends.
    for (ImageButton *b : {m_pngButton1, m_pngButton2, m_pngButton3})
        b->setBevelBottom(false);
    m_currentPage->setNextPage(target);
    // The target is stacked under the current page, so it appears as the current page slides out
    // to the left, to x = -width().
    target->stackUnder(m_currentPage);
    m_currentPage->setTargetLeft(-width());
    m_currentPage->startSlide(kPageSlideStep);
}

void TfmMain::OnMove(TfrFlyFrame *page)
{
    if (!page)
        return;
    // The page that slid away is put back at its rest position before the new page becomes
    // current.
    m_currentPage->move(kPageRestLeft, m_currentPage->y());
    pageButton(m_currentPage)->setBevelBottom(false);
    m_currentPage = page;
    pageButton(m_currentPage)->setBevelBottom(true);
}

void TfmMain::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TfmMain::sessionChanged(SessionChange change)
{
    switch (change) {
    case SessionChange::Locked:
        emit sessionLocked();
        break;
    case SessionChange::Unlocked:
        emit sessionUnlocked();
        break;
    }
}

bool TfmMain::watchesSession() const
{
    // False when no watcher exists yet as well as when it is not watching.
    return m_session && m_session->isWatching();
}

bool TfmMain::event(QEvent *event)
{
    if (event->type() == EventType::WM_KILLFRAME) {
        // Only the overlay showing closes the panel: a frame that another
        // has replaced since it asked (the question whose handler opened a
        // scan prompt) leaves the new one standing.
        if (static_cast<KillFrameEvent *>(event)->frame() == m_currentOverlay.data())
            killFrame();
        return true;
    }
    if (event->type() == EventType::WM_RDMNOTIFY)
        return true; // routed by the notice router before it gets here
    return TSkinForm::event(event);
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging the title bar, its labels or the cover moves the window.
    if (event->type() == QEvent::MouseMove
        && (watched == m_panel0 || watched == m_label2 || watched == m_label3 || watched == m_transPnl1
            || watched == m_lblRelayStatus || watched == m_lblDatabase)) {
        // Only a move with the left button held starts the window drag.
        if (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) {
            startWindowDrag(this);
            return true; // taken here, not again by the label's parent
        }
    }
    return TSkinForm::eventFilter(watched, event);
}

} // namespace tallyon
