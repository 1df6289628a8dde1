// The member card editor and the recharge overlay driven as a user would:
// adding a member with a class and saving it again, recharges through the
// ledger, bad amounts, a wxid held by another card, database errors and
// closing with unsaved edits.
#include "memberfixture.h"

#include "catalogtreeview.h"
#include "dataerrortext.h"
#include "datagrid.h"
#include "imagebutton.h"
#include "pgfixture.h"
#include "shellevents.h"
#include "tfrconfirm.h"
#include "tfrgetwxid.h"
#include "tfrrecharge.h"
#include "tfrrechargereport.h"
#include "tfrvipedit.h"

#include <QLineEdit>
#include <QApplication>

namespace tallyon::test {

namespace {

// Every helper below drives the screens by widget object name and by simulated mouse and keyboard
// input. The tests therefore pass through the same signal paths an operator would, rather than
// calling the screens' slots.
class VipEditTest : public MemberScreensTest {
protected:
    /// Searches for text and opens the editor on the first row found.
    TfrVipEdit *openMember(const QString &text)
    {
        // Returns null when the search leaves the grid hidden, so the caller's ASSERT_TRUE stops
        // the test instead of clicking a grid that is not there.
        search(text);
        DataGrid *grid = page->grid();
        if (!grid->isVisible())
            return nullptr;
        // The click lands on column 1 of row 0. The single click selects the row first, and the
        // double click on the same point then opens the editor on that selected row.
        const QRect first = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        // Whatever the page holds after the double click; null means no editor was opened.
        return page->vipEdit();
    }
    TfrVipEdit *openNewMember()
    {
        // btnAdd opens the editor on a fresh, unsaved record; the first test checks its mode as
        // VipEditMode::NewMember.
        QTest::mouseClick(child<ImageButton>(page, "btnAdd"), Qt::LeftButton);
        return page->vipEdit();
    }
    void click(QObject *parent, const char *name) { QTest::mouseClick(child<QWidget>(parent, name), Qt::LeftButton); }
    // selectAll before typing makes the typed text replace the box's content instead of being
    // appended to it. For example, a balance box already reading "0" would otherwise end up with
    // the old digits in front of the new ones.
    void type(QObject *parent, const char *name, const QString &text)
    {
        auto *edit = child<QLineEdit>(parent, name);
        edit->selectAll();
        typeText(edit, text);
    }
    // Reads isEnabled only; a hidden but enabled widget still counts as enabled here.
    bool enabled(QObject *parent, const char *name) { return child(parent, name)->isEnabled(); }
    /// Opens the recharge overlay of editor.
    TfrRecharge *openRecharge(TfrVipEdit *editor)
    {
        // PNGButton2 on the editor is the recharge button. The overlay is taken from the main
        // window, and qobject_cast gives null when the current overlay is not a TfrRecharge.
        click(editor, "PNGButton2");
        return qobject_cast<TfrRecharge *>(main->CurrentOverlay());
    }
    // Panel1 on the main window hosts the overlays, so its visibility tells whether any overlay is
    // still up.
    bool overlayShown() const { return child(main.get(), "Panel1")->isVisible(); }
    /// The question of the confirmation overlay showing now; "确定" pressed
    /// when yes, else its close button.
    QString answer(bool yes)
    {
        // An empty string is returned when no confirmation is showing. A test comparing it with
        // the expected question then fails with a readable mismatch rather than crashing.
        auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        if (!confirm || !confirm->isVisible())
            return QString();
        const QString question = child<QLabel>(confirm, "Label1")->text();
        // What the operator sees: the text and both buttons.
        EXPECT_TRUE(child(confirm, "Label1")->isVisible());
        EXPECT_TRUE(child(confirm, "PNGButton2")->isVisible());
        EXPECT_TRUE(child(confirm, "PNGButton1")->isVisible());
        // "No" goes through btCloseClick directly, not a mouse click on the close button.
        if (yes)
            click(confirm, "PNGButton2");
        else
            confirm->btCloseClick();
        // settle runs the work triggered by the answer, such as database writes and tips, before
        // the caller inspects the database.
        settle();
        return question;
    }
    std::string cardValue(long long rowId, const char *column)
    {
        // The column comes from the tests' own literals and rowId is a number, so plain
        // concatenation builds the query. The result is the stored text, e.g. "170.5" for a
        // balance.
        return scalar(std::string("SELECT ") + column + " FROM wxVIPcard WHERE row_id=" + std::to_string(rowId));
    }
};

TEST_F(VipEditTest, AddAMemberWithAClassThenEditAndSaveItAgain)
{
    TfrVipEdit *editor = openNewMember();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->mode(), VipEditMode::NewMember);
    // A new card starts with a balance of "0".
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit7")->text(), QStringLiteral("0"));
    // Before the first save there is no stored row, so both appending and recharging are off.
    EXPECT_FALSE(enabled(editor, "btnApp"));
    EXPECT_FALSE(enabled(editor, "PNGButton2"));

    type(editor, "DBEdit2", QStringLiteral("O'Neil"));
    type(editor, "DBEdit4", QStringLiteral("13800000000"));
    // 选择类别 toggles the class catalog.
    click(editor, "btnFind");
    // The first click opens the catalog as a sub-screen; the second click on the same button
    // closes it again.
    ASSERT_TRUE(editor->subScreen());
    click(editor, "btnFind");
    settle();
    EXPECT_EQ(editor->subScreen(), nullptr);
    EXPECT_FALSE(child(editor, "Panel0")->isVisible());
    // Opened again, a pick fills the class and closes the catalog.
    click(editor, "btnFind");
    auto *tree = child<CatalogTreeView>(editor, "TreeView");
    ASSERT_TRUE(tree);
    // expandAll and processEvents lay out the nested class items, so the recursive match finds
    // them and visualRect gives a real position.
    tree->expandAll();
    QApplication::processEvents();
    // MatchStartsWith with a limit of one hit; exactly one item must start with the class text.
    const QModelIndexList gold = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                      QStringLiteral("金卡会员"), 1,
                                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(gold.size(), 1);
    // Scrolling first keeps the double-click point inside the viewport.
    tree->scrollTo(gold.front());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(gold.front()).center());
    settle();
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit6")->text(), QStringLiteral("金卡会员"));
    EXPECT_EQ(editor->subScreen(), nullptr);

    click(editor, "btnSave");
    settle();
    // The expected tip ends in a space, and the comparison is exact.
    EXPECT_EQ(tips(), QStringList{QStringLiteral("已保存! ")});
    // The SQL doubles the apostrophe. One match proves the name went through the save with its
    // quote intact.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='O''Neil'"), 1);
    const long long rowId = std::stoll(scalar("SELECT row_id FROM wxVIPcard WHERE cus_name='O''Neil'"));
    EXPECT_EQ(cardValue(rowId, "class_name"), "金卡会员");
    EXPECT_EQ(cardValue(rowId, "cus_tel"), "13800000000");
    EXPECT_EQ(cardValue(rowId, "balances"), "0");
    // The record is the stored row now: its key, no pending change.
    ClientDataSet &cds = page->dataSet();
    // After the insert the data set carries the generated row_id and no pending change; that is
    // what turns on append, recharge and history.
    EXPECT_EQ(cds.asInt("row_id"), rowId);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_TRUE(enabled(editor, "btnApp"));
    EXPECT_TRUE(enabled(editor, "PNGButton2"));
    EXPECT_TRUE(enabled(editor, "btnHissory"));

    // Editing it again saves as a change of that row, not a second member.
    closeTips();
    type(editor, "DBEdit3", QStringLiteral("小欧"));
    // A single typed character is a pending edit, and that alone switches recharge off.
    EXPECT_FALSE(enabled(editor, "PNGButton2"));
    click(editor, "btnSave");
    // The tip counts the saved changes: one here, for the nickname.
    EXPECT_EQ(tips(), QStringList{QStringLiteral("1 项修改保存成功!!")});
    EXPECT_EQ(cardValue(rowId, "nickname"), "小欧");
    // Still a single row with this name, so the second save was an update of the same row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='O''Neil'"), 1);
    EXPECT_EQ(cds.changeCount(), 0);

    // Saving without a change sends nothing and says nothing.
    closeTips();
    click(editor, "btnSave");
    EXPECT_TRUE(tips().isEmpty());

    // 增加 appends the next member.
    click(editor, "btnApp");
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), QString());
    // Append leaves the data set in Insert state with blank fields, ready for another member.
    EXPECT_EQ(cds.state(), DataSetState::Insert);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(VipEditTest, ANameIsRequired)
{
    TfrVipEdit *editor = openNewMember();
    ASSERT_TRUE(editor);
    type(editor, "DBEdit4", QStringLiteral("123"));
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("必须填写实名")});
    // The table already holds one row before any member is added, so a count of 1 means the
    // refused save inserted nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard"), 1);
}

TEST_F(VipEditTest, RechargeOf50On120_5Shows170_5AndWritesOneHistoryRow)
{
    // addCard returns the new card's row_id; 120.5 is the starting balance.
    const long long card = addCard("张三", "wx_z", "", 120.5);
    TfrVipEdit *editor = openMember(QStringLiteral("张三"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(enabled(editor, "PNGButton2"));
    // The notice says the recharge cannot be lost, because it cannot.
    EXPECT_EQ(child<QLabel>(editor, "Label5")->text(),
              QStringLiteral("说明：每次充值都在一个事务中读取并写入卡内余额，多处同时充值也不会丢失。"));
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(child<QLabel>(overlay, "Label0")->text(), QStringLiteral("当前会员帐号余额：120.5元"));
    EXPECT_EQ(child<QLabel>(overlay, "Label2")->text(),
              QStringLiteral("说明：这里只是会员卡逻辑充值，并没有现金到帐，如果要现金到帐可由客户在微信支付充值。"));
    EXPECT_TRUE(child(overlay, "Edit1")->isVisible());
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(child(main.get(), "Panel1")->size(), QSize(380, 300));

    type(overlay, "Edit1", QStringLiteral("50"));
    // Return in the amount box has the same effect as the save button.
    QTest::keyClick(child(overlay, "Edit1"), Qt::Key_Return);
    settle();
    // Nothing is written before the question is answered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);
    // The question shows the new balance: 120.5 + 50 = 170.5.
    EXPECT_EQ(answer(true), QStringLiteral("为 张三 充值 50 元，充值后余额 170.5 元?"));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(tips(), QStringList{QStringLiteral("充值成功!")});
    EXPECT_EQ(cardValue(card, "balances"), "170.5");
    EXPECT_FALSE(cardValue(card, "regdate").empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 1);
    // Amounts come back as SQLite real text, so 50 reads "50.0" while the balance reads "170.5".
    EXPECT_EQ(scalar("SELECT amount || '/' || balances || '/' || wxid || '/' || cus_name FROM wxrecharge"),
              "50.0/170.5/wx_z/张三");
    // The grid's row shows the stored card, with nothing left to save.
    ClientDataSet &cds = page->dataSet();
    // The data set is reloaded from the stored card rather than patched by hand: the balance,
    // regdate, an empty change log, the balance box and the grid footer all agree with the
    // database.
    EXPECT_EQ(cds.asDouble("balances"), 170.5);
    EXPECT_EQ(cds.asText("regdate"), cardValue(card, "regdate"));
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit7")->text(), QStringLiteral("170.5"));
    EXPECT_EQ(page->grid()->footerCell(page->grid()->columnOfField(QStringLiteral("balances"))).text,
              QStringLiteral("170.5"));

    // A negative amount lowers the balance, and the question says so.
    overlay = openRecharge(editor);
    type(overlay, "Edit1", QStringLiteral("-20"));
    click(overlay, "btnSave");
    // For a negative amount the verb changes to 扣减 and the amount is shown without its sign: 170.5
    // − 20 = 150.5.
    EXPECT_EQ(answer(true), QStringLiteral("为 张三 扣减 20 元，扣减后余额 150.5 元?"));
    EXPECT_EQ(cardValue(card, "balances"), "150.5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 2);
    // Cancelling the question writes nothing.
    overlay = openRecharge(editor);
    type(overlay, "Edit1", QStringLiteral("5"));
    click(overlay, "btnSave");
    // The question still shows the would-be result (150.5 + 5 = 155.5), but cancelling it leaves
    // the balance at 150.5 and the ledger at two rows.
    EXPECT_EQ(answer(false), QStringLiteral("为 张三 充值 5 元，充值后余额 155.5 元?"));
    EXPECT_EQ(cardValue(card, "balances"), "150.5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 2);
}

TEST_F(VipEditTest, ARechargeOnAStaleGridUsesTheStoredBalance)
{
    const long long card = addCard("李四", "wx_l", "", 100);
    TfrVipEdit *editor = openMember(QStringLiteral("李四"));
    ASSERT_TRUE(editor);
    // The editor shows the balance as loaded with the grid: 100.
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit7")->text(), QStringLiteral("100"));
    // Another PC recharges meanwhile.
    service->execute("UPDATE wxVIPcard SET balances=300 WHERE row_id=" + std::to_string(card));

    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    // Opening the overlay reads the stored balance (300), not the grid's stale 100.
    EXPECT_EQ(child<QLabel>(overlay, "Label0")->text(), QStringLiteral("当前会员帐号余额：300元"));
    // And once more between opening the overlay and pressing the button:
    // the question shows the balance the recharge will make.
    service->execute("UPDATE wxVIPcard SET balances=310 WHERE row_id=" + std::to_string(card));
    type(overlay, "Edit1", QStringLiteral("50"));
    click(overlay, "btnSave");
    const QString question = answer(false);
    // The question is built from the balance read when the button is pressed: 310 + 50 = 360.
    EXPECT_EQ(question, QStringLiteral("为 李四 充值 50 元，充值后余额 360 元?"));
    // And once more while the question shows: the ledger adds to what is
    // stored when the operator says yes.
    overlay = openRecharge(editor);
    type(overlay, "Edit1", QStringLiteral("50"));
    click(overlay, "btnSave");
    service->execute("UPDATE wxVIPcard SET balances=320 WHERE row_id=" + std::to_string(card));
    // Between question and answer the stored balance became 320. The write adds the amount to
    // whatever is stored at that moment (320 + 50 = 370), not to the 360 the question showed.
    answer(true);
    EXPECT_EQ(cardValue(card, "balances"), "370");
    EXPECT_EQ(page->dataSet().asDouble("balances"), 370);
    // Only one ledger row exists because the first question was cancelled, and it records the
    // balance actually written.
    EXPECT_EQ(scalar("SELECT balances FROM wxrecharge"), "370");
}

TEST_F(VipEditTest, RechargeIsOffWhileTheCardHasUnsavedEdits)
{
    addCard("王五", "wx_w", "", 10);
    TfrVipEdit *editor = openMember(QStringLiteral("王五"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(enabled(editor, "PNGButton2"));
    type(editor, "DBEdit5", QStringLiteral("新地址"));
    EXPECT_FALSE(enabled(editor, "PNGButton2"));
    // Posted but not saved: still off.
    page->dataSet().post();
    EXPECT_FALSE(enabled(editor, "PNGButton2"));
    // Calling rechargeCard directly, which bypasses the disabled button, also refuses and writes
    // nothing.
    EXPECT_FALSE(editor->rechargeCard(10));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);
    click(editor, "btnSave");
    // The save empties the change log, and recharge comes back on.
    EXPECT_TRUE(enabled(editor, "PNGButton2"));
}

TEST_F(VipEditTest, RefusedAmountsWriteNothingAndSayWhy)
{
    const long long card = addCard("赵六", "wx_6", "", 10);
    TfrVipEdit *editor = openMember(QStringLiteral("赵六"));
    ASSERT_TRUE(editor);
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    auto *edit = child<QLineEdit>(overlay, "Edit1");
    const std::string notPlain = "不是金额：只能写数字，可带一个小数点和开头的正负号";
    // Each entry pairs a raw amount with the exact tip it must produce, covering the empty,
    // not-a-number, out-of-range, too-many-decimals and zero cases.
    const std::pair<const char *, std::string> refused[] = {
        {"", "充值金额不能为空"},
        {"-", "充值金额“-”" + notPlain},
        {"1.2.3", "充值金额“1.2.3”" + notPlain},
        {"abc", "充值金额“abc”" + notPlain},
        {"1e400", "充值金额“1e400”" + notPlain}, // pasted: the key filter never sees it
        {"99999999999999", "充值金额“99999999999999”超出范围（最大99999999.9999）"},
        {"100000000", "充值金额“100000000”超出范围（最大99999999.9999）"},
        {"0.00001", "充值金额“0.00001”最多4位小数"},
        {"0", "充值金额不能为0"},
        {"0.00", "充值金额不能为0"},
    };
    for (const auto &[text, tip] : refused) {
        SCOPED_TRACE(text);
        closeTips();
        // setText bypasses the key filter, as a paste does, so the check made at save time sees
        // the raw text.
        edit->setText(QString::fromLatin1(text));
        click(overlay, "btnSave");
        settle();
        EXPECT_EQ(tips(), QStringList{QString::fromStdString(tip)});
        // A refusal shows no question, so the recharge overlay stays current.
        EXPECT_EQ(main->CurrentOverlay(), overlay); // no question, the overlay stays
        EXPECT_EQ(cardValue(card, "balances"), "10");
        EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);
    }
    // The largest amount one entry may hold is taken.
    edit->setText(QStringLiteral("99999999.9999"));
    click(overlay, "btnSave");
    // The per-entry maximum is accepted even though the resulting balance, 10 + 99999999.9999 =
    // 100000009.9999, is larger than that maximum.
    EXPECT_EQ(answer(true), QStringLiteral("为 赵六 充值 99999999.9999 元，充值后余额 100000009.9999 元?"));
    EXPECT_EQ(cardValue(card, "balances"), "100000009.9999");
    overlay = openRecharge(editor);
    edit = child<QLineEdit>(overlay, "Edit1");
    // Typing: "." first and "-" later are discarded; "1.2.3" can be typed.
    edit->clear();
    // The key filter drops the leading ".", the "-" that is not first and the "x", leaving "5".
    typeText(edit, QStringLiteral(".5-x"));
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    edit->clear();
    typeText(edit, QStringLiteral("-1.2.3"));
    // "-1.2.3" gets past the key filter; it is the check made at save time that refuses such text.
    EXPECT_EQ(edit->text(), QStringLiteral("-1.2.3"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(VipEditTest, AWxidHeldByAnotherCardIsRefused)
{
    addCard("甲", "o_taken", "", 0);
    // The second card starts with an empty wxid.
    const long long b = addCard("乙", "", "", 0);
    TfrVipEdit *editor = openMember(QStringLiteral("乙"));
    ASSERT_TRUE(editor);
    // 获取: the member scans; the prompt hands the id to the editor.
    click(editor, "PNGButton1");
    ASSERT_TRUE(qobject_cast<TfrGetWxid *>(main->CurrentOverlay()));
    // postNotice stands in for the scan. Delivery is asynchronous, so the next line polls for up
    // to two seconds until the editor's wxid box shows the id.
    postNotice(NoticeKind::Identify, QStringLiteral("o_taken"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLineEdit>(editor, "DBEdit1")->text() == QStringLiteral("o_taken"); }, 2000));

    closeTips();
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("此微信id已属于会员“甲”，不能重复使用")});
    // The stored card keeps its empty wxid after the refusal.
    EXPECT_EQ(cardValue(b, "wxid"), "");
    // The edit stays, ready for another scan.
    EXPECT_EQ(page->dataSet().asText("wxid"), "o_taken");
    EXPECT_TRUE(enabled(editor, "btnSave"));

    // A new member cannot take it either.
    page->dataSet().cancelUpdates();
    closeTips();
    click(editor, "btClose");
    settle();
    TfrVipEdit *fresh = openNewMember();
    ASSERT_TRUE(fresh);
    type(fresh, "DBEdit2", QStringLiteral("丙"));
    // cbWX is the same entry point the scan prompt uses to hand an id to the editor.
    fresh->cbWX(QStringLiteral("o_taken"));
    click(fresh, "btnSave");
    // The id is still held by the first card only, and the new member was not inserted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='o_taken'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='丙'"), 0);
}

TEST_F(VipEditTest, ADatabaseErrorWhileSavingIsShownAndNothingIsWritten)
{
    // The trigger makes every insert into wxVIPcard fail with the message "disk full", which
    // stands in for a storage error.
    service->execute("CREATE TRIGGER refuse_members BEFORE INSERT ON wxVIPcard BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    TfrVipEdit *editor = openNewMember();
    ASSERT_TRUE(editor);
    type(editor, "DBEdit2", QStringLiteral("丁"));
    click(editor, "btnSave");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("disk full"))) << errors.front().toStdString();
    // Back to the single row that was there before the save, so nothing was inserted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard"), 1);
    // The screen is still there with the typed member; once the database
    // takes rows again the same click stores it.
    EXPECT_EQ(page->vipEdit(), editor);
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), QStringLiteral("丁"));
    service->execute("DROP TRIGGER refuse_members");
    click(editor, "btnSave");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='丁'"), 1);
    // takeErrors returns the list; a size of 1 means the retry after dropping the trigger reported
    // no new error.
    EXPECT_EQ(takeErrors().size(), 1); // the refused save's only: the second click reported nothing
}

/// The card editor on the shop's server, for what only a server does.
class VipEditOnServerTest : public VipEditTest {
protected:
    // Points the fixture's data service at the PgTestDb server instead of the default target, so
    // the connection can be cut.
    DataServiceFactory targetFactory() const override { return server.factory(); }
    PgTestDb server;
};

TEST_F(VipEditOnServerTest, ARechargeWithTheServerDownStoresNothingAndSaysSoInChinese)
{
    // The test can stop only a server the test cluster owns itself.
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
    const long long card = addCard("辛", "wx_11", "", 70);
    TfrVipEdit *editor = openMember(QStringLiteral("辛"));
    ASSERT_TRUE(editor);
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    closeTips();
    type(overlay, "Edit1", QStringLiteral("30"));
    click(overlay, "btnSave");
    settle();
    // The server is halted after the question is shown and resumed right after the answer, so only
    // the recharge write meets a down server.
    PgCluster::instance().halt();
    answer(true);
    PgCluster::instance().resume();
    // The operator's words, the server's under 详细信息, and no tip that
    // would run under its button.
    ASSERT_EQ(errors.size(), 1);
    // The error text opens with the message for DataErrorKind::ServerUnreachable, and the server's
    // own text follows after a "详细信息：" line.
    EXPECT_TRUE(errors.front().startsWith(QString::fromStdString(dataErrorMessage(DataErrorKind::ServerUnreachable))))
        << errors.front().toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("\n详细信息：Cannot connect to the database server"))) << errors.front().toStdString();
    EXPECT_TRUE(tips().isEmpty()) << tips().join(QLatin1Char('|')).toStdString();
    // Neither the balance nor the ledger changed.
    EXPECT_EQ(cardValue(card, "balances"), "70");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);
    errors.clear();
}

TEST_F(VipEditTest, ARechargeTheDatabaseRefusesWritesNothingAndKeepsTheOverlay)
{
    const long long card = addCard("辛", "wx_11", "", 70);
    TfrVipEdit *editor = openMember(QStringLiteral("辛"));
    ASSERT_TRUE(editor);
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    // The history row fails after the card's balance was already changed
    // inside the same transaction.
    service->execute("CREATE TRIGGER refuse_recharges BEFORE INSERT ON wxrecharge "
                     "BEGIN SELECT RAISE(ABORT, 'no space left'); END");
    closeTips();
    type(overlay, "Edit1", QStringLiteral("30"));
    click(overlay, "btnSave");
    settle();
    answer(true);
    ASSERT_EQ(tips().size(), 1);
    // The tip begins with 充值失败! and may carry more text after it.
    EXPECT_TRUE(tips().front().startsWith(QStringLiteral("充值失败! "))) << tips().front().toStdString();
    EXPECT_EQ(cardValue(card, "balances"), "70");
    // The data set also still shows 70, so the failed recharge left no local change behind.
    EXPECT_EQ(page->dataSet().asDouble("balances"), 70);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);

    // It works once the database does.
    service->execute("DROP TRIGGER refuse_recharges");
    overlay = openRecharge(editor);
    type(overlay, "Edit1", QStringLiteral("30"));
    click(overlay, "btnSave");
    // With the trigger gone the same steps succeed: 70 + 30 = 100, and the overlay closes.
    answer(true);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(cardValue(card, "balances"), "100");
}

TEST_F(VipEditTest, AChangeSetTheDatabaseRefusesKeepsTheEdits)
{
    const long long card = addCard("戊", "wx_8", "", 0);
    TfrVipEdit *editor = openMember(QStringLiteral("戊"));
    ASSERT_TRUE(editor);
    // Deleting the row behind the open editor means the later update finds no row to change.
    service->execute("DELETE FROM wxVIPcard WHERE row_id=" + std::to_string(card));
    type(editor, "DBEdit4", QStringLiteral("555"));
    click(editor, "btnSave");
    // The "1" in the tip is compared exactly as it appears.
    EXPECT_EQ(tips(), QStringList{QStringLiteral("无法保存!! 1")});
    // The refused change stays in the change log, with the typed phone number kept, so it can be
    // saved again.
    EXPECT_EQ(page->dataSet().changeCount(), 1);
    EXPECT_EQ(page->dataSet().asText("cus_tel"), "555");
}

TEST_F(VipEditTest, ClosingDropsUnsavedEditsAndTheOverlayForgetsTheEditor)
{
    const long long card = addCard("己", "wx_9", "", 40);
    TfrVipEdit *editor = openMember(QStringLiteral("己"));
    ASSERT_TRUE(editor);
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    type(editor, "DBEdit2", QStringLiteral("改名"));
    EXPECT_EQ(page->dataSet().asText("cus_name"), "改名");
    // Closed as the page closes it (the overlay covers the close button,
    // which would ask first).
    editor->btCloseClick();
    settle();
    EXPECT_EQ(page->vipEdit(), nullptr);
    // The grid shows the stored member again.
    EXPECT_EQ(page->dataSet().asText("cus_name"), "己");
    EXPECT_EQ(page->dataSet().changeCount(), 0);
    EXPECT_EQ(cardValue(card, "cus_name"), "己");

    // The overlay still shows, but its editor is gone: nothing happens.
    EXPECT_EQ(overlay->editor(), nullptr);
    type(overlay, "Edit1", QStringLiteral("5"));
    click(overlay, "btnSave");
    EXPECT_EQ(cardValue(card, "balances"), "40");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 0);
}

TEST_F(VipEditTest, NoticesReachTheRechargeOverlayThroughThePage)
{
    addCard("庚", "wx_10", "", 1);
    TfrVipEdit *editor = openMember(QStringLiteral("庚"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(openRecharge(editor));
    closeTips();
    NoticeEvent notice(EventType::WM_RDMMSG, NoticeKind::LinkError, QStringLiteral("relay down"));
    // sendEvent delivers the notice to the page synchronously; the tip may still appear later,
    // hence the polling wait.
    QCoreApplication::sendEvent(page, &notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tips().isEmpty(); }, 2000));
    // The expected tip has two spaces before the 0 and is compared exactly.
    EXPECT_EQ(tips(), QStringList{QStringLiteral("relay down  0")});
}

TEST_F(VipEditTest, NamesakesWithoutWxidKeepSeparateHistories)
{
    // Two members named 张三, neither scanned: each recharge is recorded on
    // its own card and each history shows its own.
    const long long first = addCard("张三", "", "", 0);
    const long long second = addCard("张三", "", "", 0);
    auto rechargeAndHistory = [&](long long card, const QString &amountText) -> std::vector<double> {
        search(QStringLiteral("张三"));
        DataGrid *grid = page->grid();
        // locate moves to the card by row_id. recNo is one-based, so subtracting one gives the
        // grid row; a failed locate gives -1, which the next check catches.
        const int row = page->dataSet().locate("row_id", Value{std::int64_t{card}}) ? page->dataSet().recNo() - 1 : -1;
        EXPECT_GE(row, 0);
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        TfrVipEdit *editor = page->vipEdit();
        EXPECT_TRUE(editor);
        if (!editor)
            return {};
        TfrRecharge *overlay = openRecharge(editor);
        type(overlay, "Edit1", amountText);
        click(overlay, "btnSave");
        answer(true);
        click(editor, "btnHissory");
        auto *history = qobject_cast<TfrRechargeReport *>(editor->subScreen());
        std::vector<double> amounts;
        // The amounts are read from the history screen's own data set, one per record, in its
        // order.
        for (int r = 0; history && r < history->dataSet().recordCount(); ++r)
            amounts.push_back(valueToDouble(history->dataSet().valueAt(r, history->dataSet().fieldIndex("amount"))));
        editor->btCloseClick();
        settle();
        return amounts;
    };
    EXPECT_EQ(rechargeAndHistory(first, QStringLiteral("10")), (std::vector<double>{10}));
    EXPECT_EQ(rechargeAndHistory(second, QStringLiteral("20")), (std::vector<double>{20}));
    // The first card's history lists both of its recharges (10 and 1) and never the second card's
    // 20.
    EXPECT_EQ(rechargeAndHistory(first, QStringLiteral("1")), (std::vector<double>{10, 1}));
    // The ledger keys each row by card_id, so namesakes without a wxid stay apart. Rows appear in
    // insertion order, with amounts as real text.
    EXPECT_EQ(scalar("SELECT group_concat(card_id || ':' || amount, ' ') FROM wxrecharge"),
              std::to_string(first) + ":10.0 " + std::to_string(second) + ":20.0 " + std::to_string(first) + ":1.0");
}

TEST_F(VipEditTest, BlankAndOverlongNamesAreRefused)
{
    TfrVipEdit *editor = openNewMember();
    ASSERT_TRUE(editor);
    struct Case {
        const char *field;
        QString text;
        QString tip;
    };
    const Case cases[] = {
        {"DBEdit2", QStringLiteral("   "), QStringLiteral("必须填写实名")},
        {"DBEdit2", QString(51, u'名'), QStringLiteral("名称最长50个字，现在有51个字")},
        {"DBEdit3", QString(101, u'昵'), QStringLiteral("昵称最长100个字，现在有101个字")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        closeTips();
        // A valid name goes in first, so in each case only c.field is invalid.
        type(editor, "DBEdit2", QStringLiteral("王五"));
        child<QLineEdit>(editor, c.field)->setText(c.text);
        // setText does not emit textEdited, so the signal is emitted by hand to push the text into
        // the record.
        Q_EMIT child<QLineEdit>(editor, c.field)->textEdited(c.text);
        click(editor, "btnSave");
        EXPECT_EQ(tips(), QStringList{c.tip});
        EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard"), 1);
        // The field is emptied after each case. For the name field the next iteration types a
        // valid name again.
        child<QLineEdit>(editor, c.field)->setText(QString());
        Q_EMIT child<QLineEdit>(editor, c.field)->textEdited(QString());
    }
    // Blanks around a name are dropped.
    closeTips();
    // Leading and trailing blanks are trimmed before the length and emptiness checks and before
    // storing.
    type(editor, "DBEdit2", QStringLiteral("  王五 "));
    click(editor, "btnSave");
    EXPECT_EQ(tips(), QStringList{QStringLiteral("已保存! ")});
    // The filter skips the row the table held before the test, leaving only the new member.
    EXPECT_EQ(scalar("SELECT cus_name FROM wxVIPcard WHERE wxid<>'0000'"), "王五");
}

TEST_F(VipEditTest, HistoryShowsTheMembersOwnRechargesOnly)
{
    addCard("同名", "wx_a", "", 0);
    addCard("同名", "wx_b", "", 0);
    // Three ledger rows are added for two cards with the same name, only one of them for wx_b.
    service->execute("INSERT INTO wxrecharge(wxid,cus_name,amount,balances) VALUES"
                     "('wx_a','同名',10,10),('wx_b','同名',99,99),('wx_a','同名',5,15)");
    // The search is by wxid, so the editor opens on the wx_b card.
    TfrVipEdit *editor = openMember(QStringLiteral("wx_b"));
    ASSERT_TRUE(editor);
    click(editor, "btnHissory");
    auto *history = qobject_cast<TfrRechargeReport *>(editor->subScreen());
    ASSERT_TRUE(history);
    // One record with amount 99 proves the history is filtered by the card's wxid, not by name.
    EXPECT_EQ(history->dataSet().recordCount(), 1);
    EXPECT_EQ(valueToDouble(history->dataSet().valueAt(0, history->dataSet().fieldIndex("amount"))), 99);
    // TransPnl1 is shown while the history sub-screen is open and hidden again once it closes.
    EXPECT_TRUE(child(editor, "TransPnl1")->isVisible());
    auto *grid = child<DataGrid>(history, "DBGrid1");
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->columnOfField(QStringLiteral("amount")) >= 0, true);
    click(history, "btClose");
    settle();
    EXPECT_EQ(editor->subScreen(), nullptr);
    EXPECT_FALSE(child(editor, "TransPnl1")->isVisible());
}

} // namespace
} // namespace tallyon::test
