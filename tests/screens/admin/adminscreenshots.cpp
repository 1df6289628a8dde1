// admin_screenshots: pictures of the administration hub and its five
// screens with sample data, for docs/screens/. Run under a display
// (xvfb-run -a), with the output folder as the argument. Uses a scratch
// database and a fixed "now".
#include "adminscreens.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "startup.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfrsysdump.h"
#include "tfrsysman.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace tallyon;

namespace {

// Writes sample data through the shared service's execute so that each admin screen has something
// to show. The UPDATEs fill shop details into dbSysvalue rows that are matched by their ini_desc,
// so they change only rows the scratch database already holds. Three operators are inserted: one
// with authid 1 and one marked invalid 1. Five consumption rows and 26 log lines follow.
void fillSampleData(DataService &s)
{
    s.execute("UPDATE dbSysvalue SET ini_value='悦美发艺' WHERE ini_desc='企业名称'");
    s.execute("UPDATE dbSysvalue SET ini_value='杭州市幸福路 88 号' WHERE ini_desc='公司地址'");
    s.execute("UPDATE dbSysvalue SET ini_value='0571-88886666' WHERE ini_desc='公司电话'");
    s.execute("UPDATE dbSysvalue SET ini_value='悦美会员专享' WHERE ini_desc='分享朋友圈标题'");
    s.execute("INSERT INTO WXuser(wxid, nickname, user_name, authid, invalid, regdate) VALUES"
              "('oX7a1_boss', '老板', '王悦', 1, 0, '2026-03-02 09:15:00'),"
              "('oX7a1_clerk', '前台小李', '李晓', 0, 0, '2026-06-18 14:40:00'),"
              "('oX7a1_left', '旧店员', '赵敏', 0, 1, '2025-11-05 10:05:00')");
    // day takes only the values 1, 3, 5, 7 and 9, so the literal "0" plus one digit always gives a
    // two-digit day in the date text.
    for (int day = 1; day <= 9; day += 2)
        s.execute("INSERT INTO wxconsumer(wxid, cus_name, amount, ywd_date) VALUES('oM1', '陈女士', 68, '2026-12-0"
                  + std::to_string(day) + " 15:20:00')");
    const char *events[] = {"用户扫码验证", "新用户扫码,等待确认", "新用户确认注册", "备份数据库 /media/usb/allDATA_20261201_220000.db",
                            "删除消费记录"};
    // The 26 log rows cycle through the five event texts by i % 5. Only rows where i % 5 == 0,
    // which use the first event text, get eventtype '1'; every other row gets a single blank.
    for (int i = 0; i < 26; ++i) {
        char when[32];
        // Worked example: for i = 25 the day is 1 + 8 = 9, the hour is 9 + 25 % 9 = 16 and the
        // minute is 175 % 60 = 55, giving "…-09 16:55:00". Across the loop, days run 1..9 and
        // hours run 9..17.
        std::snprintf(when, sizeof when, "2026-12-%02d %02d:%02d:00", 1 + i / 3, 9 + i % 9, (i * 7) % 60);
        // The event text and the time are spliced straight into the SQL text. Both come from fixed
        // values above, so no quoting is applied.
        s.execute(std::string("INSERT INTO WXloginlog(eventmsg, wxid, eventtype, logtime) VALUES('") + events[i % 5]
                  + "', 'oX7a1_boss', '" + (i % 5 == 0 ? "1" : " ") + "', '" + when + "')");
    }
}

} // namespace

// Wrong argument count exits 2. If the hub does not open, the program exits 1. Otherwise it exits
// 1 when any picture failed to save and 0 when all were written.
int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: admin_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test::TestDb db;
    ProgramContext context;
    auto factory = std::make_unique<DataServiceFactory>(db.factory());
    // Every service made by this factory reads this fixed moment instead of the system clock, so
    // the dated sample rows and the screens come out the same on each run.
    factory->setClock([] { return JetDateTime{2026, 12, 12, 10, 30, 0}; });
    context.setServiceFactory(std::move(factory));
    // The order matters. The shared service must exist before the sample data is written through
    // it. Shop settings are loaded only after the UPDATEs, so the screens show the sample shop
    // details. All screens are registered before TfmMain is built.
    context.setSharedDataService(context.createDataService());
    fillSampleData(context.sharedDataService());
    LoadShopSettings(context.sharedDataService(), context.shopSettings());
    registerQrScreens(context);
    registerAdminScreens(context);

    int failures = 0;
    {
        TfmMain main(context, QString());
        main.show();
        // A window that never gets exposed is only reported; the run still goes on.
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        // The hub is reached as a user would reach it: by clicking btOption on the home page and
        // then finding the TfrSysMan that the click created under it.
        auto *option = main.HomePage()->findChild<ImageButton *>(QStringLiteral("btOption"));
        QTest::mouseClick(option, Qt::LeftButton);
        auto *hub = main.HomePage()->findChild<TfrSysMan *>();
        if (!hub) {
            std::fprintf(stderr, "the hub did not open\n");
            return 1;
        }
        auto press = [hub](const char *name) {
            QTest::mouseClick(hub->findChild<QAbstractButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        };
        struct Shot {
            std::function<void()> open;
            const char *file;
        };
        // The shots run in order, and each open step starts from the state the previous one left
        // behind. The first step does nothing, so it captures the hub just as it opened. The purge
        // question is opened over the purge screen, and the later steps cancel an open question
        // before moving on.
        const Shot shots[] = {
            {[] {}, "admin-hub.png"},
            {[&] { press("btnInfo"); }, "admin-settings.png"},
            {[&] { press("PNGButton1"); }, "admin-operators.png"},
            {[&] {
                 press("btnData");
                 auto *box = hub->findChild<QCheckBox *>(QStringLiteral("CheckBox3"));
                 // The box is clicked at x 8, mid-height, rather than at the widget's centre.
                 QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
             },
             "admin-purge.png"},
            {[&] {
                 // This PNGButton1 is looked up inside frSysData because the hub also has another
                 // PNGButton1, the one press("PNGButton1") used to open the operators screen.
                 auto *button = hub->findChild<QWidget *>(QStringLiteral("frSysData"))
                                    ->findChild<QAbstractButton *>(QStringLiteral("PNGButton1"));
                 QTest::mouseClick(button, Qt::LeftButton);
             },
             "admin-purge-question.png"},
            {[&] {
                 // "取消" on the question.
                 if (QWidget *question = main.CurrentOverlay())
                     QTest::mouseClick(question->findChild<QAbstractButton *>(QStringLiteral("PNGButton1")),
                                       Qt::LeftButton);
                 // After the question is dismissed, the hub's PNGButton2 opens the backup screen.
                 press("PNGButton2");
             },
             "admin-backup.png"},
            {[&] {
                 // An older installation's Access file read in: the question
                 // before the restore.
                 const std::string mdb = db.dir() + "/old/allDATA.mdb";
                 // An external python3 script writes an Access file with 40 members and 2000 bills
                 // into db.dir()/old. If the script fails, this is only reported, and importChosen
                 // still runs on the path.
                 const std::string write = "mkdir -p '" + db.dir() + "/old' && python3 '" TALLYON_JETWRITER
                                           "' members '" + mdb + "' --members 40 --bills 2000";
                 if (std::system(write.c_str()) != 0)
                     std::fprintf(stderr, "the Access file was not written\n");
                 // importChosen is called directly with the file's path, so the restore question
                 // appears without going through a file picker.
                 hub->findChild<TfrSysDump *>()->importChosen(QString::fromStdString(mdb));
             },
             "admin-import-question.png"},
            {[&] {
                 // "取消" on the question.
                 if (QWidget *question = main.CurrentOverlay())
                     QTest::mouseClick(question->findChild<QAbstractButton *>(QStringLiteral("PNGButton1")),
                                       Qt::LeftButton);
                 // With the import question cancelled, btnLog opens the log screen for the last
                 // picture.
                 press("btnLog");
             },
             "admin-log.png"},
        };
        for (const Shot &shot : shots) {
            shot.open();
            // The 300 ms wait lets the newly opened screen paint before the main window is
            // grabbed.
            QTest::qWait(300);
            const QString path = out.filePath(QString::fromLatin1(shot.file));
            // Only the main window is grabbed. A failed save counts as a failure, but the
            // remaining shots still run.
            if (main.grab().save(path)) {
                std::printf("saved %s\n", path.toLocal8Bit().constData());
            } else {
                std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
                ++failures;
            }
        }
    }
    // This runs after the block above has closed, so TfmMain is already destroyed when the QR
    // screens are released.
    releaseQrScreens(context);
    return failures == 0 ? 0 : 1;
}
