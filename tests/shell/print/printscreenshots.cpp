// print_screenshots: pictures of the print screen over the main window with
// each shipped template and sample data, the zoom menu open, and the page
// setup dialog, for docs/screens/. Run under a display (xvfb-run -a) with
// the output folder as the argument. Uses a scratch program folder and
// database, so nothing of a real installation is shown or touched.
#include "clientdataset.h"
#include "datasethelpers.h"
#include "pagewelllibrary.h"
#include "picturesaving.h"
#include "printscreen.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfrprintitem.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tallyon;

namespace {

// Builds PNG pictures of the print screen over the real main window. A scratch program folder gets
// copies of four shipped templates, and a test database is filled with sample members and bills.
// Each template is then opened through openPrintScreen and the window is grabbed. The zoom menu
// and the modal page setup dialog are captured next, with polling timers, and last a receipt
// template with oversized margins is written to disk to show the restore offer. Every picture goes
// through test::savePicture with g_failures, and main exits with 1 unless g_failures is still 0.
int g_failures = 0;

// Hands the shared failure counter along with every picture, so callers only name the file.
void save(const QPixmap &picture, const QDir &out, const char *file)
{
    test::savePicture(picture, out, file, g_failures);
}

// Numeric columns (balances, score, amount) are spliced into the SQL unquoted and text columns
// inside quotes.
void fillSampleData(DataService &s)
{
    const char *members[][5] = {
        {"张三", "13800001111", "金卡", "1280.50", "356.5"}, {"李四", "13900002222", "银卡", "420", "88"},
        {"王五", "13700003333", "普通", "35.8", "12.25"},     {"赵六", "13600004444", "金卡", "2650", "712"},
        {"孙七", "13500005555", "普通", "0", "0"},         {"周八", "13400006666", "银卡", "198.2", "40"},
        {"吴九", "13300007777", "普通", "76", "15"},       {"郑十", "13200008888", "金卡", "980", "260"},
    };
    // day sets both wxid and regdate: the month is 1 + day % 9 and the day of month is "1"
    // followed by day % 10, so day 1 gives wx1, month 02 and day 11, and day 8 gives wx8, month 09
    // and day 18.
    int day = 1;
    for (const auto &m : members) {
        s.execute(std::string("INSERT INTO wxVIPcard (wxid, cus_name, cus_tel, class_name, balances, score, regdate) VALUES ('wx")
                  + std::to_string(day) + "', '" + m[0] + "', '" + m[1] + "', '" + m[2] + "', " + m[3] + ", " + m[4]
                  + ", '2026-0" + std::to_string(1 + day % 9) + "-1" + std::to_string(day % 10) + " 09:00:00')");
        ++day;
    }
    const char *bills[][4] = {
        {"张三", "洗车", "洗车一次", "35"},       {"李四", "保养", "小保养（机油、机滤）", "268"},
        {"王五", "洗车", "精洗", "58"},           {"赵六", "美容", "打蜡、内饰清洁", "180"},
        {"张三", "洗车", "洗车一次", "35"},       {"周八", "轮胎", "补胎", "30"},
        {"吴九", "洗车", "洗车一次", "35"},       {"郑十", "保养", "大保养", "688"},
        {"李四", "洗车", "洗车一次", "35"},       {"赵六", "美容", "镀晶", "880"},
        {"孙七", "洗车", "精洗", "58"},           {"张三", "轮胎", "四轮定位", "120"},
    };
    // hour runs from 8 to 19 over the twelve bills: the day of month is "0" followed by 1 + hour %
    // 9 (8 gives 09, 9 gives 01), and hours below 10 get a leading zero (8 becomes 08:30).
    int hour = 8;
    for (const auto &b : bills) {
        s.execute(std::string("INSERT INTO wxconsumer (wxid, cus_name, class_name, descript, amount, ywd_date, presum) "
                              "VALUES ('wx1', '")
                  + b[0] + "', '" + b[1] + "', '" + b[2] + "', " + b[3] + ", '2026-12-0" + std::to_string(1 + hour % 9)
                  + " " + (hour < 10 ? "0" : "") + std::to_string(hour) + ":30:00', 1500)");
        ++hour;
    }
    // Its day 12 sorts after every other bill's day 01 to 09, so it ends up as the receipt's
    // record after bills.last(); its descript holds a line break.
    s.execute("INSERT INTO wxconsumer (wxid, cus_name, class_name, descript, amount, ywd_date, presum) VALUES "
              "('wx1', '张三', '洗车', '洗车一次\n打蜡一次（赠送）', 35, '2026-12-12 10:30:00', 1280.5)");
}

} // namespace

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    // A usage error exits with 2, apart from the 1 that means a picture failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The temporary folder and everything copied into it are removed when programDir goes out of
    // scope at the end of main.
    QTemporaryDir programDir;
    QDir(programDir.path()).mkpath(QStringLiteral("template"));
    for (const char *name : {"小票.frf", "消费明细表.frf", "会员汇总表.frf", "default.frf"}) {
        const QString target = QDir(programDir.path()).filePath(QStringLiteral("template/") + QString::fromUtf8(name));
        QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + QString::fromUtf8(name), target);
        // Owner write permission is set so the later rewrite of 小票.frf can open the file for
        // writing.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    test::TestDb db;
    ProgramContext context;
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    // The shared data service comes from the test database's factory; fillSampleData and every
    // query below go through it.
    context.setSharedDataService(context.createDataService());
    context.shopSettings().CompanyName = "顺达汽车美容店";
    context.shopSettings().CompanyAddress = "杭州市西湖区文三路 88 号";
    context.shopSettings().CompanyPhone = "0571-8765 4321";
    fillSampleData(context.sharedDataService());
    // Every openPrintScreen call is given this library path.
    const QString driverPath = QStringLiteral(TALLYON_PROGRAM_DIR "/libpagewell.so");

    {
        // The window lives in this block so it is destroyed before the temporary folder.
        TfmMain main(context, programDir.path());
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        DataService &service = context.sharedDataService();
        ClientDataSet bills, members;
        // Ordering by ywd_date puts the bill with the line break last, for the receipt.
        bills.loadPacket(service.query("SELECT * FROM wxconsumer ORDER BY ywd_date"));
        members.loadPacket(service.query("SELECT * FROM wxVIPcard ORDER BY row_id"));
        bills.last();
        // The receipt template gets a single-record copy of the current (last) bill.
        std::unique_ptr<ClientDataSet> receipt = CopyCurrentRecord(bills);
        // Each bill field becomes a variable named M_ plus the field name, with FieldAsExpression
        // giving its value text; a field named amount gives M_amount.
        QList<QPair<QString, QString>> receiptVars;
        for (int i = 0; i < bills.fieldCount(); ++i)
            receiptVars.append({QStringLiteral("M_") + QString::fromStdString(bills.field(i).name),
                                QString::fromStdString(FieldAsExpression(bills, i))});
        // Each shot gets its own requester object.
        QObject billScreen, listScreen, memberScreen, otherScreen;

        struct Shot {
            const char *templateName;
            const ClientDataSet *data;
            QList<QPair<QString, QString>> vars;
            QObject *requester;
            const char *file;
        };
        const Shot shots[] = {
            {"小票.frf", receipt.get(), receiptVars, &billScreen, "print-receipt.png"},
            {"消费明细表.frf", &bills, {}, &listScreen, "print-bill-list.png"},
            {"会员汇总表.frf", &members, {}, &memberScreen, "print-member-list.png"},
            {"default.frf", &members, {}, &otherScreen, "print-default.png"},
        };
        // After the loop this holds the last screen opened, the default.frf one, which the zoom
        // and page setup steps use.
        TfrPrintItem *screen = nullptr;
        for (const Shot &shot : shots) {
            PrintRequest r;
            r.templateName = QString::fromUtf8(shot.templateName);
            r.data = shot.data;
            r.variables = shot.vars;
            r.requester = shot.requester;
            screen = openPrintScreen(main.context(), r, driverPath);
            // The 300 ms wait lets the screen paint before main.grab().
            QTest::qWait(300);
            save(main.grab(), out, shot.file);
        }

        // The zoom menu is a window of its own: the screen is grabbed.
        if (screen) {
            screen->btScaleClick();
            QTest::qWait(300);
            // main.grab() would miss the separate popup window, so the screen area under the main
            // frame is grabbed instead.
            const QRect area = main.frameGeometry();
            save(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), out,
                 "print-zoom-menu.png");
            // The popup is closed so it does not take the input meant for the page setup dialog.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();

            // Page setup is modal: grabbed once it is up, then cancelled.
            QTimer poll;
            // btnConfigClick does not return while the dialog is up, so this timer is connected
            // and started before the call and checks every 50 ms for the modal widget.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                // Stopping first keeps the waits below from running this handler again.
                poll.stop();
                QTest::qWait(300);
                save(dialog->grab(), out, "print-page-setup.png");
                if (QWidget *tabs = dialog->findChild<QWidget *>(QStringLiteral("PageControl1"))) {
                    // Tab index 2 is the page the margins picture is taken from.
                    QMetaObject::invokeMethod(tabs, "setCurrentIndex", Q_ARG(int, 2));
                    QTest::qWait(100);
                    save(dialog->grab(), out, "print-page-setup-margins.png");
                }
                // A margin that is not a number is refused on its own.
                if (auto *e3 = dialog->findChild<QLineEdit *>(QStringLiteral("E3"))) {
                    e3->setText(QStringLiteral("abc"));
                    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("Button1")), Qt::LeftButton);
                    QTest::qWait(100);
                    save(dialog->grab(), out, "print-page-setup-refused.png");
                }
                // Closing the dialog lets btnConfigClick return.
                dialog->close();
            });
            poll.start(50);
            screen->btnConfigClick();
        }

        // The receipt's page setup: margins wider than the 80 mm roll are
        // refused, naming the fields, and nothing is written.
        PrintRequest receiptRequest;
        receiptRequest.templateName = QStringLiteral("小票.frf");
        receiptRequest.data = receipt.get();
        receiptRequest.variables = receiptVars;
        receiptRequest.requester = &billScreen;
        TfrPrintItem *receiptScreen = openPrintScreen(main.context(), receiptRequest, driverPath);
        QTest::qWait(300);
        if (receiptScreen) {
            QTimer poll;
            // 60 in E3 plus 30 in E5 makes 90 mm, more than the 80 mm roll named above.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                poll.stop();
                if (QWidget *tabs = dialog->findChild<QWidget *>(QStringLiteral("PageControl1")))
                    QMetaObject::invokeMethod(tabs, "setCurrentIndex", Q_ARG(int, 2));
                dialog->findChild<QLineEdit *>(QStringLiteral("E3"))->setText(QStringLiteral("60"));
                dialog->findChild<QLineEdit *>(QStringLiteral("E5"))->setText(QStringLiteral("30"));
                QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("Button1")), Qt::LeftButton);
                QTest::qWait(200);
                save(dialog->grab(), out, "print-page-setup-receipt-refused.png");
                dialog->close();
            });
            poll.start(50);
            receiptScreen->btnConfigClick();
        }

        // A receipt broken before page setup was checked: the print screen
        // names the file and the reason and offers the shipped copy.
        QDir(programDir.path()).mkpath(QStringLiteral("shipped-template"));
        // This copy in shipped-template is the one the restore offer brings back.
        QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"),
                    QDir(programDir.path()).filePath(QStringLiteral("shipped-template/小票.frf")));
        QFile receiptFile(QDir(programDir.path()).filePath(QStringLiteral("template/小票.frf")));
        if (receiptFile.open(QIODevice::ReadOnly)) {
            QByteArray broken = receiptFile.readAll();
            receiptFile.close();
            // The left and right margins go from 4 to 60 and 30, the same 90 mm as the dialog
            // case; if the file cannot be opened or lacks these attributes, it stays as it was.
            broken.replace("margin-left=\"4\"", "margin-left=\"60\"").replace("margin-right=\"4\"", "margin-right=\"30\"");
            if (receiptFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                receiptFile.write(broken);
                receiptFile.close();
            }
        }
        receiptScreen = openPrintScreen(main.context(), receiptRequest, driverPath);
        // The 2800 ms wait is for the tip to disappear before the picture is taken.
        QTest::qWait(2800); // the tip "模板无法正常加载!" has gone
        save(main.grab(), out, "print-restore-offer.png");
        if (receiptScreen) {
            // Restoring from the shipped copy is pictured next to the offer.
            receiptScreen->btnRestoreClick();
            QTest::qWait(300);
            save(main.grab(), out, "print-restored.png");
        }
    }
    return g_failures == 0 ? 0 : 1;
}
