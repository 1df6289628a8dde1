// The driver's entries as the program uses them: libpagewell.so loaded with
// dlopen from the program folder, every entry looked up by its C name.
#include "drivertestsupport.h"
#include "pagewellapi.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <QFile>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QAbstractButton>
#include <QTest>

#include <dlfcn.h>

using namespace tallyon;
using namespace tallyon::pagewell;
using namespace tallyon::test;

namespace {

/// The library, loaded once for the whole program and never unloaded (its
/// widgets and metaobjects must outlive every test).
struct Driver {
    // Stays null when dlopen fails, and each later get() call then tries the load again; SetUp
    // turns a null handle into a failed assertion that carries dlerror()'s text.
    void *handle = nullptr;
    // Each entry pointer stays null if dlsym finds no symbol of that name.
    // EveryEntryIsExportedUnderItsName checks all twelve names one by one, so a missing entry is
    // reported by name rather than showing up as a crash in a later test.
    ShowFRPFn ShowFRP = nullptr;
    NextFRPFn NextFRP = nullptr;
    PrevFRPFn PrevFRP = nullptr;
    PrintFRPFn PrintFRP = nullptr;
    ZoomFRPFn ZoomFRP = nullptr;
    SetBoundsFn SetBounds = nullptr;
    DesgnFRPFn DesgnFRP = nullptr;
    PrintFRP2Fn PrintFRP2 = nullptr;
    SetPgSizeFn setPgSize = nullptr;
    SelectPrinterFRPFn SelectPrinterFRP = nullptr;
    InstallDesignerFRPFn InstallDesignerFRP = nullptr;
    SetLinkKeyFRPFn SetLinkKeyFRP = nullptr;

    // Function-local static: once the load succeeds, every fixture in the process shares one
    // handle and one set of entry pointers.
    static Driver &get()
    {
        static Driver d;
        if (!d.handle) {
            // RTLD_NOW resolves all of the library's undefined symbols during the load, so an
            // unresolved dependency fails here rather than at some later call. RTLD_LOCAL keeps
            // its symbols out of the global namespace used by later loads.
            d.handle = dlopen(TALLYON_PROGRAM_DIR "/libpagewell.so", RTLD_NOW | RTLD_LOCAL);
            if (d.handle) {
                // Each entry is looked up by the C name held in entry::, and the resulting void
                // pointer is cast to the matching function type from pagewellapi.h.
                d.ShowFRP = reinterpret_cast<ShowFRPFn>(dlsym(d.handle, entry::ShowFRP));
                d.NextFRP = reinterpret_cast<NextFRPFn>(dlsym(d.handle, entry::NextFRP));
                d.PrevFRP = reinterpret_cast<PrevFRPFn>(dlsym(d.handle, entry::PrevFRP));
                d.PrintFRP = reinterpret_cast<PrintFRPFn>(dlsym(d.handle, entry::PrintFRP));
                d.ZoomFRP = reinterpret_cast<ZoomFRPFn>(dlsym(d.handle, entry::ZoomFRP));
                d.SetBounds = reinterpret_cast<SetBoundsFn>(dlsym(d.handle, entry::SetBounds));
                d.DesgnFRP = reinterpret_cast<DesgnFRPFn>(dlsym(d.handle, entry::DesgnFRP));
                d.PrintFRP2 = reinterpret_cast<PrintFRP2Fn>(dlsym(d.handle, entry::PrintFRP2));
                d.setPgSize = reinterpret_cast<SetPgSizeFn>(dlsym(d.handle, entry::setPgSize));
                d.SelectPrinterFRP = reinterpret_cast<SelectPrinterFRPFn>(dlsym(d.handle, entry::SelectPrinterFRP));
                d.InstallDesignerFRP =
                    reinterpret_cast<InstallDesignerFRPFn>(dlsym(d.handle, entry::InstallDesignerFRP));
                d.SetLinkKeyFRP = reinterpret_cast<SetLinkKeyFRPFn>(dlsym(d.handle, entry::SetLinkKeyFRP));
            }
        }
        return d;
    }
};

class PagewellTest : public ::testing::Test {
protected:
    // The assertion in SetUp stops the test body from running when the entry pointers are null.
    void SetUp() override
    {
        ASSERT_NE(d.handle, nullptr) << dlerror();
        // The size matters: the form is expected to fill parent.contentsRect(), and the SetBounds
        // check relies on the 800-pixel height.
        parent.resize(700, 800);
    }

    /// ShowFRP into the test's window; failures come back as the message.
    QString show(const QByteArray &tpl, const QByteArray &data, const Variables *vars = nullptr,
                 ProgressProc progress = nullptr)
    {
        // The driver reports failures by throwing. Catching here lets every test compare the
        // returned message with an empty string to mean success.
        try {
            // form is passed by address so the driver can store the window it creates or keep the
            // one already there; null progress or vars means none.
            d.ShowFRP(&tpl, &data, &parent, &form, progress, vars);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // Finds the preview by object name inside the form, so no class declarations from the library
    // are needed; it yields null once the form is gone.
    QWidget *preview() const { return form ? form->findChild<QWidget *>(QStringLiteral("frPreview1")) : nullptr; }
    QString pageText(int page) const
    {
        QString text;
        // Called by name through the meta-object system because pageText belongs to the driver's
        // own preview class. If the invocation does not happen, the empty string is returned.
        QMetaObject::invokeMethod(preview(), "pageText", Q_RETURN_ARG(QString, text), Q_ARG(int, page));
        return text;
    }
    int pageLineCount(int page) const
    {
        int n = 0;
        // Same by-name call as pageText; n stays 0 if the invocation does not happen.
        QMetaObject::invokeMethod(preview(), "pageLineCount", Q_RETURN_ARG(int, n), Q_ARG(int, page));
        return n;
    }
    int pageCount() const { return preview()->property("pageCount").toInt(); }
    int currentPage() const { return preview()->property("currentPage").toInt(); }

    // The default member initializer runs when the fixture is constructed, so the load is
    // attempted before SetUp checks the handle.
    Driver &d = Driver::get();
    QWidget parent;
    // QPointer clears itself when the driver deletes its window, which is how tests tell whether a
    // form still exists.
    QPointer<QWidget> form;
};

// Three rows that are not in order by amount, so a reordering by the driver is visible in the page
// text.
const QByteArray kRows = packetBytes({{"乙", 20}, {"甲", 10}, {"丙", 30}});

TEST_F(PagewellTest, EveryEntryIsExportedUnderItsName)
{
    for (const char *name : {entry::ShowFRP, entry::NextFRP, entry::PrevFRP, entry::PrintFRP, entry::ZoomFRP,
                             entry::SetBounds, entry::DesgnFRP, entry::PrintFRP2, entry::setPgSize,
                             entry::SelectPrinterFRP, entry::InstallDesignerFRP, entry::SetLinkKeyFRP})
        EXPECT_NE(dlsym(d.handle, name), nullptr) << name;
}

TEST_F(PagewellTest, ShowFRPMakesOneWindowOverTheParentAndReusesIt)
{
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    ASSERT_FALSE(form.isNull());
    // Kept as a plain pointer so the second ShowFRP can be checked for returning the very same
    // window.
    QWidget *first = form;
    EXPECT_EQ(first->parentWidget(), &parent);
    EXPECT_EQ(first->objectName(), QStringLiteral("fmV"));
    EXPECT_EQ(first->geometry(), parent.contentsRect());
    // A second ShowFRP into the same parent reuses the first window, so exactly one child named
    // "fmV" must exist afterwards.
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    EXPECT_EQ(form.data(), first);
    EXPECT_EQ(parent.findChildren<QWidget *>(QStringLiteral("fmV")).size(), 1);

    // The expected height of 745 is 800 − 55: the form starts at y=55 and still ends at the
    // parent's bottom edge at y=800.
    d.SetBounds(form, 0, 55, 700, 800);
    EXPECT_EQ(form->geometry(), QRect(0, 55, 700, 745));
}

TEST_F(PagewellTest, TableLineSwitchSticksWithTheWindowUntilATemplateSetsIt)
{
    // An empty hideLines means the template carries no switch variable at all, so the window's
    // earlier setting applies.
    struct Step {
        std::optional<QString> hideLines;
        bool hidden;
    };
    // A second template without the variable keeps the first one's switch;
    // any value but "是" (blanks around allowed) prints everything.
    const Step steps[] = {{QStringLiteral(" 是 "), true}, {std::nullopt, true}, {QStringLiteral("否"), false},
                          {std::nullopt, false}, {QStringLiteral("是"), true}};
    // The steps run in order on one window because the switch carries over between ShowFRP calls;
    // reordering them would change the expected results.
    int i = 0;
    for (const Step &s : steps) {
        ListTemplate o;
        o.hideLines = s.hideLines;
        ASSERT_EQ(show(listTemplateBytes(o), kRows), QString()) << i;
        EXPECT_EQ(form->property("hideLines").toBool(), s.hidden) << "step " << i;
        // LINE99 is text that appears only while table lines are printed, whereas FRAME98 text
        // must appear in every step.
        EXPECT_EQ(pageText(0).contains(QStringLiteral("LINE99")), !s.hidden) << "step " << i;
        EXPECT_TRUE(pageText(0).contains(QStringLiteral("FRAME98"))) << "step " << i;
        ++i;
    }
    // The tag-98 object loses its frame when lines are hidden.
    ListTemplate on;
    on.hideLines = QStringLiteral("否");
    show(listTemplateBytes(on), kRows);
    // The line count with the switch off is the baseline; turning the switch on must remove
    // exactly one line, the frame of the tag-98 object.
    const int withFrame = pageLineCount(0);
    on.hideLines = QStringLiteral("是");
    show(listTemplateBytes(on), kRows);
    EXPECT_GE(withFrame, 1);
    EXPECT_EQ(pageLineCount(0), withFrame - 1);
}

TEST_F(PagewellTest, SortFieldInEveryWrittenFormOrdersDescending)
{
    struct Case {
        QString value;
        QString firstRow;
    };
    // Two rows share the amount 20, so the case with two sort fields can pin down how that tie is
    // ordered.
    const QByteArray rows = packetBytes({{"乙", 20}, {"甲", 10}, {"丙", 30}, {"丁", 20}});
    // Quotes, surrounding blanks and nested quotes must all reduce to the field name je. Those
    // cases check only the first row, since the tie at 20 is not settled by je alone. The 'je;n'
    // case pins all four rows, with 丁 before 乙 even though 乙 comes first in the data. Both '' and
    // an empty string leave the packet's order.
    const Case cases[] = {
        {QStringLiteral("'je'"), QStringLiteral("丙 30")},
        {QStringLiteral("\"je\""), QStringLiteral("丙 30")},
        {QStringLiteral("je"), QStringLiteral("丙 30")},
        {QStringLiteral("  'je'  "), QStringLiteral("丙 30")},
        {QStringLiteral("'\"je\"'"), QStringLiteral("丙 30")},
        {QStringLiteral("'je;n'"), QStringLiteral("丙 30\n丁 20\n乙 20\n甲 10")},
        {QStringLiteral("''"), QStringLiteral("乙 20\n甲 10\n丙 30\n丁 20")},
        {QString(), QStringLiteral("乙 20\n甲 10\n丙 30\n丁 20")},
    };
    // contains() runs on the whole page text, so a multi-line expected value checks the order of
    // every row it lists.
    for (const Case &c : cases) {
        ListTemplate o;
        o.sortField = c.value;
        ASSERT_EQ(show(listTemplateBytes(o), rows), QString()) << c.value.toStdString();
        EXPECT_TRUE(pageText(0).contains(c.firstRow)) << c.value.toStdString() << "\n" << pageText(0).toStdString();
    }
    ListTemplate missing;
    missing.sortField = QStringLiteral("nosuchfield");
    // Sorting on a field the data does not have makes ShowFRP fail with a message.
    EXPECT_NE(show(listTemplateBytes(missing), rows), QString());
}

TEST_F(PagewellTest, CallerVariablesOverTheTemplateFirstLineWins)
{
    // An empty variable list leaves the template's own value of v in force.
    const Variables none;
    ASSERT_EQ(show(listTemplateBytes(), kRows, &none), QString());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("V=模板值")));
    // "v" and "V" name the same variable, and the first entry wins, so the page shows 第一. Values
    // are expressions, hence the single quotes that do not appear on the page.
    const Variables twice{{QStringLiteral("v"), QStringLiteral("'第一'")}, {QStringLiteral("V"), QStringLiteral("'第二'")}};
    ASSERT_EQ(show(listTemplateBytes(), kRows, &twice), QString());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("V=第一"))) << pageText(0).toStdString();
    // A value with a line break stays one variable.
    const Variables multiLine{{QStringLiteral("v"), QStringLiteral("'一行\n二行'")}};
    ASSERT_EQ(show(listTemplateBytes(), kRows, &multiLine), QString());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("一行"))) << pageText(0).toStdString();
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("二行"))) << pageText(0).toStdString();
}

// The progress callback is a plain function with no state of its own, so its calls are collected
// in this global, which is cleared before each run.
std::vector<int> g_progress;
void recordProgress(int v)
{
    g_progress.push_back(v);
}

TEST_F(PagewellTest, ProgressCountsPagesOrPercentagesOfTheFinalPass)
{
    std::vector<std::pair<std::string, double>> many;
    for (int i = 0; i < 120; ++i)
        many.emplace_back("行" + std::to_string(i), i);
    const QByteArray rows = packetBytes(many);

    g_progress.clear();
    ListTemplate one;
    // A small row height makes 120 rows spill over more than three pages, enough to tell a page
    // count from a percentage.
    one.rowHeight = 10;
    ASSERT_EQ(show(listTemplateBytes(one), rows, nullptr, &recordProgress), QString());
    // The one-pass run fixes the page count that the two-pass run's percentages are computed
    // against.
    const int pages = pageCount();
    ASSERT_GT(pages, 3);
    std::vector<int> expected;
    for (int i = 1; i <= pages; ++i)
        expected.push_back(i);
    // With one pass there is one call per finished page, numbered 1 through pages.
    EXPECT_EQ(g_progress, expected);

    g_progress.clear();
    ListTemplate two = one;
    two.twoPass = true;
    ASSERT_EQ(show(listTemplateBytes(two), rows, nullptr, &recordProgress), QString());
    expected.clear();
    for (int i = 1; i <= pages; ++i)
        expected.push_back(i * 100 / pages);
    EXPECT_EQ(g_progress, expected);
}

TEST_F(PagewellTest, FiveHundredPagesOpenAndOnlyPagesInViewArePainted)
{
    std::vector<std::pair<std::string, double>> many;
    for (int i = 0; i < 500; ++i)
        many.emplace_back("页" + std::to_string(i + 1), i + 1);
    ListTemplate o;
    // One row per page gives exactly 500 pages.
    o.pagePerRow = true;
    ASSERT_EQ(show(listTemplateBytes(o), packetBytes(many)), QString());
    ASSERT_EQ(pageCount(), 500);
    // The preview has to be on screen for grab() to paint what lies in view; grab() renders it at
    // once instead of waiting for the event loop.
    parent.show();
    preview()->grab();
    // lastPaintedPages is the preview's count for its latest paint. At most three pages out of 500
    // shows that pages outside the view were skipped.
    const int painted = preview()->property("lastPaintedPages").toInt();
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, 3);

    // Pages count from 0, so two NextFRP calls land on page 2 and the last of the 500 pages is
    // 499.
    d.NextFRP(form);
    d.NextFRP(form);
    EXPECT_EQ(currentPage(), 2);
    d.PrevFRP(form);
    EXPECT_EQ(currentPage(), 1);
    QTest::keyClick(preview(), Qt::Key_End);
    EXPECT_EQ(currentPage(), 499);
    preview()->grab();
    EXPECT_LE(preview()->property("lastPaintedPages").toInt(), 3);
    // Page index 499 holds the 500th row.
    EXPECT_TRUE(pageText(499).contains(QStringLiteral("页500")));
    QTest::keyClick(preview(), Qt::Key_PageUp);
    EXPECT_EQ(currentPage(), 498);
    QTest::keyClick(preview(), Qt::Key_Home);
    EXPECT_EQ(currentPage(), 0);
    parent.hide();
}

TEST_F(PagewellTest, ZoomMenuOpensBelowItsAnchorWithEveryChoice)
{
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    parent.show();
    QWidget anchor(&parent);
    // The menu's top-left corner must sit at the anchor's bottom-left corner, which is widget
    // point (0, 34) mapped to screen coordinates.
    anchor.setGeometry(20, 8, 43, 34);
    anchor.show();
    d.ZoomFRP(form, &anchor);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("zoomMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), anchor.mapToGlobal(QPoint(0, anchor.height())));
    QStringList captions;
    // Separators are skipped so that only the captions and their order are compared.
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            captions << a->text();
    }
    QStringList expected;
    for (const char *c : {"200%", "150%", "100%", "75%", "50%", "25%", "10%", "页宽", "整页", "双页", "打印…", "导出 PDF…"})
        expected << QString::fromUtf8(c);
    EXPECT_EQ(captions, expected);
    // Triggering the 50% action must set the preview's effective zoom to 0.5.
    menu->findChild<QAction *>(QStringLiteral("zoom50"))->trigger();
    EXPECT_DOUBLE_EQ(preview()->property("effectiveZoom").toDouble(), 0.5);
    // Hiding the menu and the parent keeps visible windows from carrying into later tests.
    menu->hide();
    parent.hide();
}

TEST_F(PagewellTest, ZoomMenuExportsThePreparedReportToPdf)
{
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("清单.pdf"));
    // The callback receives the modal dialog that the export action opens, and it fills in the
    // file name the way a person would.
    onNextModal([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(fd, nullptr) << w->metaObject()->className();
        // Typed as a person would: selectFile() of a file that does not exist
        // yet depends on the dialog's folder listing, which a busy machine may
        // not have finished.
        fd->setDirectory(dir.path());
        auto *name = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(pdf).fileName());
        QMetaObject::invokeMethod(fd, "accept");
        if (fd->isVisible())
            fd->reject(); // fail rather than wait for ever
    });
    // A null anchor still produces the menu, which is all this test needs because the export
    // action is triggered directly.
    d.ZoomFRP(form, nullptr);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("zoomMenu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction *>(QStringLiteral("actExportPdf"))->trigger();
    menu->hide();
    QProcess p;
    // pdftotext with "-" writes the text to standard output. The 30-second limit turns a hung or
    // missing tool into a failure instead of an endless wait.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The exported PDF must hold the template variable's line and all three rows.
    for (const char *expected : {"V=模板值", "乙 20", "甲 10", "丙 30"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(PagewellTest, PrintFRPOpensThePrintDialogAndCancelPrintsNothing)
{
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    QString dialogName;
    onNextModal([&](QWidget *w) {
        // The name is recorded before rejecting, so the cancel path is the one taken and nothing
        // is printed.
        dialogName = w->objectName();
        static_cast<QDialog *>(w)->reject();
    });
    d.PrintFRP(form);
    EXPECT_EQ(dialogName, QStringLiteral("printDialog"));
    // Without a preview nothing opens (a dialog here would block the test).
    d.PrintFRP(nullptr);
}

TEST_F(PagewellTest, WheelScrollsThroughThePagesSmoothly)
{
    std::vector<std::pair<std::string, double>> many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back("页" + std::to_string(i + 1), i + 1);
    ListTemplate o;
    o.pagePerRow = true;
    ASSERT_EQ(show(listTemplateBytes(o), packetBytes(many)), QString());
    // The preview is a scroll area; wheel events are sent to its viewport, which is where a scroll
    // area receives them.
    auto *area = qobject_cast<QAbstractScrollArea *>(preview());
    ASSERT_NE(area, nullptr);
    QWidget *viewport = area->viewport();
    int last = area->verticalScrollBar()->value();
    int steps = 0;
    // The cap of 200 notches ends the loop if scrolling never reaches page 1.
    while (currentPage() < 1 && steps < 200) {
        // An angle delta of (0, -120) is one standard notch scrolling down; the pixel delta is
        // left empty.
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        const int now = area->verticalScrollBar()->value();
        // Every notch must move the scroll bar forward, so a stuck bar fails at once instead of
        // looping until the cap.
        ASSERT_GT(now, last) << "each notch scrolls";
        last = now;
        ++steps;
    }
    EXPECT_EQ(currentPage(), 1);
    // Needing more than three notches to reach the next page shows that each notch scrolls only
    // part of a page.
    EXPECT_GT(steps, 3) << "a notch moves by lines, not whole pages";
}

TEST_F(PagewellTest, ReportFunctionsAndTheirDesAreInsideTheDriver)
{
    report::ReportTemplate t = makeListTemplate();
    // The first object's text is replaced with two bracketed expressions, so the first line of the
    // page shows both results.
    t.pages[0].bands[0].objects[0].text = QStringLiteral("D=[DES('abc')] W=[EXTRACTWORD(2, 'a,b,c', ',')]");
    ASSERT_EQ(show(report::writeTemplate(t), kRows), QString());
    const QString first = pageText(0).section(QLatin1Char('\n'), 0, 0);
    // D must be 16 hex digits, and W must be the second comma-separated word of 'a,b,c'. The DES
    // output is checked only by its shape.
    const QRegularExpression shape(QStringLiteral("^D=[0-9A-Fa-f]{16} W=b$"));
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();

    // The shop's own link key reaches DES; an empty one brings the built-in key back.
    const QString shopKey = QStringLiteral("shop-key");
    // A different key must change the DES output while keeping its shape.
    d.SetLinkKeyFRP(&shopKey);
    ASSERT_EQ(show(report::writeTemplate(t), kRows), QString());
    const QString withShopKey = pageText(0).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(shape.match(withShopKey).hasMatch()) << withShopKey.toStdString();
    EXPECT_NE(withShopKey, first);
    const QString empty;
    // An empty key must bring back the first output exactly. Because the library stays loaded,
    // this also leaves the built-in key in place for the tests that follow.
    d.SetLinkKeyFRP(&empty);
    ASSERT_EQ(show(report::writeTemplate(t), kRows), QString());
    EXPECT_EQ(pageText(0).section(QLatin1Char('\n'), 0, 0), first);
}

TEST_F(PagewellTest, UnreadableTemplatesAndDataFailWithAMessageAndKeepTheWindow)
{
    ASSERT_EQ(show(listTemplateBytes(), kRows), QString());
    QWidget *window = form;
    // The fill is deterministic, so any failure repeats the same way on every run.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    // Building from a pointer and a length of 7 keeps the embedded zero bytes that a plain
    // C-string constructor would stop at.
    const QByteArray oldBinary = QByteArray("FRF\x02\x00\x00\x00", 7) + random.left(300);
    // Empty input, the filler, the header-prefixed bytes and a template cut after 200 bytes must
    // each fail with a message.
    for (const QByteArray &bad : {QByteArray(), random, oldBinary, listTemplateBytes().left(200)})
        EXPECT_NE(show(bad, kRows), QString());
    EXPECT_NE(show(listTemplateBytes(), QByteArray("not a packet")), QString());
    // After all these failures the window is the same one, still showing the last report that
    // loaded.
    EXPECT_EQ(form.data(), window);
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("乙 20")));
}

TEST_F(PagewellTest, WithoutAParentTheModalPreviewIsGoneAndTheVariableEmpty)
{
    const QByteArray tpl = listTemplateBytes();
    QString seenTitle;
    onNextModal([&](QWidget *w) {
        // The form is looked up by name inside the modal dialog before closing it; closing the
        // dialog is what lets ShowFRP return.
        seenTitle = w->findChild<QWidget *>(QStringLiteral("fmV")) ? QStringLiteral("fmV") : QString();
        w->close();
    });
    QPointer<QWidget> modalForm;
    // With a null parent, ShowFRP returns only after the modal preview closes, and by then both
    // the return value and modalForm are null.
    QWidget *result = d.ShowFRP(&tpl, &kRows, nullptr, &modalForm, nullptr, nullptr);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(modalForm.isNull());
    EXPECT_EQ(seenTitle, QStringLiteral("fmV"));
}

TEST_F(PagewellTest, PrintFRP2PrintsEveryPageToThePdfPrinter)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("直接打印.pdf"));
    const QString printer = QStringLiteral("pdf:") + pdf;
    // A "pdf:" prefix followed by a path selects output to that file and returns true.
    ASSERT_TRUE(d.SelectPrinterFRP(&printer));
    const QString missing = QStringLiteral("no-such-printer-here");
    // A printer name that does not exist is refused with false.
    EXPECT_FALSE(d.SelectPrinterFRP(&missing));
    const QByteArray tpl = listTemplateBytes();
    const Variables vars{{QStringLiteral("v"), QStringLiteral("'直接'")}};
    // PrintFRP2 returns 0 when it succeeds. The caller's value for v must reach the printed page.
    EXPECT_EQ(d.PrintFRP2(&tpl, &kRows, &vars), 0);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // LINE99 in the output shows that this template prints its table lines.
    for (const char *expected : {"V=直接", "乙 20", "甲 10", "丙 30", "LINE99"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    const QString none;
    // An empty printer name is accepted as well.
    EXPECT_TRUE(d.SelectPrinterFRP(&none));
}

TEST_F(PagewellTest, DesgnFRPWithoutADesignerSaysSo)
{
    // Clearing the designer first keeps the result independent of any earlier test that installed
    // one.
    d.InstallDesignerFRP(nullptr);
    const QByteArray tpl = listTemplateBytes();
    try {
        // The delete covers the case where a byte array does come back, so nothing leaks before
        // FAIL() reports it.
        delete d.DesgnFRP(&tpl, &kRows, nullptr);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("设计器未安装")));
    }
}

// These are globals because the designer is installed as a plain function. g_designerOk chooses
// between editing and refusing, and g_designerSaw keeps the variables the designer was handed.
bool g_designerOk = true;
Variables g_designerSaw;
bool fakeDesigner(const QByteArray &tpl, const QByteArray &, const Variables &vars, QByteArray &edited)
{
    g_designerSaw = vars;
    // Returning false makes DesgnFRP return null, as the end of the next test checks.
    if (!g_designerOk)
        return false;
    report::ReportTemplate t = report::readTemplate(tpl);
    // Changing the comment is the edit the test looks for in the returned template.
    t.properties.comment = QStringLiteral("改过");
    edited = report::writeTemplate(t);
    return true;
}

TEST_F(PagewellTest, DesgnFRPReturnsTheEditedTemplateWithoutTheCallersValues)
{
    d.InstallDesignerFRP(&fakeDesigner);
    const QByteArray tpl = listTemplateBytes();
    const Variables vars{{QStringLiteral("M_descript"), QStringLiteral("'两行\n说明'")},
                         {QStringLiteral("corpname"), QStringLiteral("'本店'")}};
    g_designerOk = true;
    // unique_ptr takes ownership of the returned array.
    std::unique_ptr<QByteArray> edited(d.DesgnFRP(&tpl, &kRows, &vars));
    ASSERT_NE(edited, nullptr);
    // The designer receives exactly the caller's variables, including the value with a line break.
    EXPECT_EQ(g_designerSaw, vars);
    const report::ReportTemplate t = report::readTemplate(*edited);
    EXPECT_EQ(t.properties.comment, QStringLiteral("改过"));
    // The template had neither variable: the caller's values go, and so do
    // the names and their heading; the template's own variable stays.
    EXPECT_EQ(t.findVariable(QStringLiteral("M_descript")), nullptr);
    EXPECT_EQ(t.findVariable(QStringLiteral("corpname")), nullptr);
    EXPECT_EQ(t.findVariable(QStringLiteral("v"))->value, QStringLiteral("'模板值'"));
    bool heading = false;
    for (const report::Variable &v : t.variables)
        heading = heading || v.name == QString::fromUtf16(report::kUserVariablesHeading);
    EXPECT_FALSE(heading);
    // The variable list of the edited template must equal the original template's list exactly.
    EXPECT_EQ(t.variables, report::readTemplate(tpl).variables);

    g_designerOk = false;
    EXPECT_EQ(d.DesgnFRP(&tpl, &kRows, &vars), nullptr);
    // Uninstalling leaves later tests starting without a designer.
    d.InstallDesignerFRP(nullptr);
}

class PageSetupTest : public PagewellTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so a failed library load stops here before any file is
        // written.
        PagewellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("清单.frf"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes are kept so that cancelled or refused dialogs can be checked for leaving the
        // file byte-identical.
        original = listTemplateBytes();
        f.write(original);
    }
    QByteArray fileBytes() const
    {
        QFile f(file);
        // Returns an empty array if the file cannot be opened, which then fails any comparison
        // with the original bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Static so that the dialog callbacks can use it without capturing the fixture.
    static void setText(QWidget *dialog, const char *name, const QString &text)
    {
        auto *e = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(e, nullptr) << name;
        e->setText(text);
    }
    static void click(QWidget *dialog, const char *name)
    {
        auto *b = dialog->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // Near the left edge: a check box takes clicks on its box and label only.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
    }

    QTemporaryDir dir;
    QString file;
    QByteArray original;
};

TEST_F(PageSetupTest, CancelLeavesTheFileByteIdentical)
{
    // Button2 cancels the dialog, so the E3 edit made before it must not reach the file.
    onNextModal([](QWidget *w) {
        setText(w, "E3", QStringLiteral("33"));
        click(w, "Button2");
    });
    EXPECT_FALSE(d.setPgSize(&file));
    EXPECT_EQ(fileBytes(), original);
}

TEST_F(PageSetupTest, EveryCaptionIsSetAndEveryFieldCaptionLeadsToItsField)
{
    onNextModal([](QWidget *w) {
        const struct {
            const char *label, *field, *caption;
        } fields[] = {
            {"Label1", "E1", "宽度(&W), mm"}, {"Label2", "E2", "高度(&H), mm"}, {"Label3", "E3", "左(&L), mm"},
            {"Label4", "E4", "顶(&T), mm"},   {"Label5", "E5", "右(&R), mm"},   {"Label6", "E6", "底(&B), mm"},
            {"Label7", "Edit1", "栏数(&N)"},  {"Label8", "E7", "栏间隔(&C), mm"},
        };
        for (const auto &f : fields) {
            auto *label = w->findChild<QLabel *>(QString::fromLatin1(f.label));
            ASSERT_TRUE(label) << f.label;
            EXPECT_EQ(label->text(), QString::fromUtf8(f.caption)) << f.label;
            // The label's buddy is the field that its mnemonic moves the focus to.
            EXPECT_EQ(label->buddy(), w->findChild<QWidget *>(QString::fromLatin1(f.field))) << f.label;
        }
        EXPECT_EQ(w->findChild<QGroupBox *>(QStringLiteral("GroupBox4"))->title(), QStringLiteral("页边界"));
        EXPECT_EQ(w->findChild<QAbstractButton *>(QStringLiteral("RB2"))->text(), QStringLiteral("横向(&L)"));
        EXPECT_EQ(w->findChild<QAbstractButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("确认"));
        click(w, "Button2");
    });
    EXPECT_FALSE(d.setPgSize(&file));
}

TEST_F(PageSetupTest, OkWritesEveryFieldBack)
{
    onNextModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("页面设置"));
        // A comma decimal ("12,5") and a value with blanks around it (" 7.25 ") must read as 12.5
        // and 7.25.
        setText(w, "E3", QStringLiteral("12,5"));
        setText(w, "E4", QStringLiteral(" 7.25 "));
        setText(w, "E5", QStringLiteral("0"));
        setText(w, "E6", QStringLiteral("15"));
        setText(w, "E7", QStringLiteral("3,5"));
        // Two columns would leave the list's table too narrow: SB2 makes one.
        setText(w, "Edit1", QStringLiteral("2"));
        // The first SB2 click goes from 2 columns to 1; the second click leaves it at 1.
        click(w, "SB2");
        click(w, "SB2"); // not below one column
        setText(w, "PPE1", QStringLiteral("新名称"));
        click(w, "RB2");
        // These two check-box clicks are what the twoPass and hide-lines checks below expect.
        click(w, "PPCB4");
        click(w, "PPCB2");
        click(w, "Button1");
    });
    ASSERT_TRUE(d.setPgSize(&file));
    const report::ReportTemplate t = report::readTemplate(fileBytes());
    const report::ReportPage &p = t.pages.front();
    EXPECT_DOUBLE_EQ(p.marginLeft, 12.5);
    EXPECT_DOUBLE_EQ(p.marginTop, 7.25);
    EXPECT_DOUBLE_EQ(p.marginRight, 0);
    EXPECT_DOUBLE_EQ(p.marginBottom, 15);
    EXPECT_DOUBLE_EQ(p.columnGap, 3.5);
    EXPECT_EQ(p.columns, 1);
    EXPECT_EQ(p.orientation, report::Orientation::Landscape);
    EXPECT_EQ(t.properties.name, QStringLiteral("新名称"));
    EXPECT_TRUE(t.properties.twoPass);
    EXPECT_EQ(t.findVariable(QString::fromUtf16(report::kHideLinesVariable))->value, QStringLiteral("是"));
    // A template without the direct-print switch has it, empty, afterwards.
    ASSERT_NE(t.findVariable(QString::fromUtf16(report::kDirectPrintVariable)), nullptr);
    EXPECT_EQ(t.findVariable(QString::fromUtf16(report::kDirectPrintVariable))->value, QString());
    // Bands and objects survive the round trip untouched.
    EXPECT_EQ(p.bands, makeListTemplate().pages.front().bands);
    EXPECT_EQ(t.findVariable(QStringLiteral("v"))->value, QStringLiteral("'模板值'"));
}

TEST_F(PageSetupTest, BadNumbersAreRefusedFieldByFieldAndOkStaysBlocked)
{
    struct Bad {
        const char *field;
        const char *text;
    };
    // One bad value per field: letters, a negative number, values too large, a second decimal
    // point, and a column count that is not a number.
    const Bad bads[] = {{"E3", "abc"}, {"E4", "-5"}, {"E5", "1e9"}, {"E6", "1000000000"}, {"E7", "2.5.1"},
                        {"Edit1", "x"}};
    for (const Bad &b : bads) {
        QString message;
        QString focused;
        QString otherMargin;
        // A fresh callback is set on each pass because each setPgSize call opens a new dialog.
        onNextModal([&](QWidget *w) {
            setText(w, b.field, QString::fromUtf8(b.text));
            // OK with a bad value must leave the dialog open, so the captures below can read its
            // state.
            click(w, "Button1");
            // Still open: the message names the problem, the field has the focus.
            message = w->findChild<QLabel *>(QStringLiteral("lblError"))->text();
            // The dialog's own focus widget: the window may not be active yet on a busy machine.
            focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            // Reads a margin other than the bad one (E4 when E3 is bad, otherwise E3); it must
            // still hold the template's value of 10.
            otherMargin = w->findChild<QLineEdit *>(QString::fromLatin1(b.field == std::string("E3") ? "E4" : "E3"))->text();
            click(w, "Button2");
        });
        EXPECT_FALSE(d.setPgSize(&file)) << b.field;
        EXPECT_FALSE(message.isEmpty()) << b.field;
        EXPECT_EQ(focused, QString::fromLatin1(b.field));
        EXPECT_EQ(otherMargin, QStringLiteral("10")) << "other fields keep their values";
        // Every refused attempt leaves the file byte-identical.
        EXPECT_EQ(fileBytes(), original) << b.field;
    }
}

TEST_F(PageSetupTest, UnreadableFileIsAnErrorAndStaysAsItWas)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("FRF\x02 old binary template");
    f.close();
    const QByteArray before = fileBytes();
    // setPgSize reports a file it cannot read by throwing, and the file must not be rewritten.
    EXPECT_THROW(d.setPgSize(&file), std::exception);
    EXPECT_EQ(fileBytes(), before);
}

} // namespace
