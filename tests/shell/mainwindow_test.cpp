// The main window: page switching and the slide, overlay sizes and places,
// notice routing, confirmations and the deferred overlay, inner frames,
// the home page's hub button, session signals, dragging and the default
// error handler.
#include "frameregistry.h"
#include "imagebutton.h"
#include "mainwindowfixture.h"
#include "noticerouter.h"
#include "programcontext.h"
#include "shellevents.h"
#include "startup.h"
#include "tallyonapplication.h"
#include "callback.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrbase.h"
#include "tfrconfirm.h"
#include "tfrpage1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tallyon {

/// Stand-in for the scan prompt (the real one comes with the scan screens):
/// records the notices it receives.
class TfrGetWxid : public TfrBase {
    Q_OBJECT
public:
    // Host and parent come from the request, so the registry that builds this frame decides where
    // it lives; the prompt and the callback are kept for the tests to read.
    explicit TfrGetWxid(const FrameRequest &r) : TfrBase(r.host, r.parent), prompt(r.prompt), onScan(r.onScan) {}
    // 360×340 with no raise: in a 980×640 client, OverlayPlace centres it at (310,150).
    static constexpr OverlayGeometry overlayGeometry() { return {360, 340, 0, 0}; }
    QString prompt;
    ScanCallback onScan;
    QStringList notices;

protected:
    // Each notice is recorded as "kind:text" with the kind's integer value, the same form
    // EventCounter uses, so tests compare both lists against the same strings.
    void RDMMSG(const NoticeEvent &n) override { notices << QStringLiteral("%1:%2").arg(static_cast<int>(n.kind())).arg(n.text()); }
};

/// An editing frame whose second field is the first input field.
class EditFrame : public TfrBase {
    Q_OBJECT
public:
    // The label is created before the field and the field sits 40 px lower. A focus rule that took
    // the first child widget would therefore pick the label, which is why firstInputField is
    // overridden.
    EditFrame(QObject *host, QWidget *parent) : TfrBase(host, parent)
    {
        auto *title = new QLabel(QStringLiteral("标题"), this);
        title->setObjectName(QStringLiteral("Label1"));
        field = new QLineEdit(this);
        field->move(0, 40);
    }
    QLineEdit *field;

protected:
    QWidget *firstInputField() const override { return field; }
};

namespace {

/// Counts the events of one type that reach an object.
class EventCounter : public QObject {
public:
    // The counter installs itself as a filter when constructed and returns false, so every event
    // still reaches its target.
    EventCounter(QObject *target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type) {
            // The cast assumes every event of m_type is a NoticeEvent; the tests only ever count
            // WM_RDMMSG.
            const auto *n = static_cast<NoticeEvent *>(e);
            seen << QStringLiteral("%1:%2").arg(static_cast<int>(n->kind())).arg(n->text());
        }
        return false;
    }

private:
    QEvent::Type m_type;
};

/// The opener of a confirmation: its OK handler opens a scan prompt through
/// the deferral, as the data purge screen does.
class Opener : public QObject {
    Q_OBJECT
public:
    // navigation defaults to null, and cbClick dereferences it later; only the Opener that just
    // calls fail is built without one.
    explicit Opener(Navigator *navigation = nullptr) : m_navigation(navigation) {}
    QStringList calls;
    void cbClick(QObject *button)
    {
        calls << QStringLiteral("cbClick tag=%1").arg(button->property("tag").toInt());
        // The scan prompt is not opened inside the OK handler but passed to openOverlayLater, so
        // it opens after the confirmation's click handling has returned;
        // OkHandlerOpensAScanPromptThroughTheDeferral relies on this.
        openOverlayLater(this, [this] { m_navigation->scanPrompt(QStringLiteral("请用管理员身份扫码"), {}); });
    }
    // Throws out of a slot; AnErrorInAHandlerIsReportedAndTheProgramGoesOn expects this to be
    // reported while the window stays up.
    void fail() { throw std::runtime_error("database is locked"); }

private:
    Navigator *m_navigation;
};

class MainWindowTest : public test::MainWindowFixture {
protected:
    void registerScreens(ProgramContext &c) override
    {
        // Every fixture test builds a TfrGetWxid for ScanPrompt; tests that remove or replace this
        // entry change only their own context.
        c.frames().set<TfrGetWxid>(FrameRole::ScanPrompt,
                                   [](const FrameRequest &r) -> QWidget * { return new TfrGetWxid(r); });
    }
    ImageButton *button(const char *name) const { return main->findChild<ImageButton *>(QString::fromLatin1(name)); }
    QWidget *child(const char *name) const { return main->findChild<QWidget *>(QString::fromLatin1(name)); }
    // The bottom bevel marks the current page's button. PNGButton1 is home, PNGButton2 the
    // consumption page and PNGButton3 the member page, as pageButton shows in
    // AListPageAskedForBeforeThePaintIsMadeThen.
    QList<bool> bevels() const
    {
        return {button("PNGButton1")->bevelBottom(), button("PNGButton2")->bevelBottom(),
                button("PNGButton3")->bevelBottom()};
    }
    // The slide is driven by a timer, so the page change is polled for up to 5 s instead of being
    // checked right away.
    bool waitForPage(TfrFlyFrame *page) const
    {
        return QTest::qWaitFor([&] { return main->CurrentPage() == page; }, 5000);
    }

};

TEST_F(MainWindowTest, StartsWithTheHomePageInFront)
{
    EXPECT_EQ(main->size(), QSize(980, 640));
    EXPECT_EQ(main->CurrentPage(), main->HomePage());
    EXPECT_TRUE(qobject_cast<TfrPage1 *>(main->HomePage()));
    EXPECT_EQ(bevels(), (QList<bool>{true, false, false}));
    EXPECT_EQ(main->CurrentOverlay(), nullptr);
    EXPECT_FALSE(child("Panel1")->isVisible());
    EXPECT_FALSE(child("TransPnl1")->isVisible());
    // The template folder is the database's folder plus "/template/", with the trailing slash.
    EXPECT_EQ(context->templateDir(), QString::fromStdString(db.dir()) + QStringLiteral("/template/"));
    EXPECT_EQ(&context->navigation(), static_cast<Navigator *>(main.get()));
    EXPECT_EQ(child("Panel0")->height(), 82);
    // The home page fills Panel2, the area under the 82 px title bar.
    EXPECT_EQ(main->HomePage()->size(), child("Panel2")->size());
    // The top-right corner of the title bar lets the caption buttons through.
    const QRegion shape = child("Panel0")->mask();
    // 10 px from the right edge lies outside the mask, while 140 px from it lies inside.
    EXPECT_FALSE(shape.contains(QPoint(child("Panel0")->width() - 10, 10)));
    EXPECT_TRUE(shape.contains(QPoint(child("Panel0")->width() - 140, 10)));
}

TEST_F(MainWindowTest, TheListPagesAreMadeAfterTheFirstPaintBehindTheHomePage)
{
    // Not asked for, they come once the window has been painted.
    auto pages = [&] { return child("Panel2")->findChildren<TfrFlyFrame *>(Qt::FindDirectChildrenOnly); };
    // Three pages are waited for: the home page plus the two list pages made after the first
    // paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().size() == 3; }, 5000));
    // Panel2's children list is its stacking order: a lower index lies further back.
    const QObjectList order = child("Panel2")->children();
    for (TfrFlyFrame *page : pages()) {
        EXPECT_TRUE(page->isVisible()) << page->objectName().toStdString();
        if (page != main->HomePage()) {
            EXPECT_LT(order.indexOf(page), order.indexOf(main->HomePage())) << "lies behind the home page";
        }
    }
    EXPECT_EQ(main->CurrentPage(), main->HomePage());
    EXPECT_EQ(bevels(), (QList<bool>{true, false, false}));
}

// Reading the merchant id reads the disk: a start does not wait for it,
// and it is read once for the window and the QR links alike.
TEST(MainWindowStart, TheMerchantIdIsReadOnceWhenFirstAskedFor)
{
    QTemporaryDir dir;
    ProgramContext context;
    int reads = 0;
    // The counter shows when and how often the merchant id source is called.
    context.setMerchantIdSource([&] {
        ++reads;
        return QStringLiteral("3A7F01C2");
    });
    // The mchid field is left empty here, so the check below shows it is filled from the same
    // source the window uses.
    context.setQrLinks(QrLinkSettings{QString(), QStringLiteral("https://scan.example.com"), QStringLiteral("k")},
                       QString());
    TfmMain main(context, dir.path());
    // Building the window alone does not call the source.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(main.mchid(), QStringLiteral("3A7F01C2"));
    EXPECT_EQ(context.qrLinks().mchid, QStringLiteral("3A7F01C2"));
    EXPECT_EQ(context.qrLinks().landingPage, QStringLiteral("https://scan.example.com"));
    // Asking the window and reading the QR links together read the id only once.
    EXPECT_EQ(reads, 1);
}

TEST(MainWindowStart, AListPageAskedForBeforeThePaintIsMadeThen)
{
    QTemporaryDir dir;
    ProgramContext context;
    TfmMain main(context, dir.path());
    // Never shown, so never painted: the pages come when asked for.
    EXPECT_EQ(main.findChildren<TfrFlyFrame *>().size(), 1);
    // The first call builds the member page; the consumption page call below builds the other,
    // making three pages with home.
    TfrFlyFrame *members = main.MemberPage();
    ASSERT_TRUE(members);
    EXPECT_TRUE(main.ConsumptionPage());
    EXPECT_EQ(main.findChildren<TfrFlyFrame *>().size(), 3);
    // A second call returns the page already made instead of building another.
    EXPECT_EQ(main.MemberPage(), members) << "made once";
    EXPECT_EQ(main.pageButton(members)->objectName(), QStringLiteral("PNGButton3"));
    EXPECT_EQ(main.pageButton(main.ConsumptionPage())->objectName(), QStringLiteral("PNGButton2"));
}

// Three cases: runs once after the first paint; runs after the timeout when there is no paint;
// never runs when the window is gone first.
TEST(AfterFirstPaint, RunsOnceAfterThePaintOrAtTheLatestWithoutOne)
{
    {
        QWidget window;
        window.resize(200, 100);
        int runs = 0;
        bool paintedFirst = false;
        struct PaintSeen : QObject {
            bool *seen;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    *seen = true;
                return false;
            }
        } spy;
        spy.seen = &paintedFirst;
        window.installEventFilter(&spy);
        bool paintedWhenRun = false;
        afterFirstPaint(&window, [&] {
            ++runs;
            paintedWhenRun = paintedFirst;
        }, 60000);
        // The window is not shown yet, so processing events paints nothing and the work must not
        // have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0) << "not before the window is painted";
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
        EXPECT_TRUE(paintedWhenRun);
        // A repaint after the first one must not run the work again.
        window.update();
        QTest::qWait(50);
        EXPECT_EQ(runs, 1) << "once";
    }
    {
        // A window never painted (started minimized) still gets the work.
        QWidget hidden;
        int runs = 0;
        // With a 20 ms fallback, a window that is never shown still gets its work within the wait.
        afterFirstPaint(&hidden, [&] { ++runs; }, 20);
        EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    }
    {
        // Nothing runs once the window is gone.
        int runs = 0;
        {
            QWidget gone;
            // The window is destroyed as the block ends, before the 20 ms pass.
            afterFirstPaint(&gone, [&] { ++runs; }, 20);
        }
        QTest::qWait(60);
        EXPECT_EQ(runs, 0);
    }
}

// Each step moves left by step toward target; when the new position would be close to the target
// or past it, it snaps to the target and hides.
TEST(SlideRule, MovesByTheStepAndHidesNearTheEnd)
{
    struct Case {
        int left, target, step;
        SlideMove expected;
    };
    // Traces: -896 steps to -956, 24 from -980, so it snaps and hides; -880 steps to -940, 40
    // away, so it goes on; 250 would pass 300, so it snaps; 200 steps to 260, 40 away, so it goes
    // on.
    const Case cases[] = {
        {4, -980, 60, {-56, false}},    {-836, -980, 60, {-896, false}}, {-896, -980, 60, {-980, true}},
        {-900, -980, 60, {-980, true}}, {-880, -980, 60, {-940, false}}, {0, 300, 60, {60, false}},
        {250, 300, 60, {300, true}},    {200, 300, 60, {260, false}}, // 40 away: not yet
    };
    for (const Case &c : cases) {
        const SlideMove m = nextSlidePosition(c.left, c.target, c.step);
        EXPECT_EQ(m.left, c.expected.left) << c.left << "->" << c.target;
        EXPECT_EQ(m.hide, c.expected.hide) << c.left << "->" << c.target;
    }
}

TEST_F(MainWindowTest, SwitchingSlidesTheCurrentPageOut)
{
    TfrFlyFrame *home = main->HomePage();
    TfrFlyFrame *consumption = main->ConsumptionPage();
    // What the sliding page goes through: its visible positions, then hidden.
    QStringList seen;
    struct Spy : QObject {
        QStringList *seen;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Move)
                *seen << QString::number(static_cast<QWidget *>(o)->x());
            else if (e->type() == QEvent::Hide)
                *seen << QStringLiteral("hidden");
            return false;
        }
    } spy;
    spy.seen = &seen;
    // The spy records every x the home page moves to and its hide, in order.
    home->installEventFilter(&spy);

    QStringList expected;
    // The expected list is built with the same rule and step the window uses. After the hide, the
    // page moves back to 4, so "4" is added at the end.
    for (SlideMove m{home->x(), false}; !m.hide;) {
        m = nextSlidePosition(m.left, -main->width(), kPageSlideStep);
        expected << (m.hide ? QStringLiteral("hidden") : QString::number(m.left));
    }
    expected << QStringLiteral("4");
    // These two points pin the start and step: -60 first, and -900 as the last position before the
    // snap, since -960 would be only 20 from -980.
    ASSERT_EQ(expected.first(), QStringLiteral("-60"));
    ASSERT_EQ(expected[expected.size() - 3], QStringLiteral("-900"));

    button("PNGButton2")->click();
    EXPECT_TRUE(home->isSliding());
    EXPECT_EQ(bevels(), (QList<bool>{false, false, false}));
    // The new page is placed at 4 at once on the click and only ends at 0 when the slide is done.
    EXPECT_EQ(consumption->x(), 4);
    ASSERT_TRUE(waitForPage(consumption));

    EXPECT_EQ(seen, expected);
    EXPECT_EQ(bevels(), (QList<bool>{false, true, false}));
    EXPECT_FALSE(home->isSliding());
    // The old page rests behind the others at 4, the others at 0.
    EXPECT_EQ(home->x(), 4);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(consumption->x(), 0);
    EXPECT_EQ(main->MemberPage()->x(), 0);
    const QObjectList order = child("Panel2")->children();
    EXPECT_LT(order.indexOf(home), order.indexOf(consumption)) << "the old page lies behind";
    EXPECT_LT(order.indexOf(main->MemberPage()), order.indexOf(consumption));
}

// Clicking the page already in front starts no slide and only moves it to the resting left of 4.
TEST_F(MainWindowTest, TheCurrentPagesButtonOnlyResetsItsLeft)
{
    main->HomePage()->move(0, 0);
    button("PNGButton1")->click();
    EXPECT_EQ(main->HomePage()->x(), 4);
    EXPECT_FALSE(main->HomePage()->isSliding());
    EXPECT_EQ(bevels(), (QList<bool>{true, false, false}));
}

TEST_F(MainWindowTest, AClickDuringASlideRedirectsIt)
{
    button("PNGButton2")->click();
    // A 2 ms wait leaves the first slide running when the second click redirects it.
    QTest::qWait(2);
    button("PNGButton3")->click();
    ASSERT_TRUE(waitForPage(main->MemberPage()));
    EXPECT_EQ(bevels(), (QList<bool>{false, false, true}));
    button("PNGButton1")->click();
    ASSERT_TRUE(waitForPage(main->HomePage()));
    EXPECT_EQ(bevels(), (QList<bool>{true, false, false}));
}

// x is half the leftover width, and y is half the leftover height minus the raise (the fourth
// field).
TEST(OverlayPlace, CentredThenRaised)
{
    struct Case {
        OverlayGeometry g;
        QSize client;
        QRect at;
    };
    // Trace: (980-330)/2=325 and (640-210)/2-30=185. In the 331×211 client the halves are 0 and 0,
    // so y is -30. raisedBy(30) moves 150 up to 120.
    const Case cases[] = {
        {{330, 210, 22, 30}, {980, 640}, {325, 185, 330, 210}},
        {{360, 340, 0, 0}, {980, 640}, {310, 150, 360, 340}},
        {OverlayGeometry{360, 340, 0, 0}.raisedBy(30), {980, 640}, {310, 120, 360, 340}},
        {{550, 340, 0, 0}, {980, 640}, {215, 150, 550, 340}},
        // Halves are truncated toward zero, also when the panel is wider.
        {{330, 210, 22, 30}, {331, 211}, {0, -30, 330, 210}},
        {{360, 340, 0, 0}, {300, 100}, {-30, -120, 360, 340}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(overlayRect(c.client, c.g), c.at) << c.g.width << "x" << c.g.height << " in " << c.client.width();
}

TEST_F(MainWindowTest, OverlaysTakeTheGeometryTheirFrameDeclares)
{
    main->ShowConfirm(QStringLiteral("?"), {});
    // The panel geometry must come from the frame's own declared geometry, with the call's extra
    // raise of 30 added for the scan prompt.
    EXPECT_EQ(child("Panel1")->geometry(), overlayRect(main->size(), TfrConfirm::overlayGeometry()));
    main->ShowScanPrompt(QStringLiteral("p"), {}, 30);
    EXPECT_EQ(child("Panel1")->geometry(), overlayRect(main->size(), TfrGetWxid::overlayGeometry().raisedBy(30)));
}

TEST_F(MainWindowTest, ConfirmationOverlaySizeAndPlace)
{
    TfrConfirm *confirm = main->ShowConfirm(QStringLiteral("确定要删除吗?"), {});
    ASSERT_TRUE(confirm);
    EXPECT_EQ(main->CurrentOverlay(), confirm);
    QWidget *panel = child("Panel1");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(child("TransPnl1")->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(325, 185, 330, 210));
    // 23 = 22 + 1 on each side, so the frame is 330-46 by 210-46.
    EXPECT_EQ(confirm->geometry(), QRect(23, 23, 330 - 46, 210 - 46)) << "line and border width 22";
    EXPECT_EQ(confirm->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("确定要删除吗?"));
    auto *ok = confirm->findChild<ImageButton *>(QStringLiteral("PNGButton2"));
    auto *cancel = confirm->findChild<ImageButton *>(QStringLiteral("PNGButton1"));
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_EQ(ok->geometry(), QRect(68, 98, 76, 32));
    EXPECT_EQ(ok->tag(), 1);
    EXPECT_EQ(cancel->geometry(), QRect(149, 98, 76, 32));
    // The panel and the cover lie over the title bar and the pages.
    const QObjectList order = main->children();
    // A later index in the children list is drawn on top: the panel above the cover, and the cover
    // above the pages.
    EXPECT_GT(order.indexOf(panel), order.indexOf(child("TransPnl1")));
    EXPECT_GT(order.indexOf(child("TransPnl1")), order.indexOf(child("Panel2")));

    // A second overlay reuses the same panel and resizes it to the scan prompt's 360×340; the
    // prompt sits 1 px inside it.
    QWidget *scan = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {});
    ASSERT_TRUE(scan);
    EXPECT_EQ(panel->geometry(), QRect(310, 150, 360, 340));
    EXPECT_EQ(scan->geometry(), QRect(1, 1, 358, 338));
    EXPECT_EQ(static_cast<TfrGetWxid *>(scan)->prompt, QStringLiteral("请用微信扫码"));
}

TEST_F(MainWindowTest, CancelCallsNothingAndKeepsTheFrameUntilTheNextOverlay)
{
    Opener opener(main.get());
    QPointer<TfrConfirm> confirm = main->ShowConfirm(QStringLiteral("?"), ConfirmCallback(&opener, &Opener::cbClick));
    confirm->findChild<ImageButton *>(QStringLiteral("PNGButton1"))->click();
    settle();
    // Cancel calls nothing, not even the callback with another tag.
    EXPECT_TRUE(opener.calls.isEmpty());
    EXPECT_FALSE(child("Panel1")->isVisible());
    EXPECT_FALSE(child("TransPnl1")->isVisible());
    // After cancel the confirmation is hidden but stays alive as CurrentOverlay; only the next
    // overlay replaces and frees it, after settle.
    ASSERT_FALSE(confirm.isNull());
    EXPECT_EQ(main->CurrentOverlay(), confirm.data());
    main->ShowConfirm(QStringLiteral("again"), ConfirmCallback(&opener, &Opener::cbClick));
    settle();
    EXPECT_TRUE(confirm.isNull());
}

// Runs once over a scan prompt and once over a confirmation; each pass ends by cancelling, so the
// next pass starts with a closed panel.
TEST_F(MainWindowTest, AConfirmationOverAShowingOverlayShowsItsTextAndButtons)
{
    // The panel already shows when the confirmation is made over another
    // overlay (a scan prompt, or a confirmation whose handler asks again).
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> firsts{
        {"scan prompt", [&] { return main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {}); }},
        {"confirmation", [&] { return main->ShowConfirm(QStringLiteral("第一问"), {}); }},
    };
    for (const auto &[name, openFirst] : firsts) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(openFirst());
        ASSERT_TRUE(child("Panel1")->isVisible());
        TfrConfirm *confirm = main->ShowConfirm(QStringLiteral("确定要删除吗?"), {});
        ASSERT_TRUE(confirm);
        settle();
        EXPECT_TRUE(confirm->isVisible());
        for (const char *control : {"Label1", "PNGButton1", "PNGButton2"}) {
            QWidget *w = confirm->findChild<QWidget *>(QString::fromLatin1(control));
            ASSERT_TRUE(w) << control;
            EXPECT_TRUE(w->isVisible()) << control;
        }
        EXPECT_EQ(confirm->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("确定要删除吗?"));
        // Drawn, not only flagged: the question's red shows in the window.
        const QImage shot = main->grab().toImage();
        const QRect label = confirm->findChild<QLabel *>(QStringLiteral("Label1"))->geometry().translated(
            confirm->mapTo(main.get(), QPoint(0, 0)));
        bool red = false;
        // The label area must contain at least one pixel with red above 200 and green below 100,
        // which shows the text was actually painted.
        for (int y = label.top(); y <= label.bottom() && !red; ++y)
            for (int x = label.left(); x <= label.right() && !red; ++x)
                red = qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < 100;
        EXPECT_TRUE(red);
        confirm->PNGButton1Click();
        settle();
    }
}

TEST_F(MainWindowTest, OnlyTheShowingOverlaysCloseHidesThePanel)
{
    QPointer<TfrConfirm> question = main->ShowConfirm(QStringLiteral("?"), {});
    // The question asks to close, but a scan prompt takes its place before
    // the request arrives.
    postKillFrame(main.get(), question);
    QWidget *scan = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {});
    settle();
    // The late kill request frees the question, but the panel stays up because the question is no
    // longer the overlay being shown.
    EXPECT_TRUE(question.isNull());
    EXPECT_EQ(main->CurrentOverlay(), scan);
    EXPECT_TRUE(child("Panel1")->isVisible());
    EXPECT_TRUE(scan->isVisible());
    // The prompt's own close does.
    postKillFrame(main.get(), scan);
    settle();
    EXPECT_FALSE(child("Panel1")->isVisible());
    EXPECT_FALSE(child("TransPnl1")->isVisible());
}

// The holder is shown before the frame is made, so adding the frame must show it and its controls
// without a later show event.
TEST_F(MainWindowTest, AnInnerFrameMadeOnAShowingHolderShowsItsControls)
{
    TfrFlyFrame *page = main->HomePage();
    auto *holder = new QWidget(page);
    holder->setGeometry(page->rect());
    holder->show();
    auto *frame = new EditFrame(page, holder);
    page->innerFrames().add(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->field->isVisible());
    EXPECT_TRUE(frame->findChild<QLabel *>(QStringLiteral("Label1"))->isVisible());
}

TEST_F(MainWindowTest, OkHandlerOpensAScanPromptThroughTheDeferral)
{
    Opener opener(&context->navigation());
    QPointer<TfrConfirm> confirm =
        context->navigation().confirm(QStringLiteral("清除数据?"), ConfirmCallback(&opener, &Opener::cbClick));
    // OK carries tag 1, and the handler runs during the click itself; the scan prompt only comes
    // after the deferral.
    QTest::mouseClick(confirm->findChild<ImageButton *>(QStringLiteral("PNGButton2")), Qt::LeftButton);
    EXPECT_EQ(opener.calls, QStringList{QStringLiteral("cbClick tag=1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TfrGetWxid *>(main->CurrentOverlay()) != nullptr; }, 5000));
    settle();
    EXPECT_TRUE(confirm.isNull()) << "the confirmation is destroyed";
    EXPECT_TRUE(child("Panel1")->isVisible());
    EXPECT_TRUE(main->CurrentOverlay()->isVisible());
    // The panel has taken the scan prompt's 360×340, not the confirmation's 330×210.
    EXPECT_EQ(child("Panel1")->size(), QSize(360, 340));
}

// With no ScanPrompt frame registered, ShowScanPrompt returns null, opens no overlay and shows one
// tip instead.
TEST_F(MainWindowTest, ScanPromptWithoutAScanScreenShowsATip)
{
    context->frames().remove(FrameRole::ScanPrompt);
    EXPECT_EQ(main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {}), nullptr);
    EXPECT_EQ(main->CurrentOverlay(), nullptr);
    EXPECT_FALSE(child("Panel1")->isVisible());
    ASSERT_EQ(openTips().size(), 1);
    EXPECT_EQ(openTips()[0]->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("扫码功能不可用"));
}

TEST(MainWindowStart, ScanSignInOpensWhenTheShopAsksForIt)
{
    struct Case {
        bool scanLogin;
        bool expectOverlay;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        QTemporaryDir dir;
        ProgramContext context;
        context.frames().set<TfrGetWxid>(FrameRole::StartupSignIn, [](const FrameRequest &r) -> QWidget * {
            auto *f = new TfrGetWxid(r);
            f->setObjectName(QStringLiteral("frQrLogin"));
            return f;
        });
        // ScanLogin decides whether the StartupSignIn frame opens at the first show; it is checked
        // once per case with a fresh context and window.
        context.shopSettings().ScanLogin = c.scanLogin;
        TfmMain main(context, dir.path());
        EXPECT_EQ(main.CurrentOverlay(), nullptr) << "not before the first show";
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QWidget *overlay = main.CurrentOverlay();
        EXPECT_EQ(overlay != nullptr, c.expectOverlay);
        if (overlay) {
            EXPECT_EQ(overlay->objectName(), QStringLiteral("frQrLogin"));
            EXPECT_EQ(main.findChild<QWidget *>(QStringLiteral("Panel1"))->geometry(), QRect(310, 150, 360, 340));
            // Hiding and showing again must keep the same overlay and not build a second one.
            main.hide();
            main.show();
            EXPECT_EQ(main.CurrentOverlay(), overlay) << "only at the first show";
        }
    }
}

TEST_F(MainWindowTest, AnOverlayWhoseFrameCannotBeMadeLeavesNothingShown)
{
    main->ShowConfirm(QStringLiteral("?"), {});
    // The factory returns null. The confirmation opened before is still replaced, so nothing is
    // left showing.
    context->frames().set<TfrGetWxid>(FrameRole::ScanPrompt, [](const FrameRequest &) -> QWidget * { return nullptr; });
    EXPECT_EQ(main->ShowScanPrompt(QStringLiteral("p"), {}), nullptr);
    EXPECT_EQ(main->CurrentOverlay(), nullptr);
    EXPECT_FALSE(child("Panel1")->isVisible());
    EXPECT_FALSE(child("TransPnl1")->isVisible());
}

TEST_F(MainWindowTest, NoticesGoToTheOverlayElseToThePage)
{
    EventCounter page(main->HomePage(), EventType::WM_RDMMSG);
    postNotice(NoticeKind::Identify, QStringLiteral("wx-page"));
    settle();
    // The integer kinds here (-1, 1, 100) are those of Identify, SignIn and Confirmed; with no
    // overlay the page gets the notice.
    EXPECT_EQ(page.seen, QStringList{QStringLiteral("-1:wx-page")});

    auto *scan = static_cast<TfrGetWxid *>(main->ShowScanPrompt(QStringLiteral("p"), {}));
    postNotice(NoticeKind::SignIn, QStringLiteral("wx-overlay"));
    settle();
    EXPECT_EQ(scan->notices, QStringList{QStringLiteral("1:wx-overlay")});
    // Still to the hidden overlay after it has closed.
    scan->btCloseClick();
    settle();
    EXPECT_FALSE(child("Panel1")->isVisible());
    postNotice(NoticeKind::Confirmed, QStringLiteral("wx-late"));
    settle();
    // After the prompt has closed it is still CurrentOverlay, so a late notice goes to it and not
    // to the page.
    EXPECT_EQ(scan->notices, (QStringList{QStringLiteral("1:wx-overlay"), QStringLiteral("100:wx-late")}));
    EXPECT_EQ(page.seen.size(), 1);
    // Every notice posted in this test has been freed once delivered.
    EXPECT_EQ(NoticeEvent::liveCount(), 0);
}

TEST_F(MainWindowTest, TheHomePageHandsOnlyToAScanPrompt)
{
    auto *scan = static_cast<TfrGetWxid *>(main->ShowScanPrompt(QStringLiteral("p"), {}));
    // A notice posted straight to the home page is passed on to a scan prompt overlay.
    QCoreApplication::postEvent(main->HomePage(), new NoticeEvent(EventType::WM_RDMMSG, NoticeKind::Identify, QStringLiteral("wx9")));
    settle();
    EXPECT_EQ(scan->notices, QStringList{QStringLiteral("-1:wx9")});

    // With a confirmation in front, the home page keeps the notice and does not pass it on.
    EventCounter confirmSeen(main->ShowConfirm(QStringLiteral("?"), {}), EventType::WM_RDMMSG);
    QCoreApplication::postEvent(main->HomePage(), new NoticeEvent(EventType::WM_RDMMSG, NoticeKind::Identify, QStringLiteral("wx10")));
    settle();
    EXPECT_TRUE(confirmSeen.seen.isEmpty());
    EXPECT_EQ(NoticeEvent::liveCount(), 0);
}

TEST(NoticeRouterTest, ANoticeWithNoReceiverIsDropped)
{
    QObject overlay;
    QObject page;
    EXPECT_EQ(NoticeRouter::noticeReceiver(&overlay, &page), &overlay);
    EXPECT_EQ(NoticeRouter::noticeReceiver(nullptr, &page), &page);
    EXPECT_EQ(NoticeRouter::noticeReceiver(nullptr, nullptr), nullptr);

    EventCounter atApp(appWindow(), EventType::WM_RDMMSG);
    EventCounter atPage(&page, EventType::WM_RDMMSG);
    // Both sources return null, so the router finds no receiver; the notice must reach neither the
    // app window nor the page and still be freed.
    NoticeRouter router([]() -> QObject * { return nullptr; }, []() -> QObject * { return nullptr; });
    postNotice(NoticeKind::NewUser, QStringLiteral("nobody"));
    QTest::qWait(5);
    EXPECT_TRUE(atApp.seen.isEmpty());
    EXPECT_TRUE(atPage.seen.isEmpty());
    EXPECT_EQ(NoticeEvent::liveCount(), 0);
}

TEST_F(MainWindowTest, HubButtonCreatesTheHubOnceAndItsCloseDestroysIt)
{
    auto *home = static_cast<TfrPage1 *>(main->HomePage());
    auto *option = home->findChild<ImageButton *>(QStringLiteral("btOption"));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->text(), QStringLiteral("系统管理"));
    EXPECT_EQ(option->pos(), QPoint(215, 288));

    // With no SystemAdmin frame registered, the button makes no hub and shows a single tip.
    option->click();
    EXPECT_EQ(home->sysMan(), nullptr) << "no hub in this build";
    ASSERT_EQ(openTips().size(), 1);

    int made = 0;
    QPointer<QWidget> other;
    context->frames().set<TfrBase>(FrameRole::SystemAdmin, [&](const FrameRequest &r) -> QWidget * {
        ++made;
        auto *hub = new TfrBase(r.host, r.parent);
        // An inner frame of the same host, closed with the hub.
        other = new TfrBase(r.host, r.parent);
        static_cast<TfrPage1 *>(r.host)->innerFrames().add(other);
        return hub;
    });
    // Two clicks on the button must run the factory only once: the second click finds the hub
    // already made.
    option->click();
    option->click();
    EXPECT_EQ(made, 1);
    QPointer<QWidget> hub = home->sysMan();
    ASSERT_TRUE(hub);
    QWidget *panel0 = home->findChild<QWidget *>(QStringLiteral("Panel0"));
    EXPECT_TRUE(panel0->isVisible());
    // The hub's holder covers the page except for 1 px on the left and on the right.
    EXPECT_EQ(panel0->geometry(), home->rect().adjusted(1, 0, -1, 0));

    // Closing the hub frees it and every inner frame of the same host, and hides the holder; the
    // next click builds a new hub.
    static_cast<TfrBase *>(hub.data())->btCloseClick();
    settle();
    EXPECT_TRUE(hub.isNull());
    EXPECT_TRUE(other.isNull()) << "every inner frame goes";
    EXPECT_FALSE(panel0->isVisible());
    option->click();
    EXPECT_EQ(made, 2);
}

TEST_F(MainWindowTest, EditingFrameFocusesItsFirstField)
{
    auto *holder = new QWidget(main->HomePage());
    holder->setGeometry(main->HomePage()->rect());
    holder->hide();
    auto *frame = new EditFrame(main->HomePage(), holder);
    // Made inside a hidden holder, the frame still takes the holder's whole rect at once.
    EXPECT_EQ(frame->geometry(), holder->rect());
    holder->show();
    // Focus goes to the field once the holder is shown, not to the label made first.
    EXPECT_EQ(main->focusWidget(), frame->field);
}

TEST_F(MainWindowTest, SessionLockAndUnlockAreSignalled)
{
    QSignalSpy locked(main.get(), &TfmMain::sessionLocked);
    QSignalSpy unlocked(main.get(), &TfmMain::sessionUnlocked);
    // Each session change emits exactly one matching signal.
    main->sessionChanged(SessionChange::Locked);
    main->sessionChanged(SessionChange::Unlocked);
    EXPECT_EQ(locked.count(), 1);
    EXPECT_EQ(unlocked.count(), 1);
}

TEST_F(MainWindowTest, DraggingTheTitleBarMovesTheWindowUnlessMaximised)
{
    QSignalSpy drags(main.get(), &TSkinForm::dragStarted);
    QWidget *label = child("Label2");
    // A move with the left button held over the title label starts a window drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &move);
    EXPECT_EQ(drags.count(), 1);
    // The same move with no button held is only a hover and starts nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &hover);
    EXPECT_EQ(drags.count(), 1);
    main->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isMaximized(); }, 2000));
    // Once maximised, a drag move over the title bar starts no drag.
    QCoreApplication::sendEvent(child("Panel0"), &move);
    EXPECT_EQ(drags.count(), 1);
}

TEST_F(MainWindowTest, OverlayPanelIsDraggedInsideTheWindow)
{
    TfrConfirm *confirm = main->ShowConfirm(QStringLiteral("?"), {});
    QWidget *panel = child("Panel1");
    const QPoint start = panel->pos();
    QLabel *label = confirm->findChild<QLabel *>(QStringLiteral("Label1"));
    QTest::mousePress(label, Qt::LeftButton, {}, {5, 5});
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), label->mapToGlobal(QPointF(25, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &move);
    QTest::mouseRelease(label, Qt::LeftButton, {}, {25, 15});
    // The press at (5,5) and the move to (25,15) shift the panel by the 20×10 difference; the
    // release ends the drag.
    EXPECT_EQ(panel->pos(), start + QPoint(20, 10));
}

TEST_F(MainWindowTest, AnErrorInAHandlerIsReportedAndTheProgramGoesOn)
{
    Opener opener;
    auto *button = new ImageButton(main->HomePage());
    QObject::connect(button, &QAbstractButton::clicked, &opener, &Opener::fail);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QTimer::singleShot(0, &opener, &Opener::fail);
    QTest::qWait(10);
    // The throw from the clicked slot and the one from the queued call both reach the error
    // reporter, in order, and the window stays up.
    EXPECT_EQ(takeErrors(), (QStringList{QStringLiteral("database is locked"), QStringLiteral("database is locked")}));
    EXPECT_TRUE(main->isVisible());
}

} // namespace
} // namespace tallyon

#include "mainwindow_test.moc"
