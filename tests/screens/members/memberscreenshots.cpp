// member_screenshots: pictures of the member screens with sample members,
// for docs/screens/. Run under a display (xvfb-run -a), with the output
// folder as the argument. Uses a scratch database, so nothing of a real
// installation is shown or touched.
#include "clientdataset.h"
#include "datagrid.h"
#include "gridcolumnchooser.h"
#include "memberscreens.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "shellevents.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfrfindvip.h"
#include "tfrpage3.h"
#include "tfrrecharge.h"
#include "tfrvipedit.h"
#include "tfrviputils.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace tallyon;

namespace {

// Adds the sample cards and recharges that every picture shows. The cards include edge cases the
// screens have to draw: a NULL class and regdate (孙八, 陈大明), an invalid=1 card (周九), empty
// nicknames and a negative balance (刘欠欠, -126.5).
void addSampleMembers(DataService &db)
{
    db.execute("INSERT INTO wxVIPcard(wxid,cus_name,nickname,cus_tel,cus_addr,cus_short,class_name,balances,score,regdate,invalid) VALUES"
               "('o_zhang3','张三','三哥','13800138001','北京市朝阳区建国路88号','zs','金卡会员',1280.5,3560,'2026-11-02 10:15:00',0),"
               "('o_li4','李四','小李','13900139002','上海市徐汇区漕溪北路12号','ls','银卡会员',560,1200,'2026-10-21 16:40:00',0),"
               "('o_wang5','王五','Wang','13700137003','广州市天河区体育西路3号','ww','普通会员',88.8,300,'2026-09-30 09:05:00',0),"
               "('o_zhao6','赵六','六六','13600136004','深圳市南山区科技园','zl','钻石会员',5200,12800,'2026-12-01 11:00:00',0),"
               "('o_qian7','钱七','','13500135005','杭州市西湖区文三路','qq','金卡会员',950,2100,'2026-08-15 14:20:00',0),"
               "('o_sun8','孙八','阿八','13400134006','南京市鼓楼区中山路','sb',NULL,120.5,80,NULL,0),"
               "('o_zhou9','周九','','13300133007','成都市武侯区人民南路','zj','银卡会员',300,640,'2026-07-07 08:30:00',1),"
               "('o_wu10','吴十','十一','13200132008','武汉市江汉区解放大道','ws','普通会员',45,90,'2026-06-18 18:45:00',0),"
               "('o_zheng','郑小红','红红','13100131009','西安市雁塔区小寨路','zxh','金卡会员',2100,4300,'2026-11-20 13:10:00',0),"
               "('o_chen','陈大明','大明','13000130010','重庆市渝中区解放碑','cdm',NULL,60,120,NULL,0),"
               "('o_lin','林小芳','芳芳','18900189011','厦门市思明区中山路','lxf','银卡会员',430,860,'2026-10-05 10:00:00',0),"
               "('o_he','何志强','强子','18800188012','长沙市岳麓区麓山南路','hzq','普通会员',15,30,'2026-05-12 15:00:00',0),"
               "('o_liu','刘欠欠','','18700187013','苏州市姑苏区观前街','lqq','普通会员',-126.5,0,'2026-04-02 12:00:00',0)");
    // Three recharges, all for o_zhang3, so the history picture has rows. The balances run 500,
    // 780.5, 1280.5. The last one equals that card's balance, and its time equals that card's
    // regdate.
    db.execute("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date) VALUES"
               "('o_zhang3','张三',500,500,'2026-06-01 10:00:00'),"
               "('o_zhang3','张三',300,780.5,'2026-08-12 09:30:00'),"
               "('o_zhang3','张三',500,1280.5,'2026-11-02 10:15:00')");
}

} // namespace

// Exit code 2 means bad usage, 1 means a missing page or at least one picture not written, and 0
// means all were saved.
int main(int argc, char *argv[])
{
    // The application object is built before anything else, because the widgets and QTest waits
    // below need it.
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: member_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    // The folder comes from the command line in the local 8-bit encoding, so it is decoded with
    // fromLocal8Bit.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The scratch database is declared before context, so as a local it is destroyed after
    // context, which is built on its factory.
    test::TestDb db;
    ProgramContext context;
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    // The shared service is made by the factory set on the line above, so that factory must be set
    // first.
    context.setSharedDataService(context.createDataService());
    // Sample rows go in before the screens are registered and the main window is built, so the
    // first query already sees them.
    addSampleMembers(context.sharedDataService());
    registerQrScreens(context);
    registerMemberScreens(context);
    // A fixed merchant id makes the pictures the same on every run.
    context.setMerchantIdSource([] { return QStringLiteral("3A7F01C2"); });

    int failures = 0;
    // Waits 250 ms so pending paints land, then renders the widget itself with grab(). That leaves
    // out window frames and any other top-level window. A failed save is counted but does not stop
    // the run.
    auto save = [&](QWidget *w, const char *file) {
        QTest::qWait(250);
        const QString path = out.filePath(QString::fromLatin1(file));
        if (w->grab().save(path)) {
            std::printf("saved %s\n", path.toLocal8Bit().constData());
        } else {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failures;
        }
    };
    {
        // The window lives in this block, so it is destroyed before releaseQrScreens runs.
        TfmMain main(context, QString());
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        // Without the member page no later picture can be taken, so this is the one case that ends
        // the run early.
        auto *page = qobject_cast<TfrPage3 *>(main.MemberPage());
        if (!page) {
            std::fprintf(stderr, "no member page\n");
            return 1;
        }
        // Clicking the page button is asynchronous, so the code waits up to 5 s for the member
        // page to become current and only warns if it does not.
        main.findChild<QAbstractButton *>(QStringLiteral("PNGButton3"))->click();
        if (!QTest::qWaitFor([&] { return main.CurrentPage() == page; }, 5000))
            std::fprintf(stderr, "the member page did not come to the front\n");

        page->EditBoxButtonClick();
        page->grid()->setFocus();
        save(&main, "member-page.png");

        // 栅格设置: 简称 unticked and 余额 moved up, as a shop would, then
        // cancelled. The chooser is a window of its own: the screen is taken.
        page->btOptionClick();
        // The chooser is a separate window. It is centred on the main window by moving it so its
        // centre lands on the main frame's centre.
        if (auto *chooser = page->findChild<GridColumnChooser *>()) {
            chooser->move(main.frameGeometry().center() - chooser->rect().center());
            auto *list = chooser->findChild<QTableWidget *>(QStringLiteral("lvColumns"));
            // Row 2 is unticked. Both moveUp calls act on the current cell, which is set to row 5
            // first.
            list->item(2, 0)->setCheckState(Qt::Unchecked);
            list->setCurrentCell(5, 1);
            chooser->moveUp();
            chooser->moveUp();
            (void)QTest::qWaitForWindowExposed(chooser);
            QTest::qWait(250);
            // The screen is grabbed over the main window's frame, not with grab(). That way the
            // chooser window on top and the window frame are in the picture.
            const QRect area = main.frameGeometry();
            const QString path = out.filePath(QStringLiteral("grid-column-chooser.png"));
            if (main.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path)) {
                std::printf("saved %s\n", path.toLocal8Bit().constData());
            } else {
                std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
                ++failures;
            }
            // Rejecting the chooser drops the changes, so the later pictures show the grid as it
            // was.
            chooser->reject();
        } else {
            std::fprintf(stderr, "栅格设置 opened no chooser\n");
            ++failures;
        }

        // The data set is moved to its first record before openMember(0), so the editor opens on
        // the first member.
        page->dataSet().first();
        page->openMember(0);
        save(&main, "member-edit.png");

        TfrVipEdit *editor = page->vipEdit();
        // The find button is pressed once for the class picture. It is pressed again, with a short
        // wait, before the history is opened.
        editor->btnFindClick();
        save(&main, "member-classes.png");
        editor->btnFindClick();
        QTest::qWait(50);

        editor->btnHissoryClick();
        save(&main, "member-history.png");
        // The event is posted, not sent, so the 50 ms wait is what lets the event loop deliver it.
        QCoreApplication::postEvent(editor, new KillFrameEvent(nullptr));
        QTest::qWait(50);

        // The amount is typed only if the current overlay really is a recharge form. The picture
        // is saved either way.
        editor->PNGButton2Click();
        if (auto *recharge = qobject_cast<TfrRecharge *>(main.CurrentOverlay()))
            recharge->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("200"));
        save(&main, "member-recharge.png");
        // 立即充值 asks first, with the balance after the recharge.
        if (auto *recharge = qobject_cast<TfrRecharge *>(main.CurrentOverlay()))
            recharge->btnSaveClick();
        save(&main, "member-recharge-question.png");
        // The kill event for the current overlay goes to the main window. Then the editor is
        // closed and the loop gets 50 ms to settle.
        QCoreApplication::postEvent(&main, new KillFrameEvent(main.CurrentOverlay()));
        editor->btCloseClick();
        QTest::qWait(50);

        page->btnMenuClick();
        save(&main, "member-stats-classes.png");
        // Check2 switches the statistics to balance bars, as the statistics test checks.
        if (TfrVipUtils *utils = page->vipUtils())
            utils->Check1MouseUp(utils->findChild<QCheckBox *>(QStringLiteral("Check2")));
        save(&main, "member-stats-balances.png");
    }
    {
        // The picker is made on a plain 420×480 panel it is parented to, so it is destroyed with
        // the panel at the end of the block.
        QWidget panel;
        panel.resize(420, 480);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            std::fprintf(stderr, "the picker's panel was not shown\n");
        auto *picker = new TfrFindVip(context, &panel, {}, &panel);
        // An empty search text fills the picker's list before the picture.
        picker->edSearchButtonClick();
        save(&panel, "member-picker.png");
    }
    // QR screens are released only after both windows are gone.
    releaseQrScreens(context);
    return failures == 0 ? 0 : 1;
}
