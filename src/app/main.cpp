// The program's entry: one copy per user, the ini file, the update check,
// the shared data service, the shop settings and the main window. This is
// the one place where the whole program is wired.
#include "adminpassword.h"
#include "chineseui.h"
#include "clientdataset.h"
#include "databaselabel.h"
#include "databasesetting.h"
#include "dataerror.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridmenu.h"
#include "imagebutton.h"
#include "inifile.h"
#include "merchantid.h"
#include "printscreen.h"
#include "programcontext.h"
#include "programlocation.h"
#include "qrscreens.h"
#include "relaylinkondemand.h"
#include "relaylocalserver.h"
#include "relayregistration.h"
#include "relaywiring.h"
#include "screens.h"
#include "shellevents.h"
#include "singleinstance.h"
#include "startup.h"
#include "startupwarmup.h"
#include "tallyonapplication.h"
#include "tfmabout.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrpage2.h"
#include "tfrpage3.h"
#include "tfrviputils.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

#include <memory>

using namespace tallyon;

namespace {

/// Hidden hooks for the program's own tests and screenshots, read from the
/// environment. TALLYON_TEST_EVENTS names a file that receives one line per
/// event ("shown", "raised minimized=0", "error: ...") and takes the error
/// boxes' messages instead of showing them; TALLYON_TEST_SCENE opens a scene
/// after the main window's first paint ("minimized", "tip", "confirm",
/// "members": the member page listing every member, then the event "members rows=N:
/// name,name,…"; "lists": the bill page searched for its starting period,
/// the event "bills rows=N", then "members"; "about": the About box, then
/// the event "about DATADIR"; "statistics": both statistics screens).
class TestHooks {
public:
    TestHooks() : m_events(qEnvironmentVariable("TALLYON_TEST_EVENTS")), m_scene(qEnvironmentVariable("TALLYON_TEST_SCENE"))
    {
        if (!m_events.isEmpty())
            setErrorReporter([this](const QString &msg) { record(QStringLiteral("error: ") + msg); });
    }

    void record(const QString &line) const
    {
        if (m_events.isEmpty())
            return;
        QFile f(m_events);
        if (f.open(QIODevice::Append | QIODevice::Text))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }

    void playScene(TfmMain &main, const std::function<TfmAbout *()> &openAbout) const
    {
        if (m_scene == QStringLiteral("minimized"))
            main.showMinimized();
        else if (m_scene == QStringLiteral("tip"))
            ShowTip(QStringLiteral("会员资料已保存"), 600000);
        else if (m_scene == QStringLiteral("confirm"))
            main.ShowConfirm(QStringLiteral("确定要删除这条消费记录吗?"), {});
        else if (m_scene == QStringLiteral("members"))
            showMembers(main);
        else if (m_scene == QStringLiteral("lists"))
            showBillsThenMembers(main);
        else if (m_scene == QStringLiteral("about"))
            showAbout(openAbout);
        else if (m_scene == QStringLiteral("statistics"))
            showStatistics(main);
        else if (m_scene == QStringLiteral("ciphers"))
            useCiphers(main);
    }

private:
    void showAbout(const std::function<TfmAbout *()> &openAbout) const
    {
        if (TfmAbout *box = openAbout())
            record(QStringLiteral("about ") + box->dataDir());
    }

    /// Uses the ciphers the program loads on their first call: the
    /// receipt's member link (DES) and a password hash and its check; then
    /// the event "ciphers link=<the link> hash=<1 when the check held>".
    void useCiphers(TfmMain &main) const
    {
        const QString link = main.context().memberLink();
        const std::string hash = localadmin::hashPassword("Laden#2026", localadmin::smallestCost());
        const bool held = localadmin::matchesHash("Laden#2026", hash) && !localadmin::matchesHash("laden#2026", hash);
        record(QStringLiteral("ciphers link=%1 hash=%2").arg(link).arg(held ? 1 : 0));
    }

    /// Opens both statistics screens, which come from a module of their
    /// own, then the event "statistics TfrConUtils TfrVipUtils" (the classes
    /// made; "none" for one that failed, with an error event).
    void showStatistics(TfmMain &main) const
    {
        auto *bills = qobject_cast<TfrPage2 *>(main.ConsumptionPage());
        auto *members = qobject_cast<TfrPage3 *>(main.MemberPage());
        if (!bills || !members)
            return;
        bills->btnMenuClick();
        members->btnMenuClick();
        auto className = [](const QObject *screen) {
            return screen ? QString::fromLatin1(screen->metaObject()->className()).section(QLatin1Char(':'), -1)
                          : QStringLiteral("none");
        };
        record(QStringLiteral("statistics %1 %2").arg(className(bills->conUtils()), className(members->vipUtils())));
    }

    /// Slides to the member page as its button would, then searches with an
    /// empty text (every member) once the slide has ended.
    void showMembers(TfmMain &main) const
    {
        main.pageButton(main.MemberPage())->click();
        auto *poll = new QTimer(&main);
        QObject::connect(poll, &QTimer::timeout, &main, [this, &main, poll] {
            auto *page = qobject_cast<TfrPage3 *>(main.CurrentPage());
            if (!page)
                return;
            poll->deleteLater();
            page->EditBoxButtonClick();
            ClientDataSet &rows = page->dataSet();
            QStringList names;
            const int name = rows.fieldNo("cus_name");
            for (int row = 0; row < rows.recordCount(); ++row)
                names << QString::fromStdString(valueToText(rows.valueAt(row, name)));
            record(QStringLiteral("members rows=%1: %2").arg(rows.recordCount()).arg(names.join(QLatin1Char(','))));
            // The grid's popup menu, made with the first list page.
            const QMenu *menu = page->grid() && page->grid()->gridColumnCount() > 0 ? page->grid()->columnPopupMenu(0) : nullptr;
            record(QStringLiteral("members menu=%1").arg(menu ? menu->actions().size() : 0));
        });
        poll->start(50);
    }

    /// Slides to the bill page, searches it with an empty text, then shows
    /// the members as above: both lists filled.
    void showBillsThenMembers(TfmMain &main) const
    {
        main.pageButton(main.ConsumptionPage())->click();
        auto *poll = new QTimer(&main);
        QObject::connect(poll, &QTimer::timeout, &main, [this, &main, poll] {
            auto *page = qobject_cast<TfrPage2 *>(main.CurrentPage());
            if (!page)
                return;
            poll->deleteLater();
            page->btnSearchClick();
            record(QStringLiteral("bills rows=%1").arg(page->dataSet().recordCount()));
            showMembers(main);
        });
        poll->start(50);
    }

    QString m_events;
    QString m_scene;
};

} // namespace

int main(int argc, char *argv[])
{
    // Joined before the window measures its first text.
    FontConfigWarmUp fonts;
    TallyonApplication app(argc, argv);
    // Desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallyon.Tallyon"));
    installChineseUi(app);
    const TestHooks hooks;
    // "/REGSERVER" and "-UNREGSERVER" register or unregister and end at once.
    if (const std::optional<int> done = RelayRegistration::handleArguments(
            QCoreApplication::arguments().mid(1), QCoreApplication::applicationFilePath(),
            RelayLocalServer::defaultSocketPath()))
        return *done;

    SingleInstance instance;
    // Raise requests are taken once the window has been painted.
    if (!instance.claim(SingleInstance::Requests::ListenLater))
        return 0;
    connectSessionBusInBackground();

    // The build's program folder, or the user's folders when installed
    // (docs/shell.md); a data folder that cannot be used stops the start.
    const location::Location where = programLocation(QCoreApplication::applicationFilePath());
    if (const std::string problem = location::prepare(where); !problem.empty()) {
        reportError(QString::fromStdString(problem));
        return 1;
    }
    // Plugins and the report driver live in programDir, the data in dataDir.
    const QString programDir = QString::fromStdString(where.libraryDir);
    const QString dataDir = QString::fromStdString(where.dataDir);
    const QString iniFileName = QString::fromStdString(where.iniFile);
    double currentVersion = prepareIniFile(iniFileName);
    const bool updateStarted = CheckForUpdate(QDir(programDir).filePath(QString::fromLatin1(kUpdateLibraryName)),
                                              updateDescriptorUrl(), currentVersion);
    writeCurrentVersion(iniFileName, currentVersion);

    // The database file, or the shop's PostgreSQL server when the ini names
    // one; a setting that cannot be used stops the start with its message.
    DatabaseSetting database;
    {
        IniFile ini;
        ini.load(iniFileName);
        auto read = [&](const char *key) -> std::optional<std::string> {
            const std::optional<QString> v = ini.value(QString::fromUtf8(kDatabaseSection), QString::fromUtf8(key));
            return v ? std::optional<std::string>(v->toStdString()) : std::nullopt;
        };
        try {
            database = databaseSetting(read(kDatabaseKindKey), read(kDatabaseConnectionKey));
        } catch (const DataError &e) {
            reportDataError(e);
            return 1;
        }
        // A section meant for the server but spelt otherwise leaves the PC
        // on its file: said once at the start, then the program goes on.
        std::vector<IniSectionKeys> sections;
        for (const QString &name : ini.sections()) {
            std::vector<std::string> keys;
            for (const QString &key : ini.keys(name))
                keys.push_back(key.toStdString());
            sections.emplace_back(name.toStdString(), std::move(keys));
        }
        if (const std::string misspelt = misspeltDatabaseSection(sections); !misspelt.empty())
            reportError(QString::fromStdString(misspelt));
    }

    // Everything process-wide lives in the context; it goes after the
    // window and the screens, releasing the shared instance last.
    ProgramContext context;
    auto factory = std::make_unique<DataServiceFactory>(
        dataDir.toStdString(),
        [](NoticeKind kind, const std::string &text) { postNotice(kind, QString::fromStdString(text)); });
    if (database.postgres)
        factory->setPostgres(database.conninfo);
    context.setServiceFactory(std::move(factory));
    std::unique_ptr<DataService> shared = context.createDataService();
    if (!shared->isOpen()) {
        reportDataError(shared->openFailure());
        return 1;
    }
    context.setSharedDataService(std::move(shared));
    try {
        LoadShopSettings();
    } catch (const DataError &e) {
        reportDataError(e);
        return 1;
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return 1;
    }
    if (updateStarted) {
        hooks.record(QStringLiteral("update-started"));
        return 0;
    }

    context.setMerchantIdSource([] { return QString::fromStdString(computeMchid()); });
    registerQrScreens(context);
    registerScreens(context);
    // Print calls open the print screen over the main window.
    context.setPrintHandler(makePrintHandler(context, programDir));
    // Local programs of this user reach MYDM while the program runs, from
    // the window's first paint on.
    std::unique_ptr<QObject> localServer;

    int rc = 0;
    {
        fonts.join();
        TfmMain main(context, dataDir);
        // Made with the list pages, whose grid layouts hand it to their columns.
        context.setGridMenuMaker([&main] {
            auto *gridMenu = new GridMenu;
            gridMenu->attachTo(&main);
            return gridMenu->menu();
        });
        // F1: the About box, which names the folders this run uses.
        auto *about = new QShortcut(QKeySequence(Qt::Key_F1), &main);
        about->setObjectName(QStringLiteral("aboutShortcut"));
        const std::function<TfmAbout *()> openAbout = [&] {
            auto *box = new TfmAbout(aboutFacts(where, database.postgres ? QString::fromStdString(database.conninfo)
                                                                          : QString()),
                                     &main);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return box;
        };
        QObject::connect(about, &QShortcut::activated, &main, [&] { openAbout(); });
        main.setDatabaseLabel(databaseLabel(database),
                              databaseToolTip(database, QString::fromStdString(context.serviceFactory().databasePath())));
        QObject::connect(&instance, &SingleInstance::raiseRequested, &main, [&] {
            main.bringToFront();
            hooks.record(QStringLiteral("raised minimized=%1").arg(main.isMinimized() ? 1 : 0));
        });
        const RelaySettings relaySettings = loadRelaySettings(iniFileName);
        const bool relayWanted = prepareRelayLink(main, relaySettings);
        // Declared after main so that it is closed before the window goes.
        std::unique_ptr<QObject> relay;
        // The network code comes from its module, made after the paint:
        // the link's first attempt waits two seconds anyway.
        afterFirstPaint(&main, [&] {
            instance.listen();
            if (relayWanted)
                relay = openRelayLink(main, relaySettings);
            QString serverError;
            localServer = openLocalServer(context.serviceFactory(), serverError);
            if (!localServer)
                hooks.record(QStringLiteral("local server: ") + serverError);
            hooks.playScene(main, openAbout);
            hooks.record(QStringLiteral("header relay=%1 database=%2")
                             .arg(relayStateText(main.relayStatus().state), main.databaseLabel()));
            hooks.record(QStringLiteral("shown"));
        });
        main.show();
        rc = QApplication::exec();
    }
    releaseQrScreens(context);
    return rc;
}
