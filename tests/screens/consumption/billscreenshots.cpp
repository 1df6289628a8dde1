// bill_screenshots: pictures of the consumption page and the bill editor
// with sample data, for docs/screens/. Run under a display (xvfb-run -a)
// with the output folder as the argument. Uses a scratch database.
#include "billscreens.h"
#include "catalogtreeview.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconsumer.h"
#include "tfrpage2.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <string>

using namespace tallyon;

namespace {

// Seeds the shared database with three members, five catalog rows and six bills so the consumption
// page has rows to list. The two bills with an empty wxid also carry a presum of 0, unlike the
// member bills.
void fillSampleData(DataService &service)
{
    // The date is read once, so all six bills get the same day even if the run crosses midnight.
    const std::string today = formatDate(localNow());
    service.execute("INSERT INTO wxVIPcard(wxid,cus_name,nickname,class_name,balances,score) VALUES"
                    "('o_zhang01','张三','阿三','金卡',500,120),('o_li02','李四','小李','银卡',180,40),"
                    "('o_wang03','王五','老王','金卡',260,75)");
    // The six-digit codes begin with 001, the code of the row whose class_flag is '1' and price 0.
    service.execute("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) VALUES"
                    "('001','洗车服务',0,'','1'),('001001','洗车',30,'次','0'),('001002','打蜡',80,'次','0'),"
                    "('002','洗衣',12.5,'件','0'),('003','饮料',5,'瓶','0')");
    // Plain C strings let the sample table below be written as aggregate initializers; amount and
    // presum are turned into text by formatGeneral at insert time.
    struct Bill {
        const char *wxid, *name, *nick, *cls, *descript, *time, *place;
        double amount, presum;
    };
    const Bill bills[] = {
        {"o_zhang01", "张三", "阿三", "金卡", "洗车(1次*30元);", "08:15:02", "一号店", 30, 530},
        {"o_li02", "李四", "小李", "银卡", "洗衣(2件*12.5元);", "09:02:41", "一号店", 25, 205},
        {"", "散客", "", "", "饮料(2瓶*5元);", "09:40:10", "二号店", 10, 0},
        {"o_wang03", "王五", "老王", "金卡", "洗车(1次*30元);打蜡(1次*80元);", "10:21:37", "一号店", 110, 370},
        {"o_zhang01", "张三", "阿三", "金卡", "洗衣(3件*12.5元);", "11:05:09", "二号店", 37.5, 500},
        {"", "路人甲", "", "", "洗车(1次*30元);", "11:48:55", "一号店", 30, 0},
    };
    // None of the sample texts contains a single quote, so they are spliced into the statement as
    // they are. Each ywd_date is today's date, a space and the bill's fixed time.
    for (const Bill &b : bills) {
        service.execute(std::string("INSERT INTO wxconsumer(wxid,cus_name,nickname,class_name,descript,amount,ywd_date,"
                                    "place,presum) VALUES('")
                        + b.wxid + "','" + b.name + "','" + b.nick + "','" + b.cls + "','" + b.descript + "',"
                        + formatGeneral(b.amount) + ",'" + today + " " + b.time + "','" + b.place + "',"
                        + formatGeneral(b.presum) + ")");
    }
}

// Waits 400 ms so queued paints and events settle, then grabs the whole window into out/file.
// Returns false and reports on stderr when the image cannot be written; the caller counts each
// false as one failure.
bool save(QWidget &window, const QDir &out, const char *file)
{
    QTest::qWait(400);
    const QString path = out.filePath(QString::fromLatin1(file));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("saved %s\n", path.toLocal8Bit().constData());
    return true;
}

// Searches parent's descendants by object name and cast to W; yields null when nothing matches,
// and the callers dereference the result without checking.
template <class W = QWidget>
W *child(QObject *parent, const char *name)
{
    return parent->findChild<W *>(QString::fromLatin1(name));
}

} // namespace

// Exit code 2 for a wrong argument count, 1 when any picture could not be saved, 0 otherwise.
int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bill_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // db is declared before context, so context and the services it made from db.factory() are
    // destroyed first.
    test::TestDb db;
    ProgramContext context;
    context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    // The shared service is set before fillSampleData, so the sample rows go into the database the
    // screens read.
    context.setSharedDataService(context.createDataService());
    fillSampleData(context.sharedDataService());
    registerQrScreens(context);
    registerBillScreens(context);

    int failures = 0;
    {
        // The braces destroy the main window before releaseQrScreens is called.
        TfmMain main(context, QString());
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            std::fprintf(stderr, "the main window was not shown\n");
        // Clicking PNGButton2 switches pages; the wait ends when CurrentPage is the consumption
        // page or after 5 s, and its result is ignored, so a slow switch still yields a picture.
        auto *page = qobject_cast<TfrPage2 *>(main.ConsumptionPage());
        QTest::mouseClick(child<ImageButton>(&main, "PNGButton2"), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return main.CurrentPage() == page; }, 5000);

        // btnSearch fills the list with the seeded bills before the first picture.
        QTest::mouseClick(child<ImageButton>(page, "btnSearch"), Qt::LeftButton);
        failures += save(main, out, "bills-page.png") ? 0 : 1;

        // A new bill: member picked, items picked, amount computed.
        QTest::mouseClick(child<ImageButton>(page, "btnAdd"), Qt::LeftButton);
        // The editor opened by btnAdd; the next lines fill it through its own methods and its
        // named children.
        TfrConsumer *editor = page->consumer();
        editor->cbWX(QStringLiteral("o_li02"));
        child<QLineEdit>(editor, "DBEdit5")->setText(QStringLiteral("一号店"));
        QTest::mouseClick(child<ImageButton>(editor, "PNGButton3"), Qt::LeftButton);
        // A short wait before the tree is looked up; if no CatalogTreeView named TreeView exists,
        // the picture is taken without expanding it.
        QTest::qWait(100);
        if (auto *tree = editor->findChild<CatalogTreeView *>(QStringLiteral("TreeView")))
            tree->expandAll();
        child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);洗衣(2件*12.5元);可乐(330ml);"));
        failures += save(main, out, "bills-editor.png") ? 0 : 1;

        // 计算金额 and 保存: the question shows what was summed.
        QTest::mouseClick(child<ImageButton>(editor, "PNGButton2"), Qt::LeftButton);
        QTest::qWait(100);
        // Tips still open are closed so they do not cover the next picture.
        for (TfmShowTip *tip : openTips())
            tip->close();
        QTest::mouseClick(child<ImageButton>(editor, "btnSave"), Qt::LeftButton);
        failures += save(main, out, "bills-save-question.png") ? 0 : 1;

        // The description changed after 计算金额: saving asks to compute again.
        if (auto *confirm = main.CurrentOverlay())
            QMetaObject::invokeMethod(confirm, "btCloseClick");
        QTest::qWait(50);
        // Only the 洗衣 count changes, from 2 to 3 件.
        child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);洗衣(3件*12.5元);可乐(330ml);"));
        QTest::mouseClick(child<ImageButton>(editor, "btnSave"), Qt::LeftButton);
        failures += save(main, out, "bills-stale-question.png") ? 0 : 1;

        // Computed again and saved; then reversed (冲正) from the stored bill.
        if (auto *confirm = main.CurrentOverlay())
            QMetaObject::invokeMethod(confirm, "btCloseClick");
        QTest::qWait(100);
        // The editor's callbacks are called directly with btnSave as their argument instead of
        // through the question overlays.
        editor->cbRecalc(child<QObject>(editor, "btnSave"));
        child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);洗衣(3件*12.5元);"));
        editor->PNGButton2Click();
        editor->cbClick(child<QObject>(editor, "btnSave"));
        QTest::qWait(50);
        // btnReverse is clicked only for the question picture; cbReverse just below carries out
        // the reversal.
        QTest::mouseClick(child<ImageButton>(editor, "btnReverse"), Qt::LeftButton);
        failures += save(main, out, "bills-reverse-question.png") ? 0 : 1;
        editor->cbReverse(child<QObject>(editor, "btnSave"));
        if (auto *confirm = main.CurrentOverlay())
            QMetaObject::invokeMethod(confirm, "btCloseClick");
        // Closing the editor leaves the page visible for the final search.
        QMetaObject::invokeMethod(editor, "btCloseClick");
        QTest::qWait(100);
        for (TfmShowTip *tip : openTips())
            tip->close();
        // A second search, so the list shows the bills after the reversal.
        QTest::mouseClick(child<ImageButton>(page, "btnSearch"), Qt::LeftButton);
        failures += save(main, out, "bills-reversed.png") ? 0 : 1;
    }
    releaseQrScreens(context);
    return failures == 0 ? 0 : 1;
}
