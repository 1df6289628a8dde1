// memberimport_screenshots: pictures of the member import's preview for
// docs/screens/. Run under a display (xvfb-run -a), with the output folder
// as the argument; the sheet is written by writesheet.py.
#include "ledger.h"
#include "memberimportdialog.h"
#include "memberscreens.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfrpage3.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace tallyon;

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    // The argument is checked after the application object is made, so TallyonApplication has seen
    // argv first.
    if (argc != 2) {
        std::fprintf(stderr, "usage: memberimport_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("会员资料.xlsx"));
    // The verdicts sheet is written with the writer's default count. The path is single-quoted for
    // the shell and sits in the temporary folder.
    const std::string cmd =
        std::string(TALLYON_PYTHON) + " " + TALLYON_SHEET_WRITER + " verdicts '" + sheet.toStdString() + "'";
    if (std::system(cmd.c_str()) != 0)
        return 1;
    test::TestDb db;
    ProgramContext context;
    // The program context uses the test database for both new services and the shared one, so the
    // windows read the members added below.
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    context.setSharedDataService(context.createDataService());
    registerQrScreens(context);
    registerMemberScreens(context);
    {
        auto service = db.open();
        ledger::MemberInput old;
        old.wxid = "wx-old";
        old.cusName = "老会员";
        old.cusTel = "13900000001";
        old.className = "普通会员";
        ledger::recharge(*service, ledger::addMember(*service, old), 50);
        ledger::MemberInput noWx;
        noWx.cusName = "无号会员";
        noWx.cusTel = "13900000002";
        noWx.className = "普通会员";
        ledger::addMember(*service, noWx);
    }
    int failures = 0;
    // Waits 250 ms for painting before each grab. A save that fails is counted without a message
    // and makes the exit status 1.
    auto save = [&](QWidget *w, const char *file) {
        QTest::qWait(250);
        const QString path = out.filePath(QString::fromLatin1(file));
        if (w->grab().save(path))
            std::printf("saved %s\n", path.toLocal8Bit().constData());
        else
            ++failures;
    };
    TfmMain main(context, QString());
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);
    // Clicking PNGButton3 is expected to make the member page current; the wait gives up after 5 s
    // and the picture is saved either way.
    auto *page = qobject_cast<TfrPage3 *>(main.MemberPage());
    main.findChild<QAbstractButton *>(QStringLiteral("PNGButton3"))->click();
    (void)QTest::qWaitFor([&] { return main.CurrentPage() == page; }, 5000);
    save(&main, "member-page-import-buttons.png");
    // The preview opens on the written sheet; without a dialog there is nothing to photograph, so
    // the run fails.
    MemberImportDialog *dialog = page->openImportPreview(sheet);
    if (!dialog)
        return 1;
    (void)QTest::qWaitForWindowExposed(dialog);
    save(dialog, "member-import-preview.png");
    // Ticking cbCreateClasses is photographed separately, because it changes the verdict of the
    // row with the missing class.
    dialog->findChild<QCheckBox *>(QStringLiteral("cbCreateClasses"))->setChecked(true);
    save(dialog, "member-import-preview-create-class.png");
    // The dialog is rejected so nothing is imported before the program exits.
    dialog->reject();
    return failures ? 1 : 0;
}
