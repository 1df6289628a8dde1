// relay_screenshots: pictures of the header's relay and database status in
// each state, a QR screen while the relay is down, and the local
// administrator password's prompt and form, for docs/screens/. Run under a
// display (xvfb-run -a) with the output folder as the argument. Uses a
// scratch database and a fixed merchant id.
#include "adminpassword.h"
#include "adminpasswordpanel.h"
#include "adminscreens.h"
#include "imagebutton.h"
#include "picturesaving.h"
#include "programcontext.h"
#include "qrframe.h"
#include "qrscreens.h"
#include "relaystatus.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "shellevents.h"
#include "tfrsetadminpassword.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <cstdio>

using namespace tallyon;

namespace {

// Counts pictures that could not be saved; save hands it to savePicture and main exits with 1 when
// it is not zero.
int failures = 0;

void save(const QPixmap &picture, const QDir &out, const char *file)
{
    test::savePicture(picture, out, file, failures);
}

// Builds a header status for a picture: the address is filled for every state except NotSet, and
// the failure time only when a reason is given, so only the shots with a reason show an earlier
// failure.
RelayStatus status(RelayState state, const QString &reason = {})
{
    RelayStatus s;
    s.state = state;
    if (state != RelayState::NotSet)
        s.address = QStringLiteral("relay.example.com:2211");
    s.lastFailure = reason;
    if (!reason.isEmpty())
        s.failedAt = QDateTime(QDate(2026, 12, 13), QTime(13, 49, 11));
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    // The output folder is required; without exactly one argument the program prints usage and
    // exits with 2 before any window or database exists.
    if (argc != 2) {
        std::fprintf(stderr, "usage: relay_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test::TestDb db;
    ProgramContext context;
    // The window reads and writes the scratch database through this factory and the shared service
    // made from it.
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    context.setSharedDataService(context.createDataService());
    registerQrScreens(context);
    registerAdminScreens(context);
    // Fixed QR link settings and merchant id keep the pictures the same from run to run.
    context.setQrLinks(
        {QStringLiteral("3A7F01C2"), QStringLiteral("https://scan.example.com"), QStringLiteral("kv3tq7")}, QString());
    context.setMerchantIdSource([] { return QStringLiteral("3A7F01C2"); });
    // The password has to exist before the window opens, so the administrator scan screen below
    // offers the password beside the QR code.
    localadmin::setPassword(context.sharedDataService(), "Laden#2026", "", localadmin::smallestCost());

    {
        TfmMain main(context, QString());
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        // Panel0 is the header strip; its rectangle in the window's coordinates lets each header
        // shot grab only that strip.
        auto *header = main.findChild<QWidget *>(QStringLiteral("Panel0"));
        const QRect strip(header->mapTo(&main, QPoint(0, 0)), header->size());

        struct Shot {
            RelayStatus status;
            const char *file;
        };
        // One picture per relay state; the Connected shot carries a reason, so it shows a header
        // that is connected with an earlier failure still recorded.
        const Shot shots[] = {
            {status(RelayState::NotSet), "header-relay-notset.png"},
            {status(RelayState::Connecting), "header-relay-connecting.png"},
            {status(RelayState::Connected, QStringLiteral("连接被拒绝：中继程序没有运行，或端口不对")),
             "header-relay-connected.png"},
            {status(RelayState::Unreachable, QStringLiteral("连接被拒绝：中继程序没有运行，或端口不对")),
             "header-relay-unreachable.png"},
        };
        for (const Shot &shot : shots) {
            main.setRelayStatus(shot.status);
            // The short wait lets the header repaint with the new status before it is grabbed.
            QTest::qWait(100);
            save(main.grab(strip), out, shot.file);
        }

        // The tooltip of the relay status, as the mouse over it shows it.
        auto *relayLabel = main.findChild<QLabel *>(QStringLiteral("lblRelayStatus"));
        // With no real mouse hovering, the tooltip is shown by hand just below the relay label.
        QToolTip::showText(relayLabel->mapToGlobal(QPoint(10, relayLabel->height())), relayLabel->toolTip(),
                           relayLabel);
        QTest::qWait(400);
        // The tooltip is its own window, so main.grab cannot see it; the screen is grabbed over
        // the window's right 900 by 200 pixels instead.
        const QRect around(main.mapToGlobal(QPoint(main.width() - 900, 0)), QSize(900, 200));
        save(QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(), around.height()),
             out, "header-relay-tooltip.png");
        // Hiding it keeps the tooltip out of the later pictures.
        QToolTip::hideText();

        // The server label is set only for this one picture and put back to the local-data label
        // right after it.
        main.setDatabaseLabel(QStringLiteral("服务器 192.168.1.20/tallyon"),
                              QStringLiteral("数据保存在 PostgreSQL 服务器上 (tallyon.ini 的 [数据库] 一节)。"));
        main.setRelayStatus(status(RelayState::Connected));
        QTest::qWait(100);
        save(main.grab(strip), out, "header-database-server.png");
        main.setDatabaseLabel(QStringLiteral("本机数据"));

        // A QR screen while the relay is down.
        main.setRelayStatus(status(RelayState::Unreachable, QStringLiteral("中继没有应答（超时）")));
        main.ShowScanPrompt(QStringLiteral("请用微信扫码"), {});
        QTest::qWait(300);
        save(main.grab(), out, "qr-relay-down.png");

        // The administrator's scan with the password beside it, then its page.
        auto *prompt = qobject_cast<QrFrame *>(
            main.ShowAdminScan(QStringLiteral("请用管理员身份扫码"), {}));
        QTest::qWait(300);
        save(main.grab(), out, "admin-scan-password.png");
        // Runs only when the scan screen has a password panel to click into.
        if (prompt && prompt->passwordPanel()) {
            prompt->findChild<QWidget *>(QStringLiteral("btPassword"))->setFocus();
            QTest::mouseClick(prompt->findChild<QWidget *>(QStringLiteral("btPassword")), Qt::LeftButton);
            auto *box = prompt->passwordPanel()->findChild<QLineEdit *>(QStringLiteral("edPassword"));
            // One password is entered and sent with Return, then different text is left in the
            // box, so the picture shows the prompt after an attempt with typing still in progress.
            box->setText(QStringLiteral("laden2026"));
            QTest::keyClick(box, Qt::Key_Return);
            box->setText(QStringLiteral("Laden#20"));
            QTest::qWait(300);
            save(main.grab(), out, "admin-password-prompt.png");
        }

        // The lambda builds the form inside the panel openOverlay provides.
        auto *form = main.openOverlay<TfrSetAdminPassword>(
            [&](QWidget *panel) { return new TfrSetAdminPassword(context, &main, QString(), panel); });
        // Saving with a matching short pair first, then changing the first box, puts the form's
        // response to that attempt into the picture beside fresh input.
        form->findChild<QLineEdit *>(QStringLiteral("edNew"))->setText(QStringLiteral("abc"));
        form->findChild<QLineEdit *>(QStringLiteral("edRepeat"))->setText(QStringLiteral("abc"));
        form->btSaveClick();
        form->findChild<QLineEdit *>(QStringLiteral("edNew"))->setText(QStringLiteral("Laden#2026"));
        QTest::qWait(300);
        save(main.grab(), out, "admin-password-set.png");

        // The hub with its 管理员密码 button.
        QCoreApplication::postEvent(&main, new KillFrameEvent(form));
        QTest::qWait(100);
        // The option button is clicked only if the home page has one, which opens the hub with its
        // password button.
        if (auto *option = main.HomePage()->findChild<ImageButton *>(QStringLiteral("btOption")))
            QTest::mouseClick(option, Qt::LeftButton);
        QTest::qWait(300);
        save(main.grab(), out, "admin-hub-password.png");
    }
    // Runs after the window's scope has ended, so the window is destroyed before the QR screens
    // are released.
    releaseQrScreens(context);
    return failures == 0 ? 0 : 1;
}
