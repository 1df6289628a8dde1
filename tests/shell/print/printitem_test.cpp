// The print screen with the real driver (libpagewell.so from the program
// folder), a bill read from a database made from the shipped schema and
// the shipped templates.
#include "clientdataset.h"
#include "datasethelpers.h"
#include "pagewelllibrary.h"
#include "printitemrules.h"
#include "printscreen.h"
#include "programcontext.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <dlfcn.h>

using namespace tallyon;

namespace {

const QString kDriver = QStringLiteral(TALLYON_PROGRAM_DIR "/libpagewell.so");

// ---- rules -------------------------------------------------------------

/// Name/value pairs from UTF-8 literals.
pagewell::Variables pairs(std::initializer_list<std::pair<const char *, const char *>> list)
{
    pagewell::Variables out;
    for (const auto &[n, v] : list)
        out.append({QString::fromUtf8(n), QString::fromUtf8(v)});
    return out;
}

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
    ASSERT_EQ(withLink.size(), 4);
    EXPECT_EQ(withLink.last(), qMakePair(QStringLiteral("memberlink"), QStringLiteral("'http://shop/?str=AB''CD'")));
}

TEST(PrintItemRules, BoundaryVariablesKeepEachPairAndQuoteBareYesNo)
{
    const pagewell::Variables in = pairs(
        {{"M_descript", "'洗车\n打蜡'"}, {"M_paid", "是"}, {"M_void", " 否 "}, {"M_amount", "12.5"}, {"M_name", "'是'"}});
    const pagewell::Variables expected = pairs(
        {{"M_descript", "'洗车\n打蜡'"}, {"M_paid", "'是'"}, {"M_void", "'否'"}, {"M_amount", "12.5"}, {"M_name", "'是'"}});
    EXPECT_EQ(boundaryVariables(in), expected);
}

TEST(PrintItemRules, MissingDriverIsTheLoadError)
{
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
    int kills = 0;
    QWidget *killed = nullptr;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            killed = static_cast<KillFrameEvent *>(e)->frame();
            return true;
        }
        return QWidget::event(e);
    }
};

bool g_designerOk = false;
int g_designerCalls = 0;
bool fakeDesigner(const QByteArray &tpl, const QByteArray &, const pagewell::Variables &, QByteArray &edited)
{
    ++g_designerCalls;
    if (!g_designerOk)
        return false;
    edited = tpl; // the user changed nothing: still a complete template
    return true;
}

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
        for (const QString &f : QDir(templates).entryList(QDir::Files))
            QFile(QDir(templates).filePath(f)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        context.setTemplateDir(templates + QLatin1Char('/'));
        context.shopSettings().CompanyName = "老王's 小店";
        context.shopSettings().CompanyAddress = "幸福路 1 号";
        context.shopSettings().CompanyPhone = "0571-8888";
        setErrorReporter([this](const QString &m) { errors << m; });
        driver = &PagewellLibrary::load(kDriver);
        void *h = dlopen(TALLYON_PROGRAM_DIR "/libpagewell.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        install = reinterpret_cast<pagewell::InstallDesignerFRPFn>(dlsym(h, pagewell::entry::InstallDesignerFRP));
        ASSERT_NE(install, nullptr);
        panel.resize(920, 590);
        loadBill();
    }
    void TearDown() override
    {
        install(nullptr);
        setErrorReporter({});
        for (TfmShowTip *tip : openTips())
            tip->close();
        QTest::qWait(5);
    }

    /// One bill stored in the database and read back, as the bill screen has it.
    void loadBill()
    {
        std::unique_ptr<DataService> service = db.open();
        service->execute("INSERT INTO wxconsumer (wxid, cus_name, class_name, descript, amount, ywd_date, presum) "
                         "VALUES ('wx1', '张三', '洗车', '洗车一次\n打蜡一次', 35, '2026-12-01 10:30:00', 200)");
        bills.loadPacket(service->query("SELECT * FROM wxconsumer ORDER BY row_id"));
        bills.last();
        receipt = CopyCurrentRecord(bills);
        for (int i = 0; i < bills.fieldCount(); ++i)
            billVars.append({QStringLiteral("M_") + QString::fromStdString(bills.field(i).name),
                             QString::fromStdString(FieldAsExpression(bills, i))});
    }

    std::unique_ptr<TfrPrintItem> makeScreen()
    {
        return std::make_unique<TfrPrintItem>(context, *driver, &host, &host, &panel);
    }
    static QString pageText(QWidget *preview, int page = 0)
    {
        QWidget *p = preview ? preview->findChild<QWidget *>(QStringLiteral("frPreview1")) : nullptr;
        QString text;
        if (p)
            QMetaObject::invokeMethod(p, "pageText", Q_RETURN_ARG(QString, text), Q_ARG(int, page));
        return text;
    }
    QString tipText() const
    {
        const QList<TfmShowTip *> tips = openTips();
        return tips.isEmpty() ? QString() : tips.last()->findChild<QLabel *>(QStringLiteral("Label1"))->text();
    }
    QByteArray fileBytes(const QString &name) const
    {
        QFile f(QDir(templates).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(QDir(templates).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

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

    QTimer::singleShot(0, [] {
        // The page setup dialog is modal: confirm it once it is up.
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            timer->stop();
            timer->deleteLater();
            w->findChild<QLineEdit *>(QStringLiteral("E3"))->setText(QStringLiteral("5,5"));
            QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        timer->start(20);
    });
    screen->btnConfigClick();
    const QString text = pageText(screen->preview());
    EXPECT_TRUE(text.contains(QStringLiteral("洗车一次"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("打蜡一次"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("张三"))) << text.toStdString();
    EXPECT_TRUE(fileBytes(QStringLiteral("变量小票.frf")).contains("margin-left=\"5.5\""));
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, DesignCancelLeavesTheFileUntouchedAndOkWritesIt)
{
    install(&fakeDesigner);
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    const QByteArray before = fileBytes(QStringLiteral("小票.frf"));
    const QDateTime stamp = QFileInfo(QDir(templates).filePath(QStringLiteral("小票.frf"))).lastModified();

    g_designerOk = false;
    g_designerCalls = 0;
    screen->btnDesignClick();
    EXPECT_EQ(g_designerCalls, 1);
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
    EXPECT_EQ(QFileInfo(QDir(templates).filePath(QStringLiteral("小票.frf"))).lastModified(), stamp);

    g_designerOk = true;
    screen->btnDesignClick();
    const QByteArray after = fileBytes(QStringLiteral("小票.frf"));
    EXPECT_NE(after, before);
    // The bill's and the shop's values are not baked into the file.
    EXPECT_FALSE(after.contains("打蜡一次"));
    EXPECT_FALSE(after.contains("0571-8888"));
    EXPECT_TRUE(after.contains("M_descript"));
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("打蜡一次")));
    EXPECT_EQ(QDir(templates).entryList(QDir::Files).size(), 4) << "no temporary file left";
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, DesignWithoutADesignerIsAClearError)
{
    install(nullptr); // the library's own designer taken away
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("小票.frf"), receipt.get(), billVars);
    const QByteArray before = fileBytes(QStringLiteral("小票.frf"));
    screen->btnDesignClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("设计器未安装"))) << errors.front().toStdString();
    EXPECT_EQ(fileBytes(QStringLiteral("小票.frf")), before);
}

TEST_F(PrintItemTest, DesignIntoAFolderThatCannotBeWrittenGivesATip)
{
    install(&fakeDesigner);
    g_designerOk = true;
    // The requested file's folder does not exist, so nothing can be written there.
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("新建/小票.frf"), receipt.get(), billVars);
    EXPECT_TRUE(screen->showsFallback());
    screen->btnDesignClick();
    EXPECT_TRUE(tipText().startsWith(QStringLiteral("模板无法保存"))) << tipText().toStdString();
    EXPECT_FALSE(QDir(templates).exists(QStringLiteral("新建")));
    EXPECT_EQ(QDir(templates).entryList(QDir::Files).size(), 4);
}

TEST_F(PrintItemTest, UnreadableTemplatesGiveTheTipAndTheFallbackAndStayAsTheyWere)
{
    QByteArray random(2048, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 131 + 7) % 256);
    const QByteArray cases[] = {QByteArray("FRF\x02\x00\x01\x00\x00", 8) + random.left(500), QByteArray(), random};
    for (const QByteArray &bad : cases) {
        writeFile(QStringLiteral("旧模板.frf"), bad);
        auto screen = makeScreen();
        screen->ShowReport(QStringLiteral("旧模板.frf"), bills.isActive() ? &bills : nullptr, {});
        EXPECT_EQ(tipText(), QStringLiteral("模板无法正常加载!"));
        EXPECT_TRUE(screen->showsFallback());
        EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("张三"))) << pageText(screen->preview()).toStdString();
        EXPECT_EQ(fileBytes(QStringLiteral("旧模板.frf")), bad);
        // Page setup leaves a template it did not show alone.
        screen->btnConfigClick();
        EXPECT_EQ(fileBytes(QStringLiteral("旧模板.frf")), bad);
        for (TfmShowTip *tip : openTips())
            tip->close();
    }
    EXPECT_EQ(errors, QStringList());
}

TEST_F(PrintItemTest, MissingTemplateShowsTheFallbackAndPageSetupDoesNothing)
{
    auto screen = makeScreen();
    screen->ShowReport(QStringLiteral("没有的.frf"), &bills, {});
    EXPECT_TRUE(screen->showsFallback());
    EXPECT_EQ(screen->templateFile(), QDir(templates).filePath(QStringLiteral("没有的.frf")));
    EXPECT_TRUE(pageText(screen->preview()).contains(QStringLiteral("张三")));
    screen->btnConfigClick(); // would block on a modal dialog if it opened one
    EXPECT_FALSE(QFile::exists(screen->templateFile()));
}

TEST_F(PrintItemTest, CloseAsksTheHost)
{
    auto screen = makeScreen();
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(&host, EventType::WM_KILLFRAME);
    EXPECT_EQ(host.kills, 1);
    EXPECT_EQ(host.killed, screen.get());
}

TEST_F(PrintItemTest, ZoomOpensTheMenuUnderTheZoomButton)
{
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

class PrintHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setErrorReporter([this](const QString &m) { errors << m; });
        main = std::make_unique<TfmMain>(context, dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("template")));
        QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/default.frf"),
                    dir.filePath(QStringLiteral("template/default.frf")));
        data.createDataSet({{"name", FieldType::Text, 10}});
        data.append();
        data.setText("name", "王五");
        data.post();
    }
    void TearDown() override
    {
        main.reset();
        setErrorReporter({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTemporaryDir dir;
    ProgramContext context;
    std::unique_ptr<TfmMain> main;
    ClientDataSet data;
    QStringList errors;
    QObject screenA, screenB;
};

TEST_F(PrintHandlerTest, MissingDriverReportsTheLoadErrorAndOpensNothing)
{
    context.setPrintHandler(makePrintHandler(dir.path())); // no libpagewell.so there
    PrintRequest r;
    r.templateName = QStringLiteral("default.frf");
    r.data = &data;
    EXPECT_TRUE(context.print(r));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Unable to Load libpagewell.so")});
    EXPECT_EQ(qobject_cast<TfrPrintItem *>(main->CurrentOverlay()), nullptr);
}

TEST_F(PrintHandlerTest, OpensOnTheOverlayAndReusesTheScreenOfTheSameCaller)
{
    PrintRequest r;
    r.templateName = QStringLiteral("default.frf");
    r.data = &data;
    r.requester = &screenA;
    main->show();
    TfrPrintItem *first = openPrintScreen(*main, r, kDriver);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(main->CurrentOverlay(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(openPrintScreen(*main, r, kDriver), first);
    r.requester = &screenB;
    TfrPrintItem *other = openPrintScreen(*main, r, kDriver);
    EXPECT_NE(other, first);
    EXPECT_EQ(errors, QStringList());
    main->hide();
}

} // namespace
