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

#include <QDir>
#include <QTest>

#include <cstdio>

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
    setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    setSharedDataService(CreateDataService());
    registerQrScreens();
    QrFrame::setLinkSettings({QStringLiteral("3A7F01C2"), QStringLiteral("https://scan.example.com"),
                              QStringLiteral("kv3tq7")});
    TfmMain::setMerchantIdSource([] { return QStringLiteral("3A7F01C2"); });

    int failures = 0;
    {
        TfmMain main{QString()};
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        struct Shot {
            const char *className;
            OverlayKind kind;
            const char *prompt;
            const char *file;
        };
        const Shot shots[] = {
            {"TfrQrLogin", OverlayKind::QrLogin, "", "qr-login.png"},
            {"TfrQrLogin2", OverlayKind::QrLogin2, "", "qr-login2.png"},
            {"TfrQrCode", OverlayKind::QrCode, "", "qr-code.png"},
            {"TfrGetWxid", OverlayKind::ScanPrompt, "请用微信扫码", "qr-getwxid.png"},
            {"TfrRegWxid", OverlayKind::RegWxid, "", "qr-regwxid.png"},
        };
        for (const Shot &shot : shots) {
            main.openOverlay(shot.kind, [&](QWidget *panel) {
                FrameRequest r;
                r.host = &main;
                r.prompt = QString::fromUtf8(shot.prompt);
                r.callbackName = QStringLiteral("cbWX");
                r.parent = panel;
                return FrameRegistry::create(QString::fromLatin1(shot.className), r);
            });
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
    releaseSharedDataService();
    releaseQrScreens();
    return failures == 0 ? 0 : 1;
}
