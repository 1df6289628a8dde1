// qr_screenshots: pictures of the five QR screens as they open over the main
// window, for docs/screens/. Run under a display (xvfb-run -a), with the
// output folder as the argument. Uses a scratch database and a fixed
// merchant id, so nothing of a real installation is shown or touched.
#include "frameregistry.h"
#include "programcontext.h"
#include "qrframe.h"
#include "qrscreens.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfrqrcode.h"
#include "tfrregwxid.h"

#include <QDir>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace tallyon;

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qr_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test::TestDb db;
    ProgramContext context;
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    context.setSharedDataService(context.createDataService());
    registerQrScreens(context);
    // Fixed QR link settings and the same fixed merchant id, so every picture shows the same code.
    context.setQrLinks(
        {QStringLiteral("3A7F01C2"), QStringLiteral("https://scan.example.com"), QStringLiteral("kv3tq7")}, QString());
    context.setMerchantIdSource([] { return QStringLiteral("3A7F01C2"); });

    int failures = 0;
    {
        TfmMain main(context, QString());
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        // As a shop with its relay connected sees them.
        RelayStatus connected;
        connected.state = RelayState::Connected;
        connected.address = QStringLiteral("relay.example.com:2211");
        main.setRelayStatus(connected);
        DataService &service = context.sharedDataService();
        struct Shot {
            std::function<QWidget *()> open;
            const char *file;
        };
        // Each shot opens one QR screen; the whole main window is grabbed, so the screen is
        // pictured over it.
        const Shot shots[] = {
            {[&] { return main.ShowStartupSignIn(); }, "qr-login.png"},
            {[&] { return main.ShowAdminSignIn(QString(), {}); }, "qr-login2.png"},
            {[&] {
                 return main.openOverlay<TfrQrCode>([&](QWidget *panel) {
                     return new TfrQrCode(service, context.qrLinks(), &main, {}, panel);
                 });
             },
             "qr-code.png"},
            {[&] { return main.ShowScanPrompt(QStringLiteral("请用微信扫码"), {}); },
             "qr-getwxid.png"},
            {[&] {
                 return main.openOverlay<TfrRegWxid>(
                     [&](QWidget *panel) { return new TfrRegWxid(service, context.qrLinks(), &main, {}, panel); });
             },
             "qr-regwxid.png"},
        };
        for (const Shot &shot : shots) {
            shot.open();
            // 300 ms for the overlay to paint before the grab.
            QTest::qWait(300);
            const QString path = out.filePath(QString::fromLatin1(shot.file));
            if (main.grab().save(path)) {
                std::printf("saved %s\n", path.toLocal8Bit().constData());
            } else {
                std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
                ++failures;
            }
        }
    }
    // Released after the window and its screens are gone.
    releaseQrScreens(context);
    return failures == 0 ? 0 : 1;
}
