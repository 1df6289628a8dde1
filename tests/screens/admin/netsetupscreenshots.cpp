// netsetup_screenshots: pictures of the network version for docs/screens/:
// the 网络版设置 dialog on a throw-away server (an empty database found, an
// unknown host refused), the error box of a server that is down, and the
// program started on the server with its header. Run under a display
// (xvfb-run -a), with the output folder as the argument.
#include "dataerror.h"
#include "dataservice.h"
#include "pgfixture.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmnetsetup.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tallyon;

namespace {

bool save(QWidget *w, const QDir &out, const char *file)
{
    const QString path = out.filePath(QString::fromLatin1(file));
    if (!w->grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("saved %s\n", qPrintable(path));
    return true;
}

void fill(TfmNetSetup &d, const QString &host, int port, const QString &db, const QString &role, const QString &pw)
{
    d.findChild<QLineEdit *>(QStringLiteral("edHost"))->setText(host);
    d.findChild<QSpinBox *>(QStringLiteral("edPort"))->setValue(port);
    d.findChild<QLineEdit *>(QStringLiteral("edDatabase"))->setText(db);
    d.findChild<QLineEdit *>(QStringLiteral("edRole"))->setText(role);
    d.findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(pw);
}

bool testAndWait(TfmNetSetup &d)
{
    QSignalSpy done(&d, &TfmNetSetup::workDone);
    d.findChild<QPushButton *>(QStringLiteral("btnTest"))->click();
    return done.wait(30000);
}

} // namespace

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: netsetup_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test::TestDb file;
    QTemporaryDir home;
    // The name a shop would give it (the server is this run's own).
    const std::string empty = "tallyon";
    test::PgTestDb::admin("CREATE DATABASE " + empty + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    const netsetup::ServerFields cluster = netsetup::fieldsOf(test::PgCluster::instance().conninfo(empty));

    NetSetupPlaces places;
    places.iniFile = QDir(QString::fromStdString(file.dir())).filePath(QStringLiteral("tallyon.ini"));
    places.databaseFile = QString::fromStdString(file.dbPath());
    places.passwordFile = home.filePath(QStringLiteral(".pgpass"));
    {
        // The dialog finds an empty database: the data can be moved there.
        TfmNetSetup dialog(places);
        dialog.show();
        fill(dialog, QString::fromStdString(cluster.host), cluster.port, QString::fromStdString(empty),
             QStringLiteral("postgres"), QString());
        if (!testAndWait(dialog) || !save(&dialog, out, "netsetup-dialog.png"))
            return 1;
        // A host name that does not resolve.
        dialog.setConnectTimeout(2);
        fill(dialog, QStringLiteral("shop-server.invalid"), 5432, QStringLiteral("tallyon"), QStringLiteral("shop"),
             QStringLiteral("secret"));
        if (!testAndWait(dialog) || !save(&dialog, out, "netsetup-bad-host.png"))
            return 1;
    }

    {
        // The error box of a save while the server is down, details open.
        DataService down(PostgresConnInfo{"host=/nonexistent-socket-folder port=5432 dbname=tallyon user=shop"});
        bool saved = false;
        QTimer::singleShot(100, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QDialog *>(w); box && box->objectName() == QStringLiteral("errorBox")) {
                    box->findChild<QPushButton *>(QStringLiteral("btnDetails"))->click();
                    box->adjustSize();
                    QTest::qWait(100);
                    saved = save(box, out, "error-server-down.png");
                    box->accept();
                }
        });
        try {
            down.execute("INSERT INTO wxconsumer(wxid, amount) VALUES('x', 30)");
        } catch (const DataError &e) {
            reportDataError(e);
        }
        if (!saved)
            return 1;
    }

    {
        // The program started on the server: its header names the server.
        test::PgTestDb server;
        const QString program = QDir(QString::fromStdString(file.dir())).filePath(QStringLiteral("tallyon"));
        QFile::copy(QStringLiteral(TALLYON_BIN), program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!netsetup::writeDatabaseSection(places.iniFile.toStdString(), server.conninfo()))
            return 1;
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString events = runtime.filePath(QStringLiteral("events.txt"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TALLYON_TEST_EVENTS"), events);
        process.setProcessEnvironment(env);
        process.start(program, {});
        bool shown = false;
        for (int i = 0; i < 300 && !shown; ++i) {
            QTest::qWait(50);
            QFile f(events);
            shown = f.open(QIODevice::ReadOnly) && f.readAll().contains("shown");
        }
        QTest::qWait(1200);
        const QString path = out.filePath(QStringLiteral("header-server.png"));
        const bool grabbed = shown && QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
        process.kill();
        process.waitForFinished(5000);
        if (!grabbed)
            return 1;
        std::printf("saved %s\n", qPrintable(path));
    }
    test::PgTestDb::admin("DROP DATABASE " + empty + " WITH (FORCE)");
    return 0;
}
