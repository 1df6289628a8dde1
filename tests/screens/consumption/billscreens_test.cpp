// The consumption page and the bill editor driven as the operator does, in
// the real main window on a database made from the shipped schema, with
// the clock fixed: searching, printing, and entering bills through the
// member picker, the scan, the item picker and the save question.
#include "billrules.h"
#include "billscreens.h"
#include "consumptionrules.h"
#include "catalogtreemodel.h"
#include "catalogtreeview.h"
#include "datagrid.h"
#include "gridcolumnchooser.h"
#include "dataerrortext.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "mainwindowfixture.h"
#include "programcontext.h"
#include "pgfixture.h"
#include "qrscreens.h"
#include "shellevents.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "savequestion.h"
#include "tfrconsumer.h"
#include "tfrconutils.h"
#include "tfrfindnotes.h"
#include "tfrfindvip.h"
#include "tfrgetwxid.h"
#include "tfrpage2.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tallyon::test {
namespace {

/// What a print call asked for, copied while the data still live.
struct PrintedRequest {
    // A value of -1 records that the request carried no dataset.
    QString templateName;
    QList<QPair<QString, QString>> variables;
    int rows = -1;
    std::string firstName;
};

// The clock is fixed at 2026-12-12 10:00, which makes bill dates and the "today" and "this month"
// searches predictable.
class BillScreensTest : public StillClockWindowFixture {
protected:
    BillScreensTest() : StillClockWindowFixture({2026, 12, 12, 10, 0, 0}) {}

    void SetUp() override
    {
        StillClockWindowFixture::SetUp();
        // When the base set-up failed fatally, the consumption page is not looked up.
        if (HasFatalFailure())
            return;
        page = qobject_cast<TfrPage2 *>(main->ConsumptionPage());
        ASSERT_TRUE(page);
    }

    // Both QR and bill screens are registered, while releaseScreens undoes only the QR
    // registration.
    void registerScreens(ProgramContext &c) override
    {
        registerQrScreens(c);
        registerBillScreens(c);
    }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }
    // The bill table is emptied before the window opens, so counts in each test start from zero.
    void beforeMainWindow() override { service->execute("DELETE FROM wxconsumer"); }

    static void click(QObject *parent, const char *name)
    {
        auto *b = child<QAbstractButton>(parent, name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        // settle lets the events that follow the click run before the test goes on.
        settle();
    }

    long long addCard(const std::string &name, const std::string &wxid, double balance, double score = 0,
                      const std::string &className = "金卡")
    {
        // An empty wxid is stored as NULL, which is how cards without a wxid are made.
        service->execute("INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances,score) VALUES(?,?,?,?,?)",
                         {wxid.empty() ? Value{} : Value{wxid}, Value{name}, Value{className}, Value{balance},
                          Value{score}});
        // Returns the new card's key as the highest row_id.
        return valueToInt(service->query("SELECT max(row_id) FROM wxVIPcard").rows.at(0).at(0));
    }
    void addItem(const std::string &code, const std::string &name, double price, const std::string &unit)
    {
        service->execute("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) VALUES('" + code + "','" + name
                         + "'," + formatGeneral(price) + ",'" + unit + "','0')");
    }
    std::string scalar(const std::string &sql)
    {
        const DataPacket p = service->query(sql);
        // Returns an empty string when the query gives no row.
        return p.rows.empty() ? std::string() : valueToText(p.rows.front().front());
    }
    // std::stod throws on the empty string that scalar returns for no row.
    double number(const std::string &sql) { return std::stod(scalar(sql)); }

    TfrConsumer *newBill()
    {
        // 增加 on the page starts a new bill, and the page holds the editor for it.
        click(page, "btnAdd");
        return page->consumer();
    }
    /// The member picker of the editor: searches text and picks with Enter.
    void pickMember(TfrConsumer *editor, const QString &text)
    {
        // btnFind opens the picker. Return in the search box runs the search, and Return on the
        // grid picks the current row, which is the first match.
        click(editor, "btnFind");
        TfrFindVip *picker = editor->memberPicker();
        ASSERT_TRUE(picker);
        auto *box = child<QLineEdit>(picker, "edSearch");
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        auto *grid = child<DataGrid>(picker, "DBGrid1");
        ASSERT_TRUE(grid->isVisible());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        settle();
    }
    /// The item picker of the editor: double-clicks the entries shown as texts.
    void pickItems(TfrConsumer *editor, const QStringList &texts)
    {
        // The same button opens and closes the item picker.
        click(editor, "PNGButton3");
        TfrFindNotes *picker = editor->itemPicker();
        ASSERT_TRUE(picker);
        auto *tree = picker->findChild<CatalogTreeView *>(QStringLiteral("TreeView"));
        // Expanding the tree makes entries in closed branches matchable and clickable. Entries are
        // found by their shown text, such as "洗车 - 次30".
        tree->expandAll();
        QApplication::processEvents();
        auto *model = tree->model();
        for (const QString &text : texts) {
            const QModelIndexList found =
                model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(found.isEmpty()) << text.toStdString();
            // Scrolling first puts the entry's rectangle inside the viewport, so the double-click
            // lands on it.
            tree->scrollTo(found.first());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found.first()).center());
            QApplication::processEvents();
        }
    }
    /// Clicks button of parent, then "确定" of the question it asks; returns
    /// the question (empty when none was asked).
    QString saveAndConfirmWith(QObject *parent, const char *button)
    {
        click(parent, button);
        // The question is the main window's current overlay. An empty return means no question was
        // shown and nothing was confirmed.
        auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        if (!confirm || !confirm->isVisible())
            return QString();
        const QString question = child<QLabel>(confirm, "Label1")->text();
        // PNGButton2 is the confirm button of the question; PNGButton1 cancels it.
        click(confirm, "PNGButton2");
        return question;
    }
    /// 保存, then "确定" of the question; returns the question asked.
    QString saveAndConfirm(TfrConsumer *editor)
    {
        // This does the same as saveAndConfirmWith with btnSave.
        click(editor, "btnSave");
        auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        if (!confirm || !confirm->isVisible())
            return QString();
        const QString question = child<QLabel>(confirm, "Label1")->text();
        click(confirm, "PNGButton2");
        return question;
    }
    QString field(TfrConsumer *editor, const char *name) const
    {
        // The same name is tried as a line edit, then as a memo, then as a label, so one helper
        // reads each kind of field.
        if (auto *e = child<QLineEdit>(editor, name))
            return e->text();
        if (auto *m = child<QPlainTextEdit>(editor, name))
            return m->toPlainText();
        return child<QLabel>(editor, name)->text();
    }

    TfrPage2 *page = nullptr;
};

/// The bill editor on the file and on the shop's PostgreSQL server.
class BillScreensOnBothTargets : public BillScreensTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The server is made before the base SetUp runs, so targetFactory already returns the
        // server's factory during that set-up.
        if (GetParam())
            server = std::make_unique<PgTestDb>();
        BillScreensTest::SetUp();
    }
    DataServiceFactory targetFactory() const override
    {
        return server ? server->factory() : BillScreensTest::targetFactory();
    }
    std::unique_ptr<PgTestDb> server;
};

// The parameter names put Sqlite or Postgres into each test's name.
INSTANTIATE_TEST_SUITE_P(Targets, BillScreensOnBothTargets, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Postgres" : "Sqlite"; });

// --- the bill editor -------------------------------------------------------------

TEST_P(BillScreensOnBothTargets, AMemberBillWithTwoItemsIsComputedSavedAndCharged)
{
    // The card starts with a balance of 100 and 5 points. After the 55 bill it holds 45, and 5 +
    // 55 = 60 points.
    const long long card = addCard("张三", "wx-zhang", 100, 5);
    // The second card's name begins like the first one's, and its balance has to stay at 50.
    addCard("张三丰", "wx-feng", 50); // alike in name, never touched
    addItem("001", "洗车", 30, "次");
    addItem("002", "洗衣", 12.5, "件");

    TfrConsumer *editor = newBill();
    ASSERT_TRUE(editor);
    // 增加 is off on a new bill, and the amount starts at 0.
    EXPECT_FALSE(child<QWidget>(editor, "btnApp")->isEnabled());
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("0"));

    pickMember(editor, QStringLiteral("wx-zhang"));
    EXPECT_EQ(editor->cardRowId(), std::optional<long long>(card));
    EXPECT_EQ(field(editor, "DBEdit1"), QStringLiteral("wx-zhang"));
    EXPECT_EQ(field(editor, "DBEdit2"), QStringLiteral("张三"));
    EXPECT_EQ(field(editor, "DBText1"), QStringLiteral("金卡"));
    EXPECT_EQ(field(editor, "DBText2"), QStringLiteral("100"));
    // This label shows once a member has been chosen.
    EXPECT_TRUE(child<QWidget>(editor, "Label5")->isVisible());
    EXPECT_FALSE(editor->memberPicker()->isVisible()); // hidden, kept with its search

    // Picked entries are matched by the text the tree shows: the name, the unit and the price.
    pickItems(editor, {QStringLiteral("洗车 - 次30"), QStringLiteral("洗衣 - 件12.5")});
    EXPECT_EQ(field(editor, "DBMemo1"), QStringLiteral("洗车(1次*30元);洗衣(1件*12.5元);"));
    EXPECT_TRUE(editor->itemPicker()); // stays open for further picks

    // The operator makes it two shirts, then computes.
    auto *memo = child<QPlainTextEdit>(editor, "DBMemo1");
    memo->setPlainText(QStringLiteral("洗车(1次*30元);洗衣(2件*12.5元);"));
    click(editor, "PNGButton2");
    EXPECT_FALSE(editor->itemPicker()); // computing closes the picker
    // Computing replaced the amount with the sum of the edited description: 30 + 2*12.5 = 55.
    EXPECT_EQ(editor->amountTerms(), QStringLiteral("(1*30)+(2*12.5)"));
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("55"));

    const QString question = saveAndConfirm(editor);
    EXPECT_EQ(question, QStringLiteral("保存消费单?\n(1*30)+(2*12.5) = 55"));

    // One bill row, the card charged once, presum the balance before.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "1");
    EXPECT_EQ(scalar("SELECT amount FROM wxconsumer"), "55");
    EXPECT_EQ(scalar("SELECT presum FROM wxconsumer"), "100");
    EXPECT_EQ(scalar("SELECT wxid FROM wxconsumer"), "wx-zhang");
    EXPECT_EQ(scalar("SELECT ywd_date FROM wxconsumer"), "2026-12-12 10:00:00");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 45);
    EXPECT_EQ(number("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 60);
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE wxid='wx-feng'"), 50);
    EXPECT_TRUE(tips().contains(QStringLiteral("已保存! ")));

    // The bill is read-only now: its row_id is the stored one.
    ClientDataSet &bills = page->dataSet();
    EXPECT_TRUE(bills.isReadOnly());
    EXPECT_EQ(bills.asText("row_id"), scalar("SELECT row_id FROM wxconsumer"));
    EXPECT_EQ(bills.changeCount(), 0);
    EXPECT_FALSE(child<QWidget>(editor, "btnSave")->isEnabled());
    EXPECT_TRUE(child<QWidget>(editor, "btnApp")->isEnabled());
    EXPECT_TRUE(child<QWidget>(editor, "btnPrint")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(editor, "DBEdit4")->isReadOnly());
    // A second 保存 or 计算金额 changes nothing.
    click(editor, "btnSave");
    memo->setPlainText(QStringLiteral("(1*99)"));
    click(editor, "PNGButton2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "1");
    EXPECT_EQ(scalar("SELECT amount FROM wxconsumer"), "55");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 45);

    // 增加: a fresh, editable bill without the member.
    click(editor, "btnApp");
    EXPECT_FALSE(bills.isReadOnly());
    EXPECT_EQ(editor->cardRowId(), std::nullopt);
    EXPECT_FALSE(editor->memberPicker());
    EXPECT_EQ(field(editor, "DBEdit2"), QString());
}

TEST_F(BillScreensTest, TheItemPickerTogglesAndKeepsUnsavedCatalogEdits)
{
    addItem("001", "洗车", 30, "次");
    TfrConsumer *editor = newBill();
    click(editor, "PNGButton3");
    ASSERT_TRUE(editor->itemPicker());
    // Panel0 holds the picker and is shown only while the picker is open.
    EXPECT_TRUE(child<QWidget>(editor, "Panel0")->isVisible());
    click(editor, "PNGButton3"); // the same button closes it
    EXPECT_FALSE(editor->itemPicker());
    EXPECT_FALSE(child<QWidget>(editor, "Panel0")->isVisible());

    // An entry added in the catalog and not saved yet: computing leaves the
    // picker open, and the button asks before dropping the edit.
    click(editor, "PNGButton3");
    TfrFindNotes *picker = editor->itemPicker();
    // The catalog's menu adds an entry that is not yet saved, which marks the picker as modified.
    click(picker, "btnMenu");
    click(picker, "btAdd");
    ASSERT_TRUE(picker->isModified());
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);"));
    // Computing still sets the amount to 30, but the modified picker stays open.
    click(editor, "PNGButton2");
    EXPECT_EQ(editor->itemPicker(), picker);
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("30"));
    // Closing the modified picker first asks whether to drop the edit; confirming closes it.
    click(editor, "PNGButton3");
    auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(child<QLabel>(confirm, "Label1")->text(), QStringLiteral("修改尚未保存,要放弃修改吗"));
    click(confirm, "PNGButton2");
    EXPECT_FALSE(editor->itemPicker());
}

TEST_F(BillScreensTest, AWalkInBillChangesNoCard)
{
    addCard("没有微信", "", 20);
    addCard("散客", "wx-x", 20);
    TfrConsumer *editor = newBill();
    auto *name = child<QLineEdit>(editor, "DBEdit2");
    // The name is typed key by key, as the operator would, and no card is picked.
    QTest::mouseClick(name, Qt::LeftButton);
    typeText(name, QStringLiteral("散客"));
    typeText(child<QPlainTextEdit>(editor, "DBMemo1"), QStringLiteral("(2*15)"));
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("30"));
    saveAndConfirm(editor);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "1");
    EXPECT_EQ(scalar("SELECT cus_name FROM wxconsumer"), "散客");
    EXPECT_EQ(scalar("SELECT presum FROM wxconsumer"), "0");
    // A typed name that matches a card does not charge it: the two balances stay at 20 + 20 = 40,
    // with no points, and presum is 0.
    EXPECT_EQ(scalar("SELECT SUM(balances) FROM wxVIPcard WHERE cus_name IN ('散客','没有微信')"), "40");
    EXPECT_EQ(scalar("SELECT SUM(score) FROM wxVIPcard WHERE cus_name IN ('散客','没有微信')"), "0");
}

TEST_F(BillScreensTest, AMemberWithoutWxidIsChargedByTheCard)
{
    // A card without a wxid is found by its name.
    const long long card = addCard("老王", "", 80);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("老王"));
    EXPECT_EQ(editor->cardRowId(), std::optional<long long>(card));
    auto *amount = child<QLineEdit>(editor, "DBEdit4");
    amount->selectAll();
    typeText(amount, QStringLiteral("12.5"));
    const QString question = saveAndConfirm(editor);
    // A typed amount has no terms, so the question is the plain one.
    EXPECT_EQ(question, QStringLiteral("保存消费单?")); // typed, not computed
    // 80 - 12.5 = 67.5, and the points rise by the same 12.5 from 0.
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 67.5);
    EXPECT_EQ(number("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 12.5);
    EXPECT_EQ(scalar("SELECT presum FROM wxconsumer"), "80");
}

TEST_F(BillScreensTest, AFailingSaveWritesNothingAndTheBillStaysEditable)
{
    const long long card = addCard("赵六", "wx-zhao", 100);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-zhao"));
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);"));
    click(editor, "PNGButton2");
    // Another PC deletes the card before the bill is saved.
    service->execute("DELETE FROM wxVIPcard WHERE row_id=" + std::to_string(card));
    saveAndConfirm(editor);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
    const QStringList shown = tips();
    // Exactly one tip is shown, the failure, with no success tip beside it.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("无法保存!! "))) << shown.first().toStdString();
    ClientDataSet &bills = page->dataSet();
    // The bill stays editable with its fields, so the operator can save it again.
    EXPECT_FALSE(bills.isReadOnly());
    EXPECT_TRUE(child<QWidget>(editor, "btnSave")->isEnabled());
    EXPECT_EQ(field(editor, "DBEdit2"), QStringLiteral("赵六"));
    // The operator can still make it a walk-in bill... once the member is
    // chosen again or the card comes back; here: a new card, picked anew.
    const long long again = addCard("赵六", "wx-zhao", 100);
    pickMember(editor, QStringLiteral("wx-zhao"));
    EXPECT_EQ(editor->cardRowId(), std::optional<long long>(again));
    saveAndConfirm(editor);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "1");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(again)), 70);
}

/// The bill editor on the shop's server, for what only a server does.
class BillScreensOnServerTest : public BillScreensTest {
protected:
    // The server member is built before SetUp, so the window works on it from the start.
    DataServiceFactory targetFactory() const override { return server.factory(); }
    PgTestDb server;
};

TEST_F(BillScreensOnServerTest, ASaveWithTheServerDownStoresNothingAndSaysSoInChinese)
{
    // Only a server that the tests started themselves is stopped.
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
    const long long card = addCard("赵六", "wx-zhao", 100);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-zhao"));
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);"));
    click(editor, "PNGButton2");

    // The server is stopped for the save alone and resumed at once, so the retry below finds it
    // running.
    PgCluster::instance().halt();
    saveAndConfirm(editor);
    PgCluster::instance().resume();
    // The error box in the operator's words, the server's under 详细信息;
    // no "已保存" tip.
    ASSERT_EQ(errors.size(), 1);
    const QString expected = QString::fromStdString(dataErrorMessage(DataErrorKind::ServerUnreachable));
    EXPECT_TRUE(errors.front().startsWith(expected + QStringLiteral("\n详细信息："))) << errors.front().toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("本次操作没有保存"))) << errors.front().toStdString();
    EXPECT_TRUE(tips().isEmpty()) << tips().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 100);
    // The bill is still there to be saved once the server is back.
    EXPECT_FALSE(page->dataSet().isReadOnly());
    EXPECT_TRUE(child<QWidget>(editor, "btnSave")->isEnabled());
    errors.clear();
    saveAndConfirm(editor);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "1");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 70);
}

TEST_F(BillScreensTest, ScanFillsTheMemberAndKeepsItsCard)
{
    // The quote in the identifier checks that a scanned id is matched as text.
    const long long card = addCard("扫码客", "o_scan'1", 10); // a quote in the identifier
    TfrConsumer *editor = newBill();
    click(editor, "PNGButton1");
    auto *prompt = qobject_cast<TfrGetWxid *>(main->CurrentOverlay());
    ASSERT_TRUE(prompt);
    // The scan arrives as an Identify notice sent to the prompt overlay.
    NoticeEvent notice(EventType::WM_RDMMSG, NoticeKind::Identify, QStringLiteral("o_scan'1"));
    QApplication::sendEvent(prompt, &notice);
    settle();
    EXPECT_EQ(editor->cardRowId(), std::optional<long long>(card));
    EXPECT_EQ(field(editor, "DBEdit2"), QStringLiteral("扫码客"));
    EXPECT_EQ(field(editor, "DBText2"), QStringLiteral("10"));
    // An identifier without a card changes nothing.
    editor->cbWX(QStringLiteral("nobody"));
    EXPECT_EQ(editor->cardRowId(), std::optional<long long>(card));
    EXPECT_EQ(field(editor, "DBEdit2"), QStringLiteral("扫码客"));
}

TEST_F(BillScreensTest, SaveChecksAndAmountTipsComeBeforeAnyQuestion)
{
    TfrConsumer *editor = newBill();
    // Checks run in order, name then amount. A failed check shows a tip and opens no question.
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("必须填写顾客名称")});
    EXPECT_FALSE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("某人"));
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("消费金额不能为0")});

    // A description whose sum is no amount: a tip, the amount unchanged.
    auto *memo = child<QPlainTextEdit>(editor, "DBMemo1");
    // A sum with no valid amount shows a tip quoting the description and leaves the amount at 0.
    memo->setPlainText(QStringLiteral("(1/0)"));
    click(editor, "PNGButton2");
    ASSERT_EQ(tips().size(), 1);
    EXPECT_TRUE(tips().first().contains(QStringLiteral("(1/0)")));
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("0"));
    // "洗车(1次*)" becomes "(1*)", and its 4th character ")" is reported.
    memo->setPlainText(QStringLiteral("洗车(1次*)"));
    click(editor, "PNGButton2");
    EXPECT_TRUE(tips().first().contains(QStringLiteral("第4个字符"))) << tips().first().toStdString();
    // "(330ml)" sums as 330, and "(赠品)" has no number and is skipped.
    memo->setPlainText(QStringLiteral("可乐(330ml);(赠品)"));
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("330"));
    // The question shows the bracketed number that was summed.
    click(editor, "btnSave");
    auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(child<QLabel>(confirm, "Label1")->text(), QStringLiteral("保存消费单?\n(330) = 330"));
    // Cancelling the question stores nothing.
    click(confirm, "PNGButton1"); // 取消
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
}

TEST_F(BillScreensTest, HostileDescriptionsGiveASumOrATip)
{
    TfrConsumer *editor = newBill();
    auto *memo = child<QPlainTextEdit>(editor, "DBMemo1");
    // Each repeat is one three-byte character plus three one-byte characters, 6 bytes in UTF-8, so
    // 2500 repeats store 15000 bytes.
    memo->setPlainText(QStringLiteral("洗(1)").repeated(2500)); // 10,000 characters
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("2500"));
    EXPECT_EQ(page->dataSet().asText("descript").size(), std::size_t(2500 * 6)); // stored whole (UTF-8)

    // The 200-deep nesting is refused with a tip, and the previous 2500 stays.
    memo->setPlainText(QString(200, u'(') + QStringLiteral("1") + QString(200, u')'));
    click(editor, "PNGButton2");
    ASSERT_EQ(tips().size(), 1);
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("2500")); // unchanged

    // Without the closing bracket there is no group. With it, the full-width digits give 2*12.5 =
    // 25.
    memo->setPlainText(QStringLiteral("洗衣(２件*１２.５元"));       // never closed
    click(editor, "PNGButton2");
    EXPECT_TRUE(tips().first().contains(QStringLiteral("没有带数字的括号项目")));
    memo->setPlainText(QStringLiteral("洗衣(２件*１２.５元)"));      // full-width digits
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("25"));
}

TEST_F(BillScreensTest, AStoredBillOpensReadOnlyAndItsReceiptCarriesTheBill)
{
    const long long card = addCard("钱七", "wx-qian", 100);
    // presum is stored as 130 while the card holds 100; the editor must show the stored 130.
    service->execute("INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,presum,ywd_date,place) VALUES("
                     "'wx-qian','钱七','金卡','洗车(1次*30元);',30,130,'2026-12-12 09:00:00','一号店')");
    click(page, "btnSearch");
    ASSERT_EQ(page->dataSet().recordCount(), 1);
    page->openBill(0);
    TfrConsumer *editor = page->consumer();
    ASSERT_TRUE(editor);
    // A stored bill hides 增加 and disables save.
    EXPECT_FALSE(child<QWidget>(editor, "btnApp")->isVisible());
    EXPECT_FALSE(child<QWidget>(editor, "btnSave")->isEnabled());
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("30"));
    EXPECT_EQ(field(editor, "DBText2"), QStringLiteral("130"));

    // Scan, picker and item picker do nothing; neither do typing and computing.
    click(editor, "PNGButton1");
    EXPECT_FALSE(qobject_cast<TfrGetWxid *>(main->CurrentOverlay()));
    click(editor, "btnFind");
    EXPECT_FALSE(editor->memberPicker());
    click(editor, "PNGButton3");
    EXPECT_FALSE(editor->itemPicker());
    editor->cbWX(QStringLiteral("wx-qian"));
    EXPECT_EQ(editor->cardRowId(), std::nullopt);
    auto *amount = child<QLineEdit>(editor, "DBEdit4");
    EXPECT_TRUE(amount->isReadOnly());
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("(1*99)"));
    click(editor, "PNGButton2");
    EXPECT_EQ(page->dataSet().asDouble("amount"), 30);
    EXPECT_EQ(page->dataSet().changeCount(), 0);
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 100);

    // The receipt: a one-record copy and the M_ variables of the bill.
    PrintedRequest printed;
    // The handler copies what it needs while the request's dataset still exists.
    context->setPrintHandler([&](const PrintRequest &r) {
        printed.templateName = r.templateName;
        printed.variables = r.variables;
        printed.rows = r.data ? r.data->recordCount() : -1;
        printed.firstName = r.data ? r.data->asText("cus_name") : std::string();
    });
    click(editor, "btnPrint");
    // The receipt prints one record with the 小票.frf template, and its variables equal
    // receiptVariables of the current bill.
    EXPECT_EQ(printed.templateName, QStringLiteral("小票.frf"));
    EXPECT_EQ(printed.rows, 1);
    EXPECT_EQ(printed.firstName, "钱七");
    EXPECT_EQ(printed.variables, receiptVariables(page->dataSet()));
    QStringList names;
    for (const auto &v : printed.variables)
        names << v.first + u'=' + v.second;
    EXPECT_TRUE(names.contains(QStringLiteral("M_amount=30")));
    EXPECT_TRUE(names.contains(QStringLiteral("M_place='一号店'")));
    EXPECT_TRUE(names.contains(QStringLiteral("M_presum=130")));

    // Closing the editor leaves the list as it was.
    click(editor, "btClose");
    EXPECT_FALSE(page->consumer());
    EXPECT_EQ(page->dataSet().recordCount(), 1);
}

TEST_F(BillScreensTest, ClosingAnUnsavedBillDropsIt)
{
    click(page, "btnSearch"); // today's bills: none
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("未保存"));
    // The new bill is already a row of the page's dataset before it is saved.
    EXPECT_EQ(page->dataSet().recordCount(), 1);
    click(editor, "btClose");
    // Asked first: 取消 keeps the bill, 不保存 drops it.
    ASSERT_TRUE(qobject_cast<TfrSaveQuestion *>(main->CurrentOverlay()));
    // 取消 keeps the editor and what was typed, and 不保存 removes the row from the list; nothing
    // reaches the table.
    EXPECT_EQ(qobject_cast<TfrSaveQuestion *>(main->CurrentOverlay())->question(), QStringLiteral("消费单还未保存，要保存吗?"));
    click(main->CurrentOverlay(), "btnCancelClose");
    EXPECT_EQ(page->consumer(), editor);
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), QStringLiteral("未保存"));
    click(editor, "btClose");
    click(main->CurrentOverlay(), "btnDiscardChanges");
    EXPECT_FALSE(page->consumer());
    EXPECT_EQ(page->dataSet().recordCount(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
}

TEST_F(BillScreensTest, TheWindowCanGoWhileAClosedEditorAwaitsDeletion)
{
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("未保存"));
    // The QPointer becomes null when the editor is destroyed, which lets the test watch the
    // deferred deletion.
    QPointer<TfrConsumer> watch(editor);
    editor->btCloseClick(); // closed as after 不保存
    // The page handles the close request; the editor's deletion is deferred.
    QCoreApplication::sendPostedEvents(page, EventType::WM_KILLFRAME);
    EXPECT_FALSE(page->consumer());
    ASSERT_TRUE(watch);
    main.reset(); // the editor still drops its bill from the page's dataset first
    EXPECT_FALSE(watch);
}

TEST_F(BillScreensTest, PrintingTheReceiptWithoutAPrintScreenSaysSo)
{
    addCard("孙八", "wx-sun", 10);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-sun"));
    child<QLineEdit>(editor, "DBEdit4")->setText(QStringLiteral("5"));
    saveAndConfirm(editor);
    // Earlier tips are closed so that the print tip is the only one checked.
    for (TfmShowTip *tip : openTips())
        tip->close();
    settle();
    // No print handler was set in this test, so printing reports that printing is not installed.
    click(editor, "btnPrint");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("打印功能未安装")});
}

// --- the page --------------------------------------------------------------------

class BillPageTest : public BillScreensTest {
protected:
    void addBill(const char *name, const char *date, double amount, const char *className = "")
    {
        // These bills have no wxid or card and exist only to be listed and searched.
        service->execute(std::string("INSERT INTO wxconsumer(cus_name,class_name,ywd_date,amount) VALUES('") + name
                         + "','" + className + "','" + date + "'," + formatGeneral(amount) + ")");
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        const ClientDataSet &cds = page->dataSet();
        // An inactive dataset, as after a period change, lists no names.
        if (!cds.isActive())
            return names;
        for (int row = 0; row < cds.recordCount(); ++row)
            names.push_back(valueToText(cds.valueAt(row, cds.fieldIndex("cus_name"))));
        return names;
    }
    DataGrid *grid() const { return child<DataGrid>(page, "DBGrid1"); }
    QString footer(const char *field) const
    {
        const int c = grid()->columnOfField(QString::fromLatin1(field));
        // "<no column>" makes a missing field show up in the comparison instead of indexing a
        // column -1.
        return c < 0 ? QStringLiteral("<no column>") : grid()->footerCell(c).text;
    }
    void search(const QString &text)
    {
        // Return in the box runs the search; an empty text searches the whole period.
        auto *box = child<QLineEdit>(page, "EditBox");
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
    }
};

TEST_F(BillPageTest, PeriodsSearchAndFooter)
{
    addBill("半夜", "2026-12-12 00:30:00", 0.1, "金卡");
    addBill("月初", "2026-12-01 00:00:00", 0.2, "金卡");
    addBill("上月", "2026-11-30 23:59:59", 0.4);
    // With the clock at 2026-12-12 10:00, "today" is the default and finds only the 00:30 bill.
    EXPECT_TRUE(child<QCheckBox>(page, "CheckBox1")->isChecked());
    EXPECT_FALSE(grid()->isVisible());

    search(QString());
    EXPECT_EQ(listed(), std::vector<std::string>{"半夜"});
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_TRUE(child<QLabel>(page, "Label0")->isVisible());

    QTest::mouseClick(child<QCheckBox>(page, "CheckBox2"), Qt::LeftButton);
    // Another period: the list is gone until the next search.
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_FALSE(page->dataSet().isActive());
    EXPECT_FALSE(child<QCheckBox>(page, "CheckBox1")->isChecked());
    search(QString());
    // The month holds December's two bills but not 11-30 23:59:59. The first column's footer
    // counts rows, and 0.1 + 0.2 shows as 0.3.
    EXPECT_EQ(listed(), (std::vector<std::string>{"半夜", "月初"}));
    EXPECT_EQ(footer("row_id"), QStringLiteral("合计2行")); // the first column
    EXPECT_EQ(footer("amount"), QStringLiteral("0.3"));
    // Clicking the chosen period again keeps the list.
    QTest::mouseClick(child<QCheckBox>(page, "CheckBox2"), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(page, "CheckBox2")->isChecked());
    EXPECT_TRUE(grid()->isVisible());

    // The search also matches the class name, so 金卡 finds both bills.
    search(QStringLiteral("金卡"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"半夜", "月初"}));
    // A text with quotes is searched as text and finds nothing; the tip quotes it and the list
    // hides.
    search(QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(listed(), std::vector<std::string>{});
    EXPECT_EQ(tips(), QStringList{QStringLiteral("本月没有“x' or '1'='1”的消费单\n可搜索会员名、昵称、类别、手机号")});
    EXPECT_FALSE(grid()->isVisible());

    // 其它时间段: the range shows, and the search box makes room for it.
    QTest::mouseClick(child<QCheckBox>(page, "CheckBox3"), Qt::LeftButton);
    EXPECT_TRUE(child<QWidget>(page, "Panel1")->isVisible());
    EXPECT_FALSE(child<QWidget>(page, "EditBox")->geometry().intersects(child<QWidget>(page, "Panel1")->geometry()));
    child<QDateEdit>(page, "D1")->setDate(QDate(2026, 11, 30));
    child<QDateEdit>(page, "D2")->setDate(QDate(2026, 11, 30));
    // Both dates on 11-30 cover that whole day, up to 23:59:59.
    search(QString());
    EXPECT_EQ(listed(), std::vector<std::string>{"上月"}); // 23:59:59 of D2 counts
    // D1 after D2: a tip, and no search.
    child<QDateEdit>(page, "D1")->setDate(QDate(2026, 12, 2));
    search(QString());
    EXPECT_EQ(tips(), QStringList{QStringLiteral("开始日期不能晚于结束日期")});
    EXPECT_EQ(listed(), std::vector<std::string>{"上月"});
}

TEST_F(BillPageTest, TheListAtTheSmallestWindowAndAtFourK)
{
    // A 7-digit bill number, a date and an amount whose total needs the
    // footer's full width.
    service->execute("INSERT INTO wxconsumer(row_id,cus_name,ywd_date,amount) "
                     "VALUES(1234567,'张三','2026-12-12 23:59:59',99999999.99)");
    service->transaction([&] {
        for (int i = 0; i < 13; ++i)
            addBill("李四", "2026-12-12 08:00:00", 0);
    });
    search(QString());
    ASSERT_EQ(page->dataSet().recordCount(), 14);
    ASSERT_FALSE(grid()->verticalScrollBarShown());
    const QFontMetrics cell(grid()->font());
    const QFontMetrics foot(grid()->footerFont());
    const QList<QWidget *> controls{child<QWidget>(page, "Label1"),   child<QWidget>(page, "btnAdd"),
                                    child<QWidget>(page, "btnMenu"),  child<QWidget>(page, "CheckBox1"),
                                    child<QWidget>(page, "CheckBox2"), child<QWidget>(page, "CheckBox3"),
                                    child<QWidget>(page, "Panel1"),   child<QWidget>(page, "EditBox"),
                                    child<QWidget>(page, "Box1"),     child<QWidget>(page, "Label0"),
                                    child<QWidget>(page, "btnReverse"), grid()};
    // Each size is checked with the "today" period and with the date range, whose extra panel
    // takes room.
    for (const QSize size : {main->minimumSize(), QSize(3840, 2160)}) {
        for (const bool range : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width() << (range ? " with the range" : ""));
            // A period change empties the list, so it is searched again. The range is set to Dec
            // 1–12 so both periods list the same 14 bills.
            if (child<QCheckBox>(page, range ? "CheckBox3" : "CheckBox1")->isChecked() != true) {
                QTest::mouseClick(child<QCheckBox>(page, range ? "CheckBox3" : "CheckBox1"), Qt::LeftButton);
                child<QDateEdit>(page, "D1")->setDate(QDate(2026, 12, 1));
                child<QDateEdit>(page, "D2")->setDate(QDate(2026, 12, 12));
                search(QString());
            }
            main->resize(size);
            settle();
            ASSERT_TRUE(grid()->isVisible());
            // The list takes the page's width; no control overlaps another
            // or leaves the page.
            EXPECT_LE(grid()->x(), 24);
            EXPECT_GE(grid()->geometry().right(), page->width() - 24);
            for (QWidget *a : controls) {
                ASSERT_NE(a, nullptr);
                if (!a->isVisible())
                    continue;
                EXPECT_TRUE(page->rect().contains(a->geometry())) << a->objectName().toStdString();
                for (QWidget *b : controls) {
                    if (a != b && b->isVisible()) {
                        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                            << a->objectName().toStdString() << " " << b->objectName().toStdString();
                    }
                }
            }
            // Each of these columns must be at least 6 pixels wider than its longest cell text,
            // and the amount column at least 6 pixels wider than its footer.
            for (const auto &[field, text] : {std::pair{"row_id", "1234567"}, std::pair{"ywd_date", "2026-12-12 23:59:59"},
                                              std::pair{"amount", "99999999.99"}}) {
                const int c = grid()->columnOfField(QString::fromLatin1(field));
                ASSERT_GE(c, 0) << field;
                EXPECT_GE(grid()->columnWidth(c), cell.horizontalAdvance(QString::fromLatin1(text)) + 6) << field;
            }
            EXPECT_GE(grid()->columnWidth(grid()->columnOfField(QStringLiteral("amount"))),
                      foot.horizontalAdvance(footer("amount")) + 6)
                << footer("amount").toStdString();
            // Fourteen bills: all in view, or else the scroll bar shows.
            const QRect last = grid()->visualRect(grid()->model()->index(13, 0));
            EXPECT_TRUE(last.bottom() <= grid()->viewport()->height() || grid()->verticalScrollBarShown())
                << last.bottom() << " of " << grid()->viewport()->height();
            // A scroll bar is allowed only at the smallest size with the range shown.
            if (size.width() > 2000 || !range) {
                EXPECT_FALSE(grid()->verticalScrollBarShown());
            }
            int total = 0;
            for (int c = 0; c < grid()->gridColumnCount(); ++c)
                if (!grid()->horizontalHeader()->isSectionHidden(c))
                    total += grid()->columnWidth(c);
            // At 4K the visible columns' widths add up to the viewport's width.
            if (size.width() > 2000) {
                EXPECT_EQ(total, grid()->viewport()->width()); // the columns fill the list
            }
        }
    }
}

TEST_F(BillPageTest, DoubleClickingTheBoxEmptiesItAndKeepsTheList)
{
    addBill("甲", "2026-12-12 08:00:00", 1);
    search(QStringLiteral("甲"));
    auto *box = child<QLineEdit>(page, "EditBox");
    // A double-click empties the box but does not search again.
    QTest::mouseDClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(listed(), std::vector<std::string>{"甲"});
}

TEST_F(BillPageTest, AScanSearchesTheMembersBills)
{
    service->execute("INSERT INTO wxconsumer(cus_name,wxid,ywd_date,amount) VALUES('乙','o_yi','2026-12-12 08:00:00',3)");
    addBill("丙", "2026-12-12 08:00:00", 1);
    // The box's scan action opens the prompt for an identifier.
    child<QAction>(page, "EditBoxButton")->trigger();
    settle();
    auto *prompt = qobject_cast<TfrGetWxid *>(main->CurrentOverlay());
    ASSERT_TRUE(prompt);
    // The notice reaches the page first (no overlay is current for the
    // router in this test), which hands it to the prompt.
    NoticeEvent notice(EventType::WM_RDMMSG, NoticeKind::Identify, QStringLiteral("o_yi"));
    QApplication::sendEvent(page, &notice);
    settle();
    EXPECT_EQ(child<QLineEdit>(page, "EditBox")->text(), QStringLiteral("o_yi"));
    // The scanned id goes into the box and finds the bill with that wxid.
    EXPECT_EQ(listed(), std::vector<std::string>{"乙"});
}

TEST_F(BillPageTest, RowLimitScrollBarAndPrinting)
{
    click(page, "btPrint");
    // Printing before any search gives a tip and no print request.
    EXPECT_EQ(tips(), QStringList{QStringLiteral("请先搜索出消费单据!")});

    std::vector<PrintedRequest> printed;
    context->setPrintHandler([&](const PrintRequest &r) {
        printed.push_back({r.templateName, r.variables, r.data ? r.data->recordCount() : -1, {}});
    });
    search(QStringLiteral("nobody"));
    click(page, "btPrint");
    EXPECT_TRUE(printed.empty()); // an empty list prints nothing

    service->transaction([&] {
        for (int i = 0; i < 14; ++i)
            addBill("丁", "2026-12-12 08:00:00", 1);
    });
    search(QStringLiteral("丁"));
    // 14 rows fit without a scroll bar, and a 15th brings one.
    EXPECT_FALSE(grid()->verticalScrollBarShown());
    addBill("丁", "2026-12-12 08:00:00", 1);
    search(QStringLiteral("丁"));
    EXPECT_TRUE(grid()->verticalScrollBarShown());
    click(page, "btPrint");
    ASSERT_EQ(printed.size(), 1u);
    // The list prints with 消费明细表.frf, all 15 rows and no variables.
    EXPECT_EQ(printed[0].templateName, QStringLiteral("消费明细表.frf"));
    EXPECT_EQ(printed[0].rows, 15);
    EXPECT_TRUE(printed[0].variables.isEmpty());

    service->transaction([&] {
        for (int i = 0; i < 500; ++i)
            addBill("丁", "2026-12-12 08:00:00", 1);
    });
    // With 15 + 500 = 515 matching bills, the list stops at 500 rows, and a tip names the limit.
    search(QStringLiteral("丁"));
    EXPECT_EQ(page->dataSet().recordCount(), 500);
    ASSERT_EQ(tips().size(), 1);
    EXPECT_TRUE(tips().first().contains(QStringLiteral("500"))) << tips().first().toStdString();
}

TEST_F(BillPageTest, StatisticsOpenInThePagePanel)
{
    // The menu opens the statistics screen in Panel0 of the page, and closing it hides the panel
    // again.
    click(page, "btnMenu");
    ASSERT_TRUE(page->conUtils());
    EXPECT_TRUE(qobject_cast<TfrConUtils *>(page->conUtils()));
    EXPECT_TRUE(child<QWidget>(page, "Panel0")->isVisible());
    click(page->conUtils(), "btClose");
    EXPECT_FALSE(page->conUtils());
    EXPECT_FALSE(child<QWidget>(page, "Panel0")->isVisible());
}

TEST_F(BillScreensTest, AStoredBillLooksReadOnly)
{
    service->execute("INSERT INTO wxconsumer(cus_name,descript,amount,ywd_date,place) VALUES("
                     "'钱七','洗车(1次*30元);',30,'2026-12-12 09:00:00','一号店')");
    click(page, "btnSearch");
    page->openBill(0);
    TfrConsumer *editor = page->consumer();
    ASSERT_TRUE(editor);
    settle();
    for (const char *name : {"DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBMemo1"}) {
        QWidget *w = child<QWidget>(editor, name);
        // A stored bill's fields take no focus, so no caret appears, and their background is not
        // white.
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << name; // no caret can appear
        EXPECT_NE(w->palette().color(QPalette::Base), QColor(Qt::white)) << name;
        QTest::mouseClick(w, Qt::LeftButton);
        EXPECT_FALSE(w->hasFocus()) << name;
    }
    for (const char *name : {"PNGButton1", "btnFind", "PNGButton2", "PNGButton3"})
        EXPECT_FALSE(child<QWidget>(editor, name)->isEnabled()) << name;
    // Closing a stored bill asks nothing.
    click(editor, "btClose");
    EXPECT_FALSE(page->consumer());

    // A new bill is writable again, with white fields that take the focus.
    TfrConsumer *fresh = newBill();
    ASSERT_TRUE(fresh);
    // A new bill's fields take focus again and have a white background, and computing is enabled.
    for (const char *name : {"DBEdit4", "DBEdit5", "DBMemo1"}) {
        EXPECT_NE(child<QWidget>(fresh, name)->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_EQ(child<QWidget>(fresh, name)->palette().color(QPalette::Base), QColor(Qt::white)) << name;
    }
    EXPECT_TRUE(child<QWidget>(fresh, "PNGButton2")->isEnabled());
}

TEST_F(BillScreensTest, SavingFromTheCloseQuestionAsksTheBillsOwnQuestion)
{
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("新单"));
    child<QLineEdit>(editor, "DBEdit4")->setText(QStringLiteral("8"));
    click(editor, "btClose");
    ASSERT_TRUE(qobject_cast<TfrSaveQuestion *>(main->CurrentOverlay()));
    // Saving from the close question leads to the bill's own save question, which stays open with
    // the editor kept.
    click(main->CurrentOverlay(), "btnSaveChanges");
    // The bill's save question shows and stays; nothing is stored before it is answered.
    EXPECT_TRUE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));
    EXPECT_TRUE(child<QWidget>(main.get(), "Panel1")->isVisible());
    EXPECT_EQ(page->consumer(), editor);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
}

TEST_F(BillPageTest, ASavedBillShowsInTheList)
{
    search(QString());
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("新单"));
    child<QLineEdit>(editor, "DBEdit4")->setText(QStringLiteral("8"));
    saveAndConfirm(editor);
    // Once the saved bill's editor is closed, the list shows it and the footer totals its 8.
    click(editor, "btClose");
    EXPECT_EQ(listed(), std::vector<std::string>{"新单"});
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_EQ(footer("amount"), QStringLiteral("8"));
}


// --- money entry you can trust ------------------------------------------------------

TEST_F(BillScreensTest, AStaleAmountIsNotSaved)
{
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("路人"));
    auto *memo = child<QPlainTextEdit>(editor, "DBMemo1");
    memo->setPlainText(QStringLiteral("洗车(1次*30元);"));
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("30"));
    // Right after computing, the amount matches the description. Editing the description
    // afterwards makes it stale.
    EXPECT_FALSE(editor->amountIsStale());
    // The operator adds a second wash after computing.
    memo->setPlainText(QStringLiteral("洗车(2次*30元);"));
    EXPECT_TRUE(editor->amountIsStale());

    // Saving a stale amount asks first. Cancelling stores nothing and leaves the amount stale.
    click(editor, "btnSave");
    auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(child<QLabel>(confirm, "Label1")->text(), staleAmountQuestion());
    click(confirm, "PNGButton1"); // 取消: nothing is saved, the amount stays stale
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
    EXPECT_TRUE(editor->amountIsStale());
    // Saving asks again; "确定" computes the amount of the description shown.
    EXPECT_EQ(saveAndConfirm(editor), staleAmountQuestion());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("60"));
    EXPECT_EQ(saveAndConfirm(editor), QStringLiteral("保存消费单?\n(2*30) = 60"));
    // The concatenation shows the stored amount as the real 60.0 next to the description.
    EXPECT_EQ(scalar("SELECT amount || '|' || descript FROM wxconsumer"), "60.0|洗车(2次*30元);");
}

TEST_F(BillScreensTest, AnAmountTypedAfterComputingIsTheOperatorsAndAPickRecomputes)
{
    addItem("001", "洗车", 30, "次");
    TfrConsumer *editor = newBill();
    child<QLineEdit>(editor, "DBEdit2")->setText(QStringLiteral("路人"));
    pickItems(editor, {QStringLiteral("洗车 - 次30")});
    // Each pick adds a line and recomputes: one wash gives 30, a second pick after reopening the
    // picker gives 60.
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("30")); // the pick computed it
    click(editor, "PNGButton3");                               // the picker closes
    pickItems(editor, {QStringLiteral("洗车 - 次30")});
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("60"));
    EXPECT_FALSE(editor->amountIsStale());
    // A discount typed by hand after a change of the description stands.
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(2次*30元);会员价"));
    auto *amountBox = child<QLineEdit>(editor, "DBEdit4");
    amountBox->selectAll();
    // A typed amount after a description change belongs to the operator: it is not stale, and the
    // plain question follows.
    typeText(amountBox, QStringLiteral("55"));
    EXPECT_FALSE(editor->amountIsStale());
    EXPECT_EQ(saveAndConfirm(editor), QStringLiteral("保存消费单?"));
    EXPECT_EQ(scalar("SELECT amount FROM wxconsumer"), "55");
}

TEST_F(BillScreensTest, NegativeZeroAndMalformedBillsAreRefused)
{
    const long long card = addCard("张三", "wx-z", 100, 5);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-z"));
    auto *amountBox = child<QLineEdit>(editor, "DBEdit4");
    auto *memo = child<QPlainTextEdit>(editor, "DBMemo1");
    // Each typed amount gives exactly one tip and no question. The tips are closed before each
    // try, so only the new tip is counted.
    const std::pair<QString, QString> typed[] = {
        {QStringLiteral("-50"), QStringLiteral("消费金额不能为负数，退款请用冲正")},
        {QStringLiteral("0"), QStringLiteral("消费金额不能为0")},
        {QStringLiteral("1e400"), QStringLiteral("消费金额“1e400”不是金额：只能写数字，可带一个小数点和开头的正负号")},
        {QStringLiteral("3,000"), QStringLiteral("消费金额“3,000”不是金额：只能写数字，可带一个小数点和开头的正负号")},
        {QStringLiteral("100000000"), QStringLiteral("消费金额“100000000”超出范围（最大99999999.9999）")},
    };
    for (const auto &[text, tip] : typed) {
        SCOPED_TRACE(text.toStdString());
        closeTips();
        amountBox->setText(text);
        click(editor, "btnSave");
        EXPECT_EQ(tips(), QStringList{tip});
        EXPECT_FALSE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));
    }
    // Groups that were once guessed at are refused, naming the group; the
    // amount keeps its value.
    amountBox->setText(QStringLiteral("7"));
    const std::pair<QString, QString> groups[] = {
        {QStringLiteral("洗车(1*1e400)"), QStringLiteral("摘要第1个括号“(1*1e400)”：数字中间不能夹单位或字母")},
        {QStringLiteral("洗车(1*3,000)"),
         QStringLiteral("摘要第1个括号“(1*3,000)”：逗号不能当小数点或千位分隔符，请只写数字和小数点")},
    };
    for (const auto &[description, tip] : groups) {
        closeTips();
        memo->setPlainText(description);
        click(editor, "PNGButton2");
        EXPECT_EQ(tips(), QStringList{tip});
        EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("7"));
    }
    // A refund computed from the description is refused at saving.
    closeTips();
    // A negative sum can be computed (-2*5 = -10), but saving refuses it. The card keeps its 100
    // and 5 points.
    memo->setPlainText(QStringLiteral("退货(-2*5)"));
    click(editor, "PNGButton2");
    EXPECT_EQ(field(editor, "DBEdit4"), QStringLiteral("-10"));
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("消费金额不能为负数，退款请用冲正")});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "0");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 100);
    EXPECT_EQ(number("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 5);
}

TEST_F(BillScreensTest, ABillLargerThanTheBalanceSaysSoWithTheBalanceAfter)
{
    const long long card = addCard("张三", "wx-z", 20, 0);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-z"));
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30元);"));
    click(editor, "PNGButton2");
    // Another PC charges the card meanwhile: the question uses what is stored.
    service->execute("UPDATE wxVIPcard SET balances=25 WHERE row_id=" + std::to_string(card));
    EXPECT_EQ(saveAndConfirm(editor),
              QStringLiteral("保存消费单?\n(1*30) = 30\n消费金额30元大于卡内余额25元，保存后余额-5元"));
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), -5);
}

TEST_P(BillScreensOnBothTargets, AReversalRestoresTheCardAndIsRefusedTheSecondTime)
{
    const long long card = addCard("张三", "wx-z", 100, 5);
    TfrConsumer *editor = newBill();
    pickMember(editor, QStringLiteral("wx-z"));
    child<QPlainTextEdit>(editor, "DBMemo1")->setPlainText(QStringLiteral("洗车(1次*30.5元);"));
    click(editor, "PNGButton2");
    saveAndConfirm(editor);
    // 100 - 30.5 = 69.5 after the bill; its points rose by 30.5 from 5.
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 69.5);
    const std::string original = scalar("SELECT row_id FROM wxconsumer");
    // The stored bill offers 冲正.
    auto *reverse = child<QWidget>(editor, "btnReverse");
    ASSERT_TRUE(reverse->isVisible());
    closeTips();
    EXPECT_TRUE(saveAndConfirmWith(editor, "btnReverse")
                    .startsWith(QStringLiteral("冲正消费单") + QString::fromStdString(original) + QStringLiteral("（张三，30.5元）?")));
    // The reversal is a new row whose reverses column holds the original's row_id.
    const std::string reversal = scalar("SELECT row_id FROM wxconsumer WHERE reverses=" + original);
    ASSERT_FALSE(reversal.empty());
    EXPECT_EQ(tips(), QStringList{QStringLiteral("已冲正，冲正单号") + QString::fromStdString(reversal)});
    // Balance and points exactly as before the bill; both rows stay.
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 100);
    EXPECT_EQ(number("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 5);
    EXPECT_EQ(scalar("SELECT amount FROM wxconsumer WHERE row_id=" + reversal), "-30.5");
    EXPECT_EQ(scalar("SELECT eventmsg FROM WXloginlog WHERE eventtype='" + reversal + "'"), "冲正消费单" + original);
    // The editor shows the reversal now, which offers no 冲正 of its own.
    ClientDataSet &bills = page->dataSet();
    // Both rows are listed, the reversal is current, and the amounts net to 0.
    EXPECT_EQ(bills.recordCount(), 2);
    EXPECT_EQ(bills.asText("row_id"), reversal);
    EXPECT_FALSE(reverse->isVisible());
    EXPECT_EQ(billTotals(bills).amount, 0);

    // From the list: the original is refused the second time, the reversal
    // cannot be reversed; nothing is written.
    click(editor, "btClose");
    const struct {
        std::string rowId;
        QString tip;
    } refused[] = {
        {original, QStringLiteral("此消费单已冲正过（冲正单号%1），不能再次冲正").arg(QString::fromStdString(reversal))},
        {reversal, QStringLiteral("这是冲正单，冲正单不能再冲正")},
    };
    // For each row: make it current, try 冲正, expect its refusal tip and no question.
    for (const auto &r : refused) {
        closeTips();
        // The key is given as a 64-bit integer to match row_id's value type.
        ASSERT_TRUE(bills.locate("row_id", Value{std::int64_t{std::stoll(r.rowId)}}));
        click(page, "btnReverse");
        EXPECT_EQ(tips(), QStringList{r.tip});
        auto *question = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        EXPECT_TRUE(!question || !question->isVisible());
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "2");
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 100);
}

TEST_F(BillPageTest, AReversalFromTheListShowsBothRowsAndNetsTheTotal)
{
    const long long card = addCard("李四", "wx-l", 50, 0);
    // The service's clock is set so that saveBill stamps the bill with today's date and the search
    // finds it.
    service->setClock([this] { return now; }); // today, as the page sees it
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-l";
    bill.cusName = "李四";
    bill.amount = 12.5;
    ledger::saveBill(*service, bill);
    addBill("路人", "2026-12-12 09:00:00", 8);
    search(QString());
    // 12.5 + 8 = 20.5 before the reversal. Afterwards the list adds the -12.5 row and the total
    // becomes 8.
    EXPECT_EQ(footer("amount"), QStringLiteral("20.5"));
    ClientDataSet &bills = page->dataSet();
    ASSERT_TRUE(bills.locate("cus_name", Value{std::string("李四")}));
    EXPECT_TRUE(saveAndConfirmWith(page, "btnReverse").startsWith(QStringLiteral("冲正消费单")));
    EXPECT_EQ(listed(), (std::vector<std::string>{"李四", "路人", "李四"}));
    EXPECT_EQ(footer("amount"), QStringLiteral("8"));
    EXPECT_EQ(number("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), 50);

    // A bill purged by another PC after it was listed: a clear message,
    // nothing written.
    ASSERT_TRUE(bills.locate("cus_name", Value{std::string("路人")}));
    // The bill is deleted after being listed, so the reversal finds no bill. The list still shows
    // three rows while the table keeps two.
    service->execute("DELETE FROM wxconsumer WHERE cus_name='路人'");
    closeTips();
    saveAndConfirmWith(page, "btnReverse");
    ASSERT_EQ(tips().size(), 1);
    EXPECT_TRUE(tips().first().startsWith(QStringLiteral("无法冲正!! 消费单 "))) << tips().first().toStdString();
    EXPECT_TRUE(tips().first().endsWith(QStringLiteral("已不存在（可能已被清除），没有冲正。")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM wxconsumer"), "2");
    EXPECT_EQ(bills.recordCount(), 3);
}

TEST_F(BillPageTest, GridSettingsHideAndMoveColumnsOfTheBillList)
{
    addBill("王五", "2026-12-12 08:00:00", 6.5, "金卡");
    search(QString());
    ASSERT_EQ(listed(), std::vector<std::string>{"王五"});
    // Lists the visible column titles in display order, so hidden columns and moves both show up.
    const auto shownTitles = [](DataGrid *g) {
        QStringList out;
        for (int pos = 0; pos < g->gridColumnCount(); ++pos)
            if (!g->isColumnHidden(g->columnAtPosition(pos)))
                out << g->column(g->columnAtPosition(pos)).title;
        return out;
    };
    const QStringList before = shownTitles(grid());

    // 取消 first: nothing changes.
    QTest::mouseClick(child<QAbstractButton>(page, "btOption"), Qt::LeftButton);
    GridColumnChooser *chooser = nullptr;
    // The chooser may appear after the click returns, so the check polls until it is visible.
    QTRY_VERIFY((chooser = page->findChild<GridColumnChooser *>()) && chooser->isVisible());
    auto *list = child<QTableWidget>(chooser, "lvColumns");
    ASSERT_TRUE(list);
    // Unchecking and then cancelling must leave the columns as they were.
    list->item(0, 0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(chooser, "btnCancel"), Qt::LeftButton);
    QTRY_VERIFY(!page->findChild<GridColumnChooser *>());
    EXPECT_EQ(shownTitles(grid()), before);

    // 消费内容 hidden, 金额 moved second (the first column's total is the count).
    QTest::mouseClick(child<QAbstractButton>(page, "btOption"), Qt::LeftButton);
    QTRY_VERIFY((chooser = page->findChild<GridColumnChooser *>()) && chooser->isVisible());
    list = child<QTableWidget>(chooser, "lvColumns");
    ASSERT_EQ(list->item(3, 1)->text(), QStringLiteral("消费内容"));
    // Row 3 is unchecked. Row 4 moved up three times lands at position 1, the second column, since
    // hidden rows still count.
    list->item(3, 0)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(list->item(4, 1)->text(), QStringLiteral("金额"));
    list->setCurrentCell(4, 1);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QPushButton>(chooser, "btnUp"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(chooser, "btnOk"), Qt::LeftButton);
    QTRY_VERIFY(!page->findChild<GridColumnChooser *>());

    QStringList expected = before;
    expected.removeOne(QStringLiteral("消费内容"));
    expected.removeOne(QStringLiteral("金额"));
    expected.insert(1, QStringLiteral("金额"));
    EXPECT_EQ(shownTitles(grid()), expected);
    EXPECT_EQ(footer("amount"), QStringLiteral("6.5"));
    // The choice is stored in the DBgrid table under the grid's key.
    EXPECT_EQ(scalar("SELECT Column_Visible FROM DBgrid WHERE DBGrid_No='consumer' AND Column_FieldName='descript'"),
              "0");
    EXPECT_EQ(scalar("SELECT Column_Site FROM DBgrid WHERE DBGrid_No='consumer' AND Column_FieldName='amount'"), "1");
    QWidget holder;
    // A page built anew reads the stored layout and shows the same columns.
    TfrPage2 again(*context, main.get(), &holder);
    EXPECT_EQ(shownTitles(child<DataGrid>(&again, "DBGrid1")), expected);
}

} // namespace
} // namespace tallyon::test
