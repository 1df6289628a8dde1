// The print screen with the real driver (libpagewell.so from the program
// folder), a bill read from a database made from the shipped schema and
// the shipped templates.
#include "clientdataset.h"
#include "datasethelpers.h"
#include "mainwindowfixture.h"
#include "pagewelllibrary.h"
#include "printitemrules.h"
#include "printscreen.h"
#include "programcontext.h"
#include "readonlyfolder.h"
#include "shellevents.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrprintitem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <dlfcn.h>

#include <functional>

using namespace tallyon;

namespace {

// The real driver, built from the compile-time program folder macro by string literal
// concatenation. SetUp loads it and then asks dlopen for the same path with RTLD_NOLOAD, which
// only succeeds if that file is already mapped.
const QString kDriver = QStringLiteral(TALLYON_PROGRAM_DIR "/libpagewell.so");

// ---- rules -------------------------------------------------------------

/// Name/value pairs from UTF-8 literals.
pagewell::Variables pairs(std::initializer_list<std::pair<const char *, const char *>> list)
{
    // Appends in the given order and keeps duplicates, so the result can be compared pair by pair,
    // in order, with what the rules return.
    pagewell::Variables out;
    for (const auto &[n, v] : list)
        out.append({QString::fromUtf8(n), QString::fromUtf8(v)});
    return out;
}

// headerVariables wraps each shop value in single quotes and doubles any quote inside it: "老王's
// 小店" becomes "'老王''s 小店'". An empty phone still yields a pair, with the value "''". The expected
// order is corpname, corpaddr, corptele.
TEST(PrintItemRules, HeaderVariablesAreQuotedWithInnerQuotesDoubled)
{
    ShopSettingsRecord s;
    s.CompanyName = "老王's 小店";
    s.CompanyAddress = "幸福路 1 号";
    s.CompanyPhone = "";
    const pagewell::Variables expected = pairs({{"corpname", "'老王''s 小店'"}, {"corpaddr", "'幸福路 1 号'"}, {"corptele", "''"}});
    EXPECT_EQ(headerVariables(s), expected);
    // The receipt's QR gets the shop's member link as a quoted text.
    const pagewell::Variables withLink = headerVariables(s, QStringLiteral("http://shop/?str=AB'CD"));
    // Passing a member link adds a fourth pair, last, named memberlink, quoted the same way: AB'CD
    // becomes AB''CD inside the quotes.
    ASSERT_EQ(withLink.size(), 4);
    EXPECT_EQ(withLink.last(), qMakePair(QStringLiteral("memberlink"), QStringLiteral("'http://shop/?str=AB''CD'")));
}

TEST(PrintItemRules, BoundaryVariablesKeepEachPairAndQuoteBareYesNo)
{
    // The input mixes an already quoted text with an embedded newline, a bare 是, a padded " 否 ", a
    // number, and a quoted '是'. Only the bare yes/no values change: they are trimmed and quoted.
    // Every pair stays, in its place.
    const pagewell::Variables in = pairs(
        {{"M_descript", "'洗车\n打蜡'"}, {"M_paid", "是"}, {"M_void", " 否 "}, {"M_amount", "12.5"}, {"M_name", "'是'"}});
    const pagewell::Variables expected = pairs(
        {{"M_descript", "'洗车\n打蜡'"}, {"M_paid", "'是'"}, {"M_void", "'否'"}, {"M_amount", "12.5"}, {"M_name", "'是'"}});
    EXPECT_EQ(boundaryVariables(in), expected);
}

TEST(PrintItemRules, MissingDriverIsTheLoadError)
{
    // load is expected to throw DriverLoadError for a path that does not exist; returning normally
    // fails the test. The message is checked word for word, since the print handler test below
    // expects the same text.
    try {
        PagewellLibrary::load(QStringLiteral("/nonexistent/folder/libpagewell.so"));
        FAIL() << "loaded";
    } catch (const DriverLoadError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unable to Load libpagewell.so"));
    }
}

// ---- the screen ----------------------------------------------------------

/// Receives the close request of the print screen.
class Host : public QWidget {
public:
    // Counts the WM_KILLFRAME events received and keeps the frame carried by the last one, so a
    // test can check both how often and for which screen a close was asked.
    int kills = 0;
    QWidget *killed = nullptr;

protected:
    bool event(QEvent *e) override
    {
        // Returning true marks the kill request as handled; every other event goes on to QWidget's
        // own handling.
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            killed = static_cast<KillFrameEvent *>(e)->frame();
            return true;
        }
        return QWidget::event(e);
    }
};

// These are globals because fakeDesigner is handed to the driver as a plain function pointer,
// which cannot capture test state. g_designerOk false makes the designer act as if the user
// cancelled.
bool g_designerOk = false;
int g_designerCalls = 0;
QByteArray g_designerChange; ///< appended to the report's comment; empty: no change
// On cancel it returns false and leaves edited untouched. On OK it returns the template unchanged,
// or, when g_designerChange is set, with that text inserted before every "</comment>". Each call
// is counted, cancelled or not.
bool fakeDesigner(const QByteArray &tpl, const QByteArray &, const pagewell::Variables &, QByteArray &edited)
{
    ++g_designerCalls;
    if (!g_designerOk)
        return false;
    edited = tpl; // the user changed nothing: still a complete template
    if (!g_designerChange.isEmpty())
        edited.replace("</comment>", g_designerChange + "</comment>");
    return true;
}

// Each test gets a fresh temporary template folder holding copies of four shipped templates, a
// test database with one bill, a context pointing at that folder, the loaded driver and its
// designer install hook.
class PrintItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        templates = dir.filePath(QStringLiteral("template"));
        ASSERT_TRUE(QDir().mkpath(templates));
        for (const char *name : {"小票.frf", "消费明细表.frf", "会员汇总表.frf", "default.frf"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + QString::fromUtf8(name),
                                    QDir(templates).filePath(QString::fromUtf8(name))));
        // Every copy is set to owner read and write, so the tests can overwrite the copies
        // whatever permissions they arrived with.
        for (const QString &f : QDir(templates).entryList(QDir::Files))
            QFile(QDir(templates).filePath(f)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        context.setTemplateDir(templates + QLatin1Char('/'));
        context.shopSettings().CompanyName = "老王's 小店";
        context.shopSettings().CompanyAddress = "幸福路 1 号";
        context.shopSettings().CompanyPhone = "0571-8888";
        // Errors are collected instead of shown, so tests can require either an exact message or
        // none at all.
        setErrorReporter([this](const QString &m) { errors << m; });
        driver = &PagewellLibrary::load(kDriver);
        // The handle from RTLD_NOLOAD is for the copy that load already mapped. InstallDesignerFRP
        // is looked up there, so install() changes the designer that this driver instance uses.
        void *h = dlopen(TALLYON_PROGRAM_DIR "/libpagewell.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        install = reinterpret_cast<pagewell::InstallDesignerFRPFn>(dlsym(h, pagewell::entry::InstallDesignerFRP));
        ASSERT_NE(install, nullptr);
        // The screen is created as a child of panel and takes its size. The layout tests below
        // rely on these 920 by 590 pixels.
        panel.resize(920, 590);
        loadBill();
    }
    void TearDown() override
    {
        // The designer hook is cleared first, so no later test calls fakeDesigner by accident.
        // Open tips are closed, and the short wait lets their pending events run before the
        // widgets go away.
        install(nullptr);
        setErrorReporter({});
        for (TfmShowTip *tip : openTips())
            tip->close();
        QTest::qWait(5);
    }

    /// One bill stored in the database and read back, as the bill screen has it.
    void loadBill()
    {
        // One bill row is inserted. Its description holds a newline, so the tests can check that
        // both lines reach the printed page.
        std::unique_ptr<DataService> service = db.open();
        service->execute("INSERT INTO wxconsumer (wxid, cus_name, class_name, descript, amount, ywd_date, presum) "
                         "VALUES ('wx1', '张三', '洗车', '洗车一次\n打蜡一次', 35, '2026-12-01 10:30:00', 200)");
        bills.loadPacket(service->query("SELECT * FROM wxconsumer ORDER BY row_id"));
        // Moves to the only record. CopyCurrentRecord then gives the one-record data set that the
        // receipt tests pass to the screen.
        bills.last();
        receipt = CopyCurrentRecord(bills);
        // Every field of the bill becomes a variable named M_ plus the field name. Its value is
        // the field rendered by FieldAsExpression, so the descript field gives M_descript.
        for (int i = 0; i < bills.fieldCount(); ++i)
            billVars.append({QStringLiteral("M_") + QString::fromStdString(bills.field(i).name),
                             QString::fromStdString(FieldAsExpression(bills, i))});
    }

    std::unique_ptr<TfrPrintItem> makeScreen()
    {
        // host is passed for two of the screen's parameters, and panel is its parent widget.
        return std::make_unique<TfrPrintItem>(context, *driver, &host, &host, &panel);
    }
    static QString pageText(QWidget *preview, int page = 0)
    {
        // Returns an empty string when there is no preview or no frPreview1 child. The contains
        // checks then fail instead of crashing.
        QWidget *p = preview ? preview->findChild<QWidget *>(QStringLiteral("frPreview1")) : nullptr;
        QString text;
        // pageText is reached through the meta-object system, so only its invokable name and
        // signature are needed here.
        if (p)
            QMetaObject::invokeMethod(p, "pageText", Q_RETURN_ARG(QString, text), Q_ARG(int, page));
        return text;
    }
    QString tipText() const
    {
        const QList<TfmShowTip *> tips = openTips();
        // Reads the text of the most recently opened tip, or an empty string when no tip is open.
        return tips.isEmpty() ? QString() : tips.last()->findChild<QLabel *>(QStringLiteral("Label1"))->text();
    }
    QByteArray fileBytes(const QString &name) const
    {
        QFile f(QDir(templates).filePath(name));
        // A file that cannot be opened reads back as an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(QDir(templates).filePath(name));
        // Truncate makes a shorter content replace the whole file, rather than leave the tail of
        // the old bytes behind.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Members are destroyed in reverse order, so the temporary folder is removed only after the
    // screen's data sets and widgets are gone.
    QTemporaryDir dir;
    QString templates;
    test::TestDb db;
    ProgramContext context;
    PagewellLibrary *driver = nullptr;
    pagewell::InstallDesignerFRPFn install = nullptr;
    Host host;
    QWidget panel;
    ClientDataSet bills;
    std::unique_ptr<ClientDataSet> receipt;
    QList<QPair<QString, QString>> billVars;
    QStringList errors;
};

// The four action buttons are placed from the right edge, each 58 px left of the one before. With
// w = 920, close sits at 920-48-25 = 847, print at 789, config at 731 and design at 673. The zoom
// button keeps a fixed place at x 20.
TEST_F(PrintItemTest, ButtonsAreLaidOutFromTheRightEdge)
{
    auto screen = makeScreen();
    const int w = screen->width();
    ASSERT_EQ(w, 920);
    struct Expect {
        const char *name;
        QRect rect;
        const char *caption;
        const char *hint;
    };
    const Expect expected[] = {
        {"btnClose", QRect(w - 48 - 25, 3, 48, 48), "退出", "退出打印"},
        {"btnPrint", QRect(w - 48 - 25 - 58, 3, 48, 48), "打印", "立即打印"},
        {"btnConfig", QRect(w - 48 - 25 - 116, 3, 48, 48), "设置", "设置打印机"},
        {"btnDesign", QRect(w - 48 - 25 - 174, 3, 48, 48), "设计", "设计输出模板"},
        {"btScale", QRect(20, 8, 43, 34), "", "放大"},
    };
    for (const Expect &e : expected) {
        auto *b = screen->findChild<QToolButton *>(QString::fromLatin1(e.name));
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->geometry(), e.rect) << e.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(e.hint)) << e.name;
    }
}

TEST_F(PrintItemTest, ReceiptShowsBothDescriptionLinesAndTheShopHeader)
{
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    ASSERT_NE(screen->preview(), nullptr);
    EXPECT_FALSE(screen->showsFallback());
    // The preview starts below the 55 px button strip and fills the rest of the panel: 590 - 55 =
    // 535.
    EXPECT_EQ(screen->preview()->geometry(), QRect(0, 55, 920, 535));
    const QString text = pageText(screen->preview());
    for (const char *s : {"洗车一次", "打蜡一次", "张三", "老王's 小店", "幸福路 1 号", "0571-8888"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    // The receipt's data were copied: the caller's one-record copy can go.
    receipt.reset();
    screen->RefreshReport();
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("打蜡一次")));
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, AfterPageSetupTheRefreshShowsTheSameBillsVariables)
{
    // A template that prints the bill variables, as a shop's own receipt may.
    writeFile(QStringLiteral("变量小票.frf"), fileBytes(QStringLiteral("小票.frf")).replace("[descript]", "[M_descript]").replace("[cus_name]", "[M_cus_name]"));
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("变量小票.frf"), receipt.get(), billVars);
    ASSERT_TRUE(pageText(screen->preview()).contains(QStringLiteral("打蜡一次"))) << pageText(screen->preview()).toStdString();

    QString refusal;
    bool stillOpen = false;
    // btnConfigClick blocks in the modal dialog. The single shot runs once the event loop turns,
    // and then a 20 ms timer polls until a modal widget exists.
    QTimer::singleShot(0, [&refusal, &stillOpen] {
        // The page setup dialog is modal: once it is up, a left margin that
        // leaves the receipt's 72 mm band too little room is refused, and a
        // narrower one is taken.
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, &refusal, &stillOpen] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            timer->stop();
            // The timer has no parent, so it is stopped and deleted here, once the dialog has been
            // found.
            timer->deleteLater();
            auto *ok = w->findChild<QAbstractButton *>(QStringLiteral("Button1"));
            // A comma is used as the decimal mark. 5,5 must be refused while the dialog stays open
            // with a left-margin error. 3,5 is then accepted, and the check below expects it
            // written as margin-left="3.5".
            w->findChild<QLineEdit *>(QStringLiteral("E3"))->setText(QStringLiteral("5,5"));
            QTest::mouseClick(ok, Qt::LeftButton);
            refusal = w->findChild<QLabel *>(QStringLiteral("lblError"))->text();
            stillOpen = w->isVisible();
            w->findChild<QLineEdit *>(QStringLiteral("E3"))->setText(QStringLiteral("3,5"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        timer->start(20);
    });
    screen->btnConfigClick();
    const QString text = pageText(screen->preview());
    EXPECT_TRUE(text.contains(QStringLiteral("洗车一次"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("打蜡一次"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("张三"))) << text.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(refusal.contains(QStringLiteral("左边界"))) << refusal.toStdString();
    EXPECT_TRUE(fileBytes(QStringLiteral("变量小票.frf")).contains("margin-left=\"3.5\""));
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, DesignCancelLeavesTheFileUntouchedAndOkWritesIt)
{
    install(&fakeDesigner);
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    const QByteArray before = fileBytes(QStringLiteral("小票.frf"));
    // The modification time is recorded, so a rewrite with identical bytes would also be caught,
    // not only a change of content.
    const QDateTime stamp = QFileInfo(QDir(templates).filePath(QStringLiteral("小票.frf"))).lastModified();

    g_designerOk = false;
    g_designerCalls = 0;
    screen->btnDesignClick();
    EXPECT_EQ(g_designerCalls, 1);
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
    EXPECT_EQ(QFileInfo(QDir(templates).filePath(QStringLiteral("小票.frf"))).lastModified(), stamp);

    // OK without a change leaves the file byte for byte, unwritten.
    g_designerOk = true;
    g_designerChange.clear();
    screen->btnDesignClick();
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
    EXPECT_EQ(QFileInfo(QDir(templates).filePath(QStringLiteral("小票.frf"))).lastModified(), stamp);
    EXPECT_FALSE(QFile::exists(QDir(templates).filePath(QStringLiteral("小票.frf.bak"))));

    // The marker text lands in the template's comment, giving a change that can be found in the
    // written file.
    g_designerChange = "（改过）";
    screen->btnDesignClick();
    g_designerChange.clear();
    const QByteArray after = fileBytes(QStringLiteral("小票.frf"));
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains("（改过）"));
    // The bill's and the shop's values are not baked into the file, the
    // template's own defaults stay, and no empty M_ variables are added.
    EXPECT_FALSE(after.contains("打蜡一次"));
    EXPECT_FALSE(after.contains("0571-8888"));
    EXPECT_FALSE(after.contains("M_descript"));
    EXPECT_FALSE(after.contains("用户变量"));
    // The written file keeps the template's own corpname default, '本店', and not the shop's name
    // from the context.
    EXPECT_TRUE(after.contains("name=\"corpname\" value=\"'本店'\"")) << after.toStdString();
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("打蜡一次")));
    // The version before is the one backup; no temporary file is left.
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf.bak")), before);
    // Five entries: the four copied templates plus 小票.frf.bak. Hidden files are listed too, so a
    // leftover temporary file would change the count.
    EXPECT_EQ(QDir(templates).entryList(QDir::Files | QDir::Hidden).size(), 5);
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, DesignWithoutADesignerIsAClearError)
{
    // With no designer installed, the design button must report exactly one error and leave the
    // template's bytes as they were.
    install(nullptr); // the library's own designer taken away
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    const QByteArray before = fileBytes(QStringLiteral("小票.frf"));
    screen->btnDesignClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("设计器未安装"))) << errors.front().toStdString();
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
}

TEST_F(PrintItemTest, DesignIntoAFolderThatCannotBeWrittenSaysSoAndLosesNothing)
{
    install(&fakeDesigner);
    g_designerOk = true;
    g_designerChange = "（改过）";
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    const QByteArray before = fileBytes(QStringLiteral("小票.frf"));
    {
        // The lock is scoped to the block, so it covers only this one design click.
        test::ReadOnlyFolder locked(templates);
        screen->btnDesignClick();
    }
    g_designerChange.clear();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("没有写权限"))) << errors.front().toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("原来的模板没有改动"))) << errors.front().toStdString();
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
    // Still four files: no backup and no temporary file was left in the locked folder.
    EXPECT_EQ(QDir(templates).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // The requested file's folder does not exist: nothing is made there.
    errors.clear();
    // The folder 新建 does not exist. The screen shows the fallback, designing reports a missing
    // folder, and the folder is not created.
    screen->ShowReport(QStringLiteral("新建/小票.frf"), receipt.get(), billVars);
    EXPECT_TRUE(screen->showsFallback());
    g_designerChange = "（改过）";
    screen->btnDesignClick();
    g_designerChange.clear();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("文件夹不存在"))) << errors.front().toStdString();
    EXPECT_FALSE(QDir(templates).exists(QStringLiteral("新建")));
}

TEST_F(PrintItemTest, UnreadableTemplatesGiveTheTipTheReasonAndTheFallbackAndStayAsTheyWere)
{
    // Filler bytes from (i*131+7)%256: i=0 gives 7, i=1 gives 138, i=2 gives 13. Since 131 is odd,
    // any 256 consecutive bytes hold every value once.
    QByteArray random(2048, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 131 + 7) % 256);
    // Three unreadable inputs: a short prefix followed by 500 filler bytes, an empty file, and the
    // full 2048 filler bytes.
    const QByteArray cases[] = {QByteArray("FRF\x02\x00\x01\x00\x00", 8) + random.left(500), QByteArray(), random};
    for (const QByteArray &bad : cases) {
        writeFile(QStringLiteral("旧模板.frf"), bad);
        auto screen = makeScreen();
        // The full bill data set is passed with no variables. The fallback page must still show
        // the customer 张三 taken from the data.
        screen->ShowReport(QStringLiteral("旧模板.frf"), bills.isActive() ? &bills : nullptr, {});
        EXPECT_EQ(tipText(), QStringLiteral("模板无法正常加载!"));
        EXPECT_TRUE(screen->showsFallback());
        EXPECT_TRUE(screen->templateBroken());
        EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("张三"))) << pageText(screen->preview()).toStdString();
        // Failing to load a template must leave the file's bytes as they were written.
        EXPECT_EQ(fileBytes(QStringLiteral("旧模板.frf")), bad);
        // The note names the file and the reason; a template the program
        // did not ship has nothing to restore.
        auto *note = screen->findChild<QLabel *>(QStringLiteral("lblTemplateError"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(screen.get()));
        EXPECT_TRUE(note->text().contains(QStringLiteral("旧模板.frf"))) << note->text().toStdString();
        EXPECT_TRUE(note->text().contains(QStringLiteral("模板"))) << note->text().toStdString();
        EXPECT_FALSE(screen->findChild<QPushButton *>(QStringLiteral("btnRestore"))->isVisibleTo(screen.get()));
        for (TfmShowTip *tip : openTips())
            tip->close();
    }
    EXPECT_EQ(errors, QStringList());
}

/// Confirms the modal page setup dialog once it is up, after edit.
void confirmPageSetupWhenUp(std::function<void(QWidget *)> edit)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, edit] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        edit(w);
        QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    timer->start(20);
}

TEST_F(PrintItemTest, ABrokenReceiptIsOfferedItsShippedCopyAndKeptAside)
{
    // A shipped copy beside the template folder, as the build places it.
    const QString shippedDir = dir.filePath(QStringLiteral("shipped-template"));
    ASSERT_TRUE(QDir().mkpath(shippedDir));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"), QDir(shippedDir).filePath(QStringLiteral("小票.frf"))));
    // At this point the template folder still holds an untouched copy of the same source file, so
    // these bytes are the shipped ones.
    const QByteArray shipped = fileBytes(QStringLiteral("小票.frf"));
    // What page setup wrote before it was checked: margins wider than the roll.
    QByteArray broken = shipped;
    // Both replacements need the template to contain margins of exactly "4". If it does not,
    // broken equals shipped and the templateBroken check fails.
    broken.replace("margin-left=\"4\"", "margin-left=\"60\"").replace("margin-right=\"4\"", "margin-right=\"30\"");
    writeFile(QStringLiteral("小票.frf"), broken);

    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    EXPECT_TRUE(screen->templateBroken());
    auto *note = screen->findChild<QLabel *>(QStringLiteral("lblTemplateError"));
    auto *restore = screen->findChild<QPushButton *>(QStringLiteral("btnRestore"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("小票.frf"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("页边距大于纸张"))) << note->text().toStdString();
    EXPECT_TRUE(restore->isVisibleTo(screen.get()));
    EXPECT_EQ(restore->text(), QStringLiteral("恢复默认模板"));

    // Restoring writes the shipped bytes back and moves the broken file aside under one name
    // matching 小票.frf.损坏-*. The fallback and the note go away, and the tip names the kept file.
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), shipped);
    const QStringList aside = QDir(templates).entryList({QStringLiteral("小票.frf.损坏-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(aside.front()), broken);
    EXPECT_FALSE(screen->showsFallback());
    EXPECT_FALSE(note->isVisibleTo(screen.get()));
    EXPECT_TRUE(tipText().contains(aside.front())) << tipText().toStdString();
    const QString text = pageText(screen->preview());
    EXPECT_TRUE(text.contains(QStringLiteral("打蜡一次"))) << text.toStdString();
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, PageSetupAndDesignWorkOnTheFallbackOfABrokenTemplate)
{
    // Cutting the template to its first 400 bytes makes it unreadable, so the screen falls back.
    const QByteArray broken = fileBytes(QStringLiteral("消费明细表.frf")).left(400);
    writeFile(QStringLiteral("消费明细表.frf"), broken);
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("消费明细表.frf"), &bills, {});
    ASSERT_TRUE(screen->templateBroken());

    // 设置 opens on the fallback shown; what is confirmed becomes the file.
    confirmPageSetupWhenUp([](QWidget *w) { w->findChild<QLineEdit *>(QStringLiteral("E4"))->setText(QStringLiteral("12")); });
    screen->btnConfigClick();
    const QByteArray written = fileBytes(QStringLiteral("消费明细表.frf"));
    EXPECT_TRUE(written.contains("margin-top=\"12\"")) << written.left(600).toStdString();
    EXPECT_EQ(fileBytes(QStringLiteral("消费明细表.frf.bak")), broken) << "the broken file is the backup";
    EXPECT_FALSE(screen->showsFallback());
    EXPECT_FALSE(screen->templateBroken());
    EXPECT_FALSE(screen->findChild<QLabel *>(QStringLiteral("lblTemplateError"))->isVisibleTo(screen.get()));
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("张三")));

    // 设计 on a broken template writes the designed fallback as the file.
    writeFile(QStringLiteral("消费明细表.frf"), broken);
    screen->ShowReport(QStringLiteral("消费明细表.frf"), &bills, {});
    ASSERT_TRUE(screen->templateBroken());
    install(&fakeDesigner);
    g_designerOk = true;
    g_designerChange = "（改过）";
    screen->btnDesignClick();
    g_designerChange.clear();
    EXPECT_TRUE(fileBytes(QStringLiteral("消费明细表.frf")).contains("（改过）"));
    EXPECT_FALSE(screen->templateBroken());
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, MissingTemplateShowsTheFallbackAndPageSetupDoesNothing)
{
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("没有的.frf"), &bills, {});
    EXPECT_TRUE(screen->showsFallback());
    // templateFile is the joined path in the template folder, even though no file exists there.
    EXPECT_EQ(screen->templateFile(), QDir(templates).filePath(QStringLiteral("没有的.frf")));
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("张三")));
    // No confirm timer is queued here, so this call returning at all shows that no dialog was
    // opened. The file is still not created afterwards.
    screen->btnConfigClick(); // would block on a modal dialog if it opened one
    EXPECT_FALSE(QFile::exists(screen->templateFile()));
}

TEST_F(PrintItemTest, CloseAsksTheHost)
{
    auto screen = makeScreen();
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    // Closing posts WM_KILLFRAME to the host. sendPostedEvents delivers it now, so the counts can
    // be checked at once.
    QCoreApplication::sendPostedEvents(&host, EventType::WM_KILLFRAME);
    EXPECT_EQ(host.kills, 1);
    EXPECT_EQ(host.killed, screen.get());
}

TEST_F(PrintItemTest, ZoomOpensTheMenuUnderTheZoomButton)
{
    // The panel is shown so the menu can become visible and the global coordinates are real. The
    // menu is expected at the zoom button's bottom-left corner, mapped to the screen.
    panel.show();
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("消费明细表.frf"), &bills, {});
    auto *btScale = screen->findChild<QToolButton *>(QStringLiteral("btScale"));
    QTest::mouseClick(btScale, Qt::LeftButton);
    auto *menu = screen->preview()->findChild<QWidget *>(QStringLiteral("zoomMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), btScale->mapToGlobal(QPoint(0, btScale->height())));
    menu->hide();
    panel.hide();
}

// ---- the program's handler ----------------------------------------------

class PrintHandlerTest : public test::MainWindowFixture {
protected:
    void beforeMainWindow() override
    {
        // The database folder gets a template folder holding default.frf, and a one-record data
        // set with the name 王五 is built for the print requests.
        const QDir folder(QString::fromStdString(db.dir()));
        QDir().mkpath(folder.filePath(QStringLiteral("template")));
        QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/default.frf"),
                    folder.filePath(QStringLiteral("template/default.frf")));
        data.createDataSet({{"name", FieldType::Text, 10}});
        data.append();
        data.setText("name", "王五");
        data.post();
    }
    ClientDataSet data;
    // Two distinct requester objects, used to tell the same caller apart from another one when
    // screens are reused.
    QObject screenA, screenB;
};

TEST_F(PrintHandlerTest, MissingDriverReportsTheLoadErrorAndOpensNothing)
{
    // The handler gets the database folder, which has no driver. print still returns true, reports
    // the load error once and opens no print screen.
    context->setPrintHandler(makePrintHandler(*context, QString::fromStdString(db.dir()))); // no libpagewell.so there
    PrintRequest r;
    r.templateName = QStringLiteral("default.frf");
    r.data = &data;
    EXPECT_TRUE(context->print(r));
    EXPECT_EQ(takeErrors(), QStringList{QStringLiteral("Unable to Load libpagewell.so")});
    EXPECT_EQ(qobject_cast<TfrPrintItem *>(main->CurrentOverlay()), nullptr);
}

TEST_F(PrintHandlerTest, OpensOnTheOverlayAndReusesTheScreenOfTheSameCaller)
{
    PrintRequest r;
    r.templateName = QStringLiteral("default.frf");
    r.data = &data;
    r.requester = &screenA;
    // A second request from the same requester returns the same screen. A request from another
    // requester gets a new one.
    TfrPrintItem *first = openPrintScreen(*context, r, kDriver);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(main->CurrentOverlay(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(openPrintScreen(*context, r, kDriver), first);
    r.requester = &screenB;
    TfrPrintItem *other = openPrintScreen(*context, r, kDriver);
    EXPECT_NE(other, first);
}

} // namespace
