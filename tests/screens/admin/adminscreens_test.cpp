// The administration screens driven offscreen from the home page's
// "系统管理" on a real database: settings, operators and switches, the
// administrator gate, purges with their scan, backup and restore, the log.
#include "adminrules.h"
#include "adminscreens.h"
#include "backup.h"
#include "datagrid.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "adminwindowfixture.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "shellevents.h"
#include "startup.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "tfrpage1.h"
#include "tfrqrcode.h"
#include "tfrsysdata.h"
#include "tfrsysdump.h"
#include "tfrsysinfo.h"
#include "tfrsyslog2.h"
#include "tfrsysman.h"
#include "tfrsysuser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace tallyon {
namespace {

namespace fs = std::filesystem;

class AdminScreens : public test::AdminWindowFixture {
protected:
    void beforeMainWindow() override
    {
        // Seeds one active operator (o_admin, invalid 0) and one inactive one (o_off, invalid 1).
        // Later tests rely on this insert order: o_admin is grid row 0 and o_off is row 1.
        service->execute("INSERT INTO WXuser(wxid, nickname, invalid) VALUES('o_admin', '老板', 0)");
        service->execute("INSERT INTO WXuser(wxid, nickname, invalid) VALUES('o_off', '旧店员', 1)");
        // The context's shop settings are reloaded from the shared data service, so checks against
        // context->shopSettings() start from what is stored.
        LoadShopSettings(context->sharedDataService(), context->shopSettings());
    }

    ::testing::AssertionResult waitForTip(QString text) const
    {
        // A tip shows a carriage return as a line break.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // QStringList::contains compares whole elements, so this waits up to 3000 ms for a tip
        // whose full text equals the expected text. A partial match does not count.
        if (QTest::qWaitFor([&] { return tips().contains(text); }, 3000))
            return ::testing::AssertionSuccess();
        // On timeout the failure lists every shown tip and reported error, so the message shows
        // what appeared instead.
        return ::testing::AssertionFailure() << "tips: " << tips().join(QLatin1Char('|')).toStdString()
                                             << " errors: " << errors.join(QLatin1Char('|')).toStdString();
    }
    /// Clicks a check box on its box, as the user does.
    static void tick(QCheckBox *box)
    {
        // A real mouse click goes through the widget's own event handling, so the screen's clicked
        // handlers run as they would for a user. setChecked would only change the state.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    std::string scalar(const std::string &sql)
    {
        const DataPacket p = service->query(sql);
        // Returns the first column of the first row as text. Both an empty result and a NULL value
        // give an empty string, for example a lookup of a dbSysvalue row that was deleted.
        return p.rows.empty() || isNull(p.rows.front().front()) ? std::string() : valueToText(p.rows.front().front());
    }
    // std::stoll throws on an empty string, so use this only for queries that always yield a
    // number, such as COUNT(*) or COALESCE(MAX(...), 0).
    long long count(const std::string &sql) { return std::stoll(scalar(sql)); }

    /// The hub, opened as the user does: "系统管理" on the home page.
    TfrSysMan *openHub()
    {
        // The button is looked up by object name under the home page. The hub is then found among
        // the home page's children, because the click creates it there.
        auto *option = child<ImageButton>(main->HomePage(), "btOption");
        EXPECT_TRUE(option);
        QTest::mouseClick(option, Qt::LeftButton);
        auto *hub = main->HomePage()->findChild<TfrSysMan *>();
        EXPECT_TRUE(hub && hub->isVisible());
        return hub;
    }
    void click(QObject *parent, const char *name)
    {
        auto *b = child<QAbstractButton>(parent, name);
        // ASSERT inside a void helper returns from the helper only. The calling test goes on after
        // the recorded failure.
        ASSERT_TRUE(b) << name;
        // A hidden button is refused, so a test cannot press something the user could not reach.
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    /// Presses "确定" on the open confirmation; returns its question.
    QString confirm()
    {
        // The confirmation is whatever overlay is current. When there is none, an empty question
        // is returned after the recorded failure.
        auto *c = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        EXPECT_TRUE(c);
        if (!c)
            return {};
        // The question is read before the press, so it is captured whatever the press does to the
        // overlay.
        const QString question = child<QLabel>(c, "Label1")->text();
        QTest::mouseClick(child<QAbstractButton>(c, "PNGButton2"), Qt::LeftButton);
        return question;
    }
    /// Waits for the overlay of a registered role, then scans with wxid.
    void scan(FrameRole role, NoticeKind kind, const QString &wxid)
    {
        // The notice is posted only after the overlay registered for that role is on top. Posting
        // earlier could reach a screen that is not yet waiting for the scan.
        ASSERT_TRUE(QTest::qWaitFor([&] { return context->frames().isFrameOf(main->CurrentOverlay(), role); }, 3000));
        postNotice(kind, wxid);
        // settle() runs after the notice so the screen's reaction has happened before the caller
        // checks the database or tips.
        settle();
    }
    /// Focuses a grid cell of the current record's field and types into it
    /// (F2, the text, Enter), as the keyboard does.
    void typeIntoCell(DataGrid *grid, int row, const char *field, const QString &text)
    {
        const int column = grid->columnOfField(QString::fromLatin1(field));
        // A negative column means the field has no column in this grid, so there is nothing to
        // type into.
        ASSERT_GE(column, 0);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, column));
        // F2 opens the cell editor, and the editor is then taken as the focused widget.
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        // Select-all then Delete empties the cell, so the typed text replaces the old value
        // instead of being added to it.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        for (const QChar ch : text) {
            // ASCII characters have key codes and go as key clicks. Other characters, such as
            // Chinese text, go as text events with Qt::Key_unknown because no key produces them.
            if (ch.unicode() < 0x80)
                QTest::keyClick(editor, static_cast<char>(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        // Return ends the edit, so the value reaches the record before the caller inspects it.
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }

    /// Opens the drop-down editor of a cell with F2, moves its choice with
    /// key and confirms with Enter.
    void pickByKeyboard(DataGrid *grid, int row, int column, Qt::Key key)
    {
        // The window is activated and the grid focused so the key presses reach the grid and then
        // the drop-down.
        main->activateWindow();
        grid->setFocus();
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        QTest::keyClick(grid, Qt::Key_F2);
        // The drop-down is the cell's index widget. One Down or Up press moves the choice one
        // entry, for example from 生效 to 失效.
        auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(index));
        ASSERT_TRUE(combo);
        QTest::keyClick(combo, key);
        QTest::keyClick(combo, Qt::Key_Return);
        settle();
    }

};

// --- hub ---------------------------------------------------------------------

TEST_F(AdminScreens, HubShowsEachSubScreenOnceAndCloses)
{
    TfrSysMan *hub = openHub();
    ASSERT_TRUE(hub);
    // Panel0 stays hidden until a sub-screen has been opened.
    EXPECT_FALSE(child(hub, "Panel0")->isVisible());
    // One press for each of the five sub-screens; the accessors checked below must all be set
    // afterwards.
    for (const char *name : {"btnInfo", "btnData", "PNGButton2", "btnLog", "PNGButton1"})
        click(hub, name);
    ASSERT_TRUE(hub->sysInfo() && hub->sysData() && hub->sysDump() && hub->sysLog() && hub->sysUser());
    EXPECT_TRUE(child(hub, "Panel0")->isVisible());
    // A second press brings the same screen to the front without reloading.
    TfrSysInfo *info = hub->sysInfo();
    // Moving the record pointer leaves a trace: a reload would reset it, so row 2 surviving the
    // second press shows the same screen was only raised.
    info->dataSet().moveTo(2);
    click(hub, "btnInfo");
    EXPECT_EQ(hub->sysInfo(), info);
    EXPECT_EQ(info->dataSet().currentRow(), 2);
    EXPECT_TRUE(info->isVisible());
    // Raising the info screen hides the operators screen, which was opened last.
    EXPECT_FALSE(hub->sysUser()->isVisible());

    // QPointer turns null when the hub is deleted, so the wait shows that closing destroys the hub
    // rather than hiding it.
    QPointer<TfrSysMan> alive = hub;
    click(hub, "btClose");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// --- shop settings -------------------------------------------------------------

TEST_F(AdminScreens, SettingsSavedAndTheShopNameUsedAfterwards)
{
    TfrSysMan *hub = openHub();
    click(hub, "btnInfo");
    TfrSysInfo *info = hub->sysInfo();
    ClientDataSet &cds = info->dataSet();
    // Only the named rows of the two classes, in group order.
    std::vector<std::string> names;
    for (int row = 0; row < cds.recordCount(); ++row)
        names.push_back(valueToText(cds.valueAt(row, cds.fieldNo("ini_desc"))));
    EXPECT_EQ(names, (std::vector<std::string>{"企业名称", "公司地址", "公司电话", "分享朋友圈标题", "分享朋友圈描述",
                                               "微信支付商户帐号", "微信支付商户密码"}));
    EXPECT_FALSE(child(info, "btSave")->isVisible());

    // Leading and trailing spaces are dropped on entry: "  街角小店 " is stored as "街角小店".
    typeIntoCell(info->grid(), 0, "ini_value", QStringLiteral("  街角小店 "));
    EXPECT_EQ(cds.asText("ini_value"), "街角小店");
    EXPECT_TRUE(child(info, "btSave")->isVisible());
    // Save and btFinger appear only once there is an unsaved change.
    EXPECT_TRUE(child(info, "btFinger")->isVisible());
    // Editing alone does not change the shared settings; they stay empty until the save below.
    EXPECT_EQ(context->shopSettings().CompanyName, "");

    // After a save the database row, the status label, the hidden Save button and a change count
    // of zero must all agree.
    click(info, "btSave");
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='企业名称'"), "街角小店");
    EXPECT_EQ(child<QLabel>(info, "Label0")->text(), QStringLiteral("已保存"));
    EXPECT_FALSE(child(info, "btSave")->isVisible());
    EXPECT_EQ(cds.changeCount(), 0);
    // Prints read the shop's name from the settings record, now the new one.
    EXPECT_EQ(context->shopSettings().CompanyName, "街角小店");
}

TEST_F(AdminScreens, EnteringARowShowsItsHelpAndItsChoices)
{
    // ini_liststr holds the choices separated by ';', so '早;晚' yields two entries for that row's
    // drop-down.
    service->execute("UPDATE dbSysvalue SET ini_liststr='早;晚' WHERE ini_desc='分享朋友圈描述'");
    TfrSysMan *hub = openHub();
    click(hub, "btnInfo");
    TfrSysInfo *info = hub->sysInfo();
    DataGrid *grid = info->grid();
    const int column = grid->columnOfField(QStringLiteral("ini_value"));
    grid->setFocus();
    // Row 4 is 分享朋友圈描述, the fifth name in the order checked by the settings test. Entering it
    // updates the help label and the column's pick list.
    grid->setCurrentIndex(grid->model()->index(4, column));
    EXPECT_EQ(child<QLabel>(info, "Label0")->text(), QStringLiteral("会员分享到朋友圈时显示的描述"));
    EXPECT_EQ(grid->column(column).pickList, (QStringList{QStringLiteral("早"), QStringLiteral("晚")}));
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_TRUE(qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex())));
    // Escape closes the drop-down without choosing anything.
    QTest::keyClick(grid->indexWidget(grid->currentIndex()), Qt::Key_Escape);
    // A row without choices offers a plain text box.
    grid->setCurrentIndex(grid->model()->index(0, column));
    EXPECT_EQ(child<QLabel>(info, "Label0")->text(), QStringLiteral("店名,打印在小票和报表的抬头"));
    EXPECT_TRUE(grid->column(column).pickList.isEmpty());
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex())));
}

TEST_F(AdminScreens, AChangedValueIsRedUntilItIsTypedBack)
{
    // '老店' becomes the loaded value that the colouring compares against.
    service->execute("UPDATE dbSysvalue SET ini_value='老店' WHERE ini_desc='企业名称'");
    TfrSysMan *hub = openHub();
    click(hub, "btnInfo");
    TfrSysInfo *info = hub->sysInfo();
    DataGrid *grid = info->grid();
    const int column = grid->columnOfField(QStringLiteral("ini_value"));
    // Before any edit the cell has no foreground of its own.
    EXPECT_FALSE(grid->dataModel()->cellParams(0, column).foreground.isValid());
    typeIntoCell(grid, 0, "ini_value", QStringLiteral("新店"));
    EXPECT_EQ(grid->dataModel()->cellParams(0, column).foreground, QColor(255, 0, 0));
    // Only the changed value cell is red; the description column of the same row is not.
    EXPECT_FALSE(grid->dataModel()->cellParams(0, grid->columnOfField(QStringLiteral("ini_desc"))).foreground.isValid());
    // Still red once posted (the cursor moves on), until typed back.
    grid->setCurrentIndex(grid->model()->index(1, column));
    // Moving to row 1 posts the edit, so the record counts as Modified.
    EXPECT_EQ(info->dataSet().statusAt(0), RecordStatus::Modified);
    EXPECT_EQ(grid->dataModel()->cellParams(0, column).foreground, QColor(255, 0, 0));
    // Typing the loaded value back and leaving the row clears the red. The colour follows the
    // value, not the record status alone.
    typeIntoCell(grid, 0, "ini_value", QStringLiteral("老店"));
    grid->setCurrentIndex(grid->model()->index(1, column));
    EXPECT_FALSE(grid->dataModel()->cellParams(0, column).foreground.isValid());
}

TEST_F(AdminScreens, AFailedSettingsSaveKeepsTheChangesAndTellsHowMany)
{
    // The trigger aborts every UPDATE of dbSysvalue, so the save fails in the database.
    service->execute("CREATE TRIGGER no_write BEFORE UPDATE ON dbSysvalue BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    TfrSysMan *hub = openHub();
    click(hub, "btnInfo");
    TfrSysInfo *info = hub->sysInfo();
    typeIntoCell(info->grid(), 1, "ini_value", QStringLiteral("新地址"));
    click(info, "btSave");
    // The tip reports one unsaved change, matching the single edited row.
    EXPECT_TRUE(waitForTip(admin::settingsNotSavedTip(1)));
    // The failed save keeps the edit pending and Save visible, and leaves both the shared settings
    // and the stored row unchanged.
    EXPECT_EQ(info->dataSet().changeCount(), 1);
    EXPECT_TRUE(child(info, "btSave")->isVisible());
    EXPECT_EQ(context->shopSettings().CompanyAddress, "");
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='公司地址'"), "");
}

// --- operators and switches ------------------------------------------------------

TEST_F(AdminScreens, OperatorToggledByKeyboardIsSaved)
{
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1"); // 微信验证 is off: no scan
    TfrSysUser *users = hub->sysUser();
    ASSERT_TRUE(users && users->isVisible());
    DataGrid *grid = users->grid();
    ASSERT_TRUE(grid->isVisible());
    const int column = grid->columnOfField(QStringLiteral("invalid"));
    // invalid 0 is shown as 生效 and 1 as 失效; row 0 is o_admin and row 1 is o_off.
    EXPECT_EQ(grid->dataModel()->displayText(0, column), QStringLiteral("生效"));
    EXPECT_EQ(grid->dataModel()->displayText(1, column), QStringLiteral("失效"));

    // No save button is pressed: the database is polled, because picking the value alone stores
    // it.
    pickByKeyboard(grid, 0, column, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scalar("SELECT invalid FROM WXuser WHERE wxid='o_admin'") == "1"; }, 3000));
    EXPECT_TRUE(waitForTip(QStringLiteral("已保存")));
    // Open tips are closed so the next round starts without the previous one's tips.
    for (TfmShowTip *tip : openTips())
        tip->close();
    settle();
    // o_off back to 生效 as well.
    pickByKeyboard(grid, 1, column, Qt::Key_Up);
    // The streamed text is shown only on timeout. It dumps both rows' stored and shown states, the
    // pending count and the tips.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scalar("SELECT invalid FROM WXuser WHERE wxid='o_off'") == "0"; }, 3000))
        << "o_admin " << scalar("SELECT invalid FROM WXuser WHERE wxid='o_admin'") << " shown "
        << grid->dataModel()->displayText(0, column).toStdString() << "/"
        << grid->dataModel()->displayText(1, column).toStdString() << " pending " << users->dataSet().changeCount()
        << " tips " << tips().join(QLatin1Char('|')).toStdString();
    // The first change is still stored and nothing is left pending.
    EXPECT_EQ(scalar("SELECT invalid FROM WXuser WHERE wxid='o_admin'"), "1");
    EXPECT_EQ(users->dataSet().changeCount(), 0);
}

TEST_F(AdminScreens, TheLastActiveOperatorStaysWhileASwitchIsOn)
{
    // 扫码登录 is switched on in the database, and the context is reloaded so the screen sees it.
    service->execute("UPDATE dbSysvalue SET ini_value='是' WHERE ini_desc='扫码登录'");
    LoadShopSettings(context->sharedDataService(), context->shopSettings());
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    TfrSysUser *users = hub->sysUser();
    EXPECT_TRUE(child<QCheckBox>(users, "CheckBox2")->isChecked());
    DataGrid *grid = users->grid();
    const int column = grid->columnOfField(QStringLiteral("invalid"));
    // o_admin is the only active operator, so turning him off while a sign-in switch is on is
    // refused. The stored row and the shown value stay 生效.
    pickByKeyboard(grid, 0, column, Qt::Key_Down);
    EXPECT_TRUE(waitForTip(admin::lastActiveOperatorTip()));
    EXPECT_EQ(scalar("SELECT invalid FROM WXuser WHERE wxid='o_admin'"), "0");
    EXPECT_EQ(grid->dataModel()->displayText(0, column), QStringLiteral("生效"));
}

TEST_F(AdminScreens, SwitchesAreRefusedWithoutAnActiveOperator)
{
    // With no active operator, each tick below is refused: the box drops back to unchecked and a
    // tip explains why.
    service->execute("UPDATE WXuser SET invalid=1");
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    TfrSysUser *users = hub->sysUser();
    auto *box1 = child<QCheckBox>(users, "CheckBox1");
    auto *box2 = child<QCheckBox>(users, "CheckBox2");
    for (QCheckBox *box : {box1, box2}) {
        ASSERT_TRUE(box->isVisible());
        tick(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(waitForTip(admin::noActiveOperatorTip()));
    }
    // Neither refused switch reached the database or the shared settings.
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='微信验证'"), "否");
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='扫码登录'"), "否");
    EXPECT_FALSE(context->shopSettings().WeChatVerify);
    EXPECT_FALSE(context->shopSettings().ScanLogin);
}

TEST_F(AdminScreens, SwitchesAreStoredByMouseAndKeyAndRevertedWhenNothingIsStored)
{
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    TfrSysUser *users = hub->sysUser();
    auto *box1 = child<QCheckBox>(users, "CheckBox1");
    auto *box2 = child<QCheckBox>(users, "CheckBox2");

    // Each tick stores at once: the tip confirms, the dbSysvalue row changes, and the shared
    // settings follow.
    tick(box1);
    EXPECT_TRUE(waitForTip(QStringLiteral("已保存!\r下次进入需要微信验证")));
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='微信验证'"), "是");
    EXPECT_TRUE(context->shopSettings().WeChatVerify);
    tick(box1);
    EXPECT_TRUE(waitForTip(QStringLiteral("已保存!\r下次进入不需要微信验证")));
    EXPECT_FALSE(context->shopSettings().WeChatVerify);

    // The second switch is toggled with Space to cover the keyboard path.
    box2->setFocus();
    QTest::keyClick(box2, Qt::Key_Space);
    EXPECT_TRUE(waitForTip(QStringLiteral("已保存!下次启动软件后必须微信扫码验证.")));
    EXPECT_EQ(scalar("SELECT ini_value FROM dbSysvalue WHERE ini_desc='扫码登录'"), "是");
    EXPECT_TRUE(context->shopSettings().ScanLogin);

    // The setting's row is gone: the box shows what the setting still is.
    service->execute("DELETE FROM dbSysvalue WHERE ini_desc='扫码登录'");
    // With the row gone nothing can be stored, so the box returns to checked and the shared
    // setting stays on.
    tick(box2);
    EXPECT_TRUE(box2->isChecked());
    EXPECT_TRUE(waitForTip(admin::switchNotStoredTip(admin::SignInSwitch::ScanLogin)));
    EXPECT_TRUE(context->shopSettings().ScanLogin);
}

TEST_F(AdminScreens, WithoutOperatorsOnlyTheExplanationAndTheRegistrationShow)
{
    // With no operators at all, only the explanation and the registration button are offered.
    service->execute("DELETE FROM WXuser");
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    TfrSysUser *users = hub->sysUser();
    EXPECT_TRUE(child(users, "Label1")->isVisible());
    EXPECT_TRUE(child(users, "PNGButton3")->isVisible());
    for (const char *name : {"DBGrid1", "CheckBox1", "CheckBox2", "btFinger"})
        EXPECT_FALSE(child(users, name)->isVisible()) << name;
}

TEST_F(AdminScreens, TheListShowsANewAdministratorOnceHisRowExists)
{
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    TfrSysUser *users = hub->sysUser();
    // The registration button opens the code overlay, checked below.
    click(users, "PNGButton3");
    auto *qr = qobject_cast<TfrQrCode *>(main->CurrentOverlay());
    ASSERT_TRUE(qr);
    // The new user scans (kind 2): the code screen calls back and closes.
    postNotice(NoticeKind::NewUser, QStringLiteral("o_new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return users->isWaitingForRegistration(); }, 3000));
    // The first look at the list finds no new row yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return users->registrationChecks() >= 1; }, 3000));
    // While the row is missing the list keeps the two seeded operators.
    EXPECT_EQ(users->dataSet().recordCount(), 2) << "not confirmed yet";
    // The phone confirms; the web side then writes the operator's row.
    service->execute("INSERT INTO WXuser(wxid, nickname, invalid) VALUES('o_new', '新管理员', 0)");
    // The list refreshes on its own once the row exists, and the wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return users->dataSet().recordCount() == 3; }, 4000));
    EXPECT_FALSE(users->isWaitingForRegistration());
}

TEST_F(AdminScreens, TheHubGateLetsOnlyAnActiveOperatorIn)
{
    // With 微信验证 on, opening the operators screen first asks for an administrator scan.
    service->execute("UPDATE dbSysvalue SET ini_value='是' WHERE ini_desc='微信验证'");
    LoadShopSettings(context->sharedDataService(), context->shopSettings());
    TfrSysMan *hub = openHub();

    click(hub, "PNGButton1");
    // A scan by the inactive o_off is refused: no operators screen is created, and one refusal is
    // logged under his wxid.
    scan(FrameRole::AdminSignIn, NoticeKind::SignIn, QStringLiteral("o_off"));
    EXPECT_TRUE(waitForTip(admin::refusedScanTip()));
    EXPECT_EQ(hub->sysUser(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='拒绝: 管理员权限' AND wxid='o_off'"), 1);

    click(hub, "PNGButton1");
    // A second attempt with the active o_admin opens the screen.
    scan(FrameRole::AdminSignIn, NoticeKind::SignIn, QStringLiteral("o_admin"));
    ASSERT_TRUE(hub->sysUser());
    EXPECT_TRUE(hub->sysUser()->isVisible());
}

// --- purge ---------------------------------------------------------------------------

class PurgeScreen : public AdminScreens {
protected:
    // Three dated bills, one bill with a NULL date and one recharge. The purge tests count on the
    // undated bill never matching a period or range.
    void SetUp() override
    {
        AdminScreens::SetUp();
        for (const char *d : {"2026-01-31 18:00:00", "2026-02-01 09:00:00", "2025-11-02 10:00:00"})
            service->execute(std::string("INSERT INTO wxconsumer(wxid, amount, ywd_date) VALUES('c', 3, '") + d + "')");
        service->execute("INSERT INTO wxconsumer(wxid, amount, ywd_date) VALUES('c', 3, NULL)");
        service->execute("INSERT INTO wxrecharge(wxid, amount, ywd_date) VALUES('c', 50, '2026-05-01 12:00:00')");
        // A fatal failure during SetUp keeps the test body from running, so the tests may use hub
        // and screen directly.
        hub = openHub();
        click(hub, "btnData");
        screen = hub->sysData();
        ASSERT_TRUE(screen);
    }
    TfrSysMan *hub = nullptr;
    TfrSysData *screen = nullptr;
};

TEST_F(PurgeScreen, PeriodsAreOneExclusiveChoiceAndTheDatesStartAtThisMonth)
{
    auto *b1 = child<QCheckBox>(screen, "CheckBox1");
    auto *b2 = child<QCheckBox>(screen, "CheckBox2");
    auto *b3 = child<QCheckBox>(screen, "CheckBox3");
    // The default period is 'over one year'. The date checks assume the current day the
    // application sees during the test.
    EXPECT_EQ(screen->period(), ledger::PurgePeriod::OverOneYear);
    EXPECT_EQ(child<QDateEdit>(screen, "D1")->date(), QDate(2026, 5, 1));
    EXPECT_EQ(child<QDateEdit>(screen, "D2")->date(), QDate(2026, 5, 15));
    // The button's position is recorded; showing Panel1 for a custom range must push it down by
    // exactly the panel's height.
    const int buttonsAt = child(screen, "PNGButton1")->y();
    tick(b3);
    EXPECT_EQ((std::vector<bool>{b1->isChecked(), b2->isChecked(), b3->isChecked()}), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(child(screen, "Panel1")->isVisible());
    EXPECT_EQ(child(screen, "PNGButton1")->y(), buttonsAt + child(screen, "Panel1")->height());
    // Clicking the ticked box keeps it ticked: never an empty choice.
    tick(b3);
    EXPECT_TRUE(b3->isChecked());
    // Ticking another box unticks the rest, like radio buttons, and hides the custom-range panel.
    tick(b2);
    EXPECT_EQ((std::vector<bool>{b1->isChecked(), b2->isChecked(), b3->isChecked()}), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(child(screen, "Panel1")->isVisible());
    EXPECT_EQ(screen->period(), ledger::PurgePeriod::OverThreeMonths);
}

TEST_F(PurgeScreen, BillsOlderThanThreeMonthsGoAfterTheQuestionAndTheScan)
{
    tick(child<QCheckBox>(screen, "CheckBox2"));
    click(screen, "PNGButton1");
    // The question gives the period and the count found before deleting, here 2 of the 4 bills.
    EXPECT_EQ(confirm(), QStringLiteral("删除消费记录?\n时间: 三个月以前\n共 2 条"));
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    EXPECT_TRUE(waitForTip(QStringLiteral("已删除消费记录! 共 2 条")));
    // February and the bill without a date stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer WHERE ywd_date IS NULL"), 1);
    // One log entry names the scanning administrator, and the screen has nothing pending
    // afterwards.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='删除消费记录' AND wxid='o_admin'"), 1);
    EXPECT_FALSE(screen->pending());
}

TEST_F(PurgeScreen, ARangeOfOneDayAndTheReversedRange)
{
    tick(child<QCheckBox>(screen, "CheckBox3"));
    auto *d1 = child<QDateEdit>(screen, "D1");
    auto *d2 = child<QDateEdit>(screen, "D2");
    // A start date after the end date is refused before any question is asked.
    d1->setDate(QDate(2026, 2, 1));
    d2->setDate(QDate(2026, 1, 31));
    click(screen, "PNGButton1");
    EXPECT_TRUE(waitForTip(admin::rangeRefusedTip()));
    EXPECT_FALSE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));

    // A one-day range still catches a bill timed in the evening, so the end date covers that whole
    // day.
    d1->setDate(QDate(2026, 1, 31));
    click(screen, "PNGButton1");
    EXPECT_EQ(confirm(), QStringLiteral("删除消费记录?\n时间: 2026-01-31 至 2026-01-31\n共 1 条"));
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    EXPECT_TRUE(waitForTip(QStringLiteral("已删除消费记录! 共 1 条")));
    // LIKE with the date prefix checks that no bill of that day remains, whatever its time; the
    // other three stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer WHERE ywd_date LIKE '2026-01-31%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 3);
}

TEST_F(PurgeScreen, MembersAreReplacedByTheTestMember)
{
    // The count in the question is 2: the inserted member plus the one row already in wxVIPcard.
    // Afterwards only wxid '0000' is left.
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m1', '张三')");
    click(screen, "btnInfo");
    EXPECT_EQ(confirm(), QStringLiteral("删除会员资料库?\n全部会员共 2 条"));
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    EXPECT_TRUE(waitForTip(QStringLiteral("已删除会员资料库! 共 2 条")));
    EXPECT_EQ(scalar("SELECT group_concat(wxid) FROM wxVIPcard"), "0000");
}

TEST_F(PurgeScreen, AScanByAnyoneButAnActiveOperatorPurgesNothing)
{
    // An unknown id, an inactive operator, and an id containing a quote are each refused. The
    // quoted id is logged intact; the check doubles the quote inside the SQL literal ('a''b').
    for (const char *wxid : {"o_stranger", "o_off", "a'b"}) {
        SCOPED_TRACE(wxid);
        click(screen, "PNGButton2");
        confirm();
        scan(FrameRole::ScanPrompt, NoticeKind::Identify, QString::fromUtf8(wxid));
        EXPECT_TRUE(waitForTip(admin::refusedScanTip()));
        EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 4);
        EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='拒绝: 删除充值记录' AND wxid='"
                        + std::string(wxid == std::string("a'b") ? "a''b" : wxid) + "'"),
                  1);
        // No success entry appears for any refused scan.
        EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='删除充值记录'"), 0);
        // The same refusal text appears each round, so old tips are closed; otherwise the next
        // wait would match the previous tip.
        for (TfmShowTip *tip : openTips())
            tip->close();
    }
    // Cancelling the question ends the purge before any scan.
    click(screen, "PNGButton2");
    auto *c = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
    ASSERT_TRUE(c);
    // PNGButton1 on the confirmation cancels.
    QTest::mouseClick(child<QAbstractButton>(c, "PNGButton1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child(main.get(), "Panel1")->isVisible(); }, 3000));
    settle();
    // The current overlay is still the closed confirmation, so no scan prompt replaced it after
    // the cancel.
    EXPECT_EQ(main->CurrentOverlay(), c);
}

TEST_F(PurgeScreen, AFailureMidPurgeLeavesEverything)
{
    // The log entry is the purge's last statement; failing there must undo
    // the deletion before it.
    service->execute("CREATE TRIGGER fail_log BEFORE INSERT ON WXloginlog WHEN NEW.eventmsg='删除消费记录' "
                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    click(screen, "PNGButton1");
    confirm();
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    // The failure arrives as a reported error; taking them keeps them from counting later in the
    // test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 3000));
    const QStringList reported = takeErrors();
    EXPECT_TRUE(reported.last().contains(QStringLiteral("disk full"))) << reported.last().toStdString();
    // All four bills remain, no log row exists, and no success tip was shown.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog"), 0);
    EXPECT_FALSE(tips().contains(QStringLiteral("已删除消费记录! 共 1 条")));
}

// --- backup and restore ------------------------------------------------------------------

class DumpScreen : public AdminScreens {
protected:
    void SetUp() override
    {
        AdminScreens::SetUp();
        // The "usb" folder under the database directory serves as the backup destination and
        // starts empty.
        out = fs::path(db.dir()) / "usb";
        fs::create_directory(out);
        hub = openHub();
        click(hub, "PNGButton2");
        screen = hub->sysDump();
        ASSERT_TRUE(screen);
    }
    /// Chooses path in the dialog the button opened and accepts it.
    void choose(QFileDialog *dialog, const std::string &path)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 3000));
        // Typed into the dialog's file name box and confirmed with Enter.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
        settle();
    }
    fs::path out;
    TfrSysMan *hub = nullptr;
    TfrSysDump *screen = nullptr;
};

// The save dialog, named OpenDialog1, proposes a timestamped file name. The file written must pass
// checkBackupFile, and the log names the full target path.
TEST_F(DumpScreen, BackupWritesTheChosenFileAndLogsIt)
{
    click(screen, "PNGButton2");
    QFileDialog *dialog = screen->saveDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 3000));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialog1"));
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("allDATA_20260515_100000.db")));
    const std::string target = (out / "allDATA_20260515_100000.db").string();
    choose(dialog, target);
    EXPECT_TRUE(waitForTip(QStringLiteral("备份完成:\n") + QString::fromStdString(target)));
    EXPECT_TRUE(backup::checkBackupFile(target).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='备份数据库 " + target + "'"), 1);
}

// A target inside a folder that does not exist writes nothing: no folder is created, "usb" stays
// empty, and nothing is logged.
TEST_F(DumpScreen, BackupIntoAMissingFolderWritesNothing)
{
    click(screen, "PNGButton2");
    const fs::path missing = out / "gone";
    choose(screen->saveDialog(), (missing / "a.db").string());
    EXPECT_TRUE(waitForTip(QStringLiteral("备份失败: 文件夹不存在")));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog"), 0);
}

TEST_F(DumpScreen, RestoreBringsBackTheRowsForTheOpenDataServices)
{
    // The backup holds '老店' and no m_new. The later update and insert are what the restore must
    // undo.
    service->execute("UPDATE dbSysvalue SET ini_value='老店' WHERE ini_desc='企业名称'");
    const std::string saved = (out / "saved.db").string();
    ASSERT_TRUE(backup::backupDatabase(*service, saved).ok());
    service->execute("UPDATE dbSysvalue SET ini_value='新店' WHERE ini_desc='企业名称'");
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m_new', '李四')");
    // The settings are reloaded so the '新店' state is what the restore must replace.
    LoadShopSettings(context->sharedDataService(), context->shopSettings());
    ASSERT_EQ(context->shopSettings().CompanyName, "新店");

    click(screen, "btnRestore");
    choose(screen->openDialog(), saved);
    // The question names only the chosen file's name, not its folder.
    EXPECT_EQ(confirm(), admin::restoreQuestion(QStringLiteral("saved.db")));
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tips().value(0).startsWith(QStringLiteral("数据库已恢复")); }, 3000))
        << tips().join(QLatin1Char('|')).toStdString() << errors.join(QLatin1Char('|')).toStdString();
    // The instance opened before the restore sees the restored rows.
    EXPECT_EQ(valueToText(context->sharedDataService().query("SELECT COUNT(*) FROM wxVIPcard").rows[0][0]), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 0);
    // The shop settings are reloaded by the restore itself.
    EXPECT_EQ(context->shopSettings().CompanyName, "老店");
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='恢复数据库 " + saved + "' AND wxid='o_admin'"), 1);
    // The data it replaced were saved beside the database.
    const fs::path safety = fs::path(db.dir()) / "backup" / "allDATA_20260515_100000.db";
    ASSERT_TRUE(fs::exists(safety));
    DataService before(safety.string());
    EXPECT_EQ(valueToText(before.query("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'").rows[0][0]), "1");
}

TEST_F(DumpScreen, RestoreRefusesBadFilesAndAStrangersScan)
{
    const std::string notes = (out / "notes.db").string();
    // Plain text in a .db file is refused before any question.
    std::ofstream(notes) << "shopping list";
    click(screen, "btnRestore");
    choose(screen->openDialog(), notes);
    EXPECT_TRUE(waitForTip(QStringLiteral("不能恢复: 所选文件不是数据库")));
    EXPECT_FALSE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));

    const std::string saved = (out / "saved.db").string();
    ASSERT_TRUE(backup::backupDatabase(*service, saved).ok());
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m_new', '李四')");
    click(screen, "btnRestore");
    choose(screen->openDialog(), saved);
    confirm();
    // A valid file with a scan by the inactive o_off restores nothing. No copy folder is made, and
    // a refusal is logged.
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_off"));
    EXPECT_TRUE(waitForTip(admin::refusedScanTip()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 1);
    EXPECT_FALSE(fs::exists(fs::path(db.dir()) / "backup"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='拒绝: 恢复数据库' AND wxid='o_off'"), 1);
}

// 导入旧版数据: the Access file of an older installation is read into a new
// file beside the safety copies, and that file replaces the data through the
// restore (question, administrator scan, current data saved first).
TEST_F(DumpScreen, ImportFromAnAccessFileReplacesTheDataThroughTheRestore)
{
    const std::string mdb = (out / "allDATA.mdb").string();
    // TALLYON_JETWRITER is a build-time path to a Python script that writes the Access file. A
    // non-zero exit status stops the test.
    const std::string write =
        "python3 '" TALLYON_JETWRITER "' members '" + mdb + "' --members 5 --bills 30";
    ASSERT_EQ(std::system(write.c_str()), 0);
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m_new', '李四')");
    click(hub, "btnImportMdb");
    ASSERT_TRUE(screen->importDialog());
    EXPECT_EQ(screen->importDialog()->objectName(), QStringLiteral("OpenDialog3"));
    choose(screen->importDialog(), mdb);
    // The imported data are written under the backup folder with an "imported_" timestamped name,
    // and that file then goes through the restore.
    const fs::path imported = fs::path(db.dir()) / "backup" / "imported_20260515_100000.db";
    // The confirmation question carries the import's summary text.
    EXPECT_EQ(confirm(), admin::importQuestion(QStringLiteral("会员 6 位,消费 30 笔\n余额不符 2 位(仅供参考)")));
    std::ifstream report(imported.string() + ".txt");
    const std::string text{std::istreambuf_iterator<char>(report), {}};
    // A tab-separated report file sits beside the imported file; its wxconsumer line carries 30 in
    // both count columns.
    EXPECT_NE(text.find("wxconsumer\t30\t30\n"), std::string::npos) << text;
    scan(FrameRole::ScanPrompt, NoticeKind::Identify, QStringLiteral("o_admin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tips().value(0).startsWith(QStringLiteral("数据库已恢复")); }, 3000))
        << tips().join(QLatin1Char('|')).toStdString() << errors.join(QLatin1Char('|')).toStdString();
    // After the scan the imported rows replace the current ones: 30 bills, and m_new is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='张三' AND row_id=2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 0);
    // The restore is logged with the imported file's path as its source.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='恢复数据库 " + imported.string()
                    + "' AND wxid='o_admin'"),
              1);
    // The data it replaced were saved first.
    const fs::path safety = fs::path(db.dir()) / "backup" / "allDATA_20260515_100000.db";
    ASSERT_TRUE(fs::exists(safety));
    DataService before(safety.string());
    EXPECT_EQ(valueToText(before.query("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'").rows[0][0]), "1");
}

TEST_F(DumpScreen, ImportRefusesAFileThatIsNotAnAccessDatabase)
{
    const std::string notes = (out / "members.mdb").string();
    // Comma-separated text with an .mdb extension is refused as not an Access database.
    std::ofstream(notes) << "row_id,wxid\n1,0000\n";
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m_new', '李四')");
    click(hub, "btnImportMdb");
    choose(screen->importDialog(), notes);
    EXPECT_TRUE(waitForTip(admin::importRefusedTip(QStringLiteral("这不是 Access 数据库文件"))));
    EXPECT_FALSE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()));
    // Nothing changed, and the backup folder is either absent or empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 1);
    const fs::path folder = fs::path(db.dir()) / "backup";
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

// --- event log ---------------------------------------------------------------------------

TEST_F(AdminScreens, LogPagesAsTheUserScrollsToTheEnd)
{
    // Each case sets how many rows exist when the log opens, how many are logged after the first
    // page, and how many page queries scrolling to the end must take.
    struct Case {
        int rows;
        int added; ///< rows logged after the first page was shown
        int queries;
    };
    // Pages hold 20 rows: 45 rows load as 20, 20 and 5 in 3 queries. Exactly 20 rows need a second
    // query that finds nothing, and an empty log needs 1. Rows added after opening do not change
    // the query count.
    const Case cases[] = {{0, 0, 1}, {20, 0, 2}, {45, 0, 3}, {45, 6, 3}};
    // A shown parent panel gives the log screen a visible place, so its grid can take focus and
    // keys.
    QWidget panel;
    panel.resize(700, 500);
    panel.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.added) + " added");
        service->execute("DELETE FROM WXloginlog");
        for (int i = 0; i < c.rows; ++i)
            service->execute("INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES('e" + std::to_string(i)
                             + "', 'w', ' ')");
        // The newest row_id before the later inserts; the expected keys run down from it.
        const long long newest = count("SELECT COALESCE(MAX(row_id), 0) FROM WXloginlog");
        // The screen loads its first page when created, before the later rows are inserted.
        auto log = std::make_unique<TfrSysLog2>(*context, &panel, &panel);
        for (int i = 0; i < c.added; ++i)
            service->execute("INSERT INTO WXloginlog(eventmsg) VALUES('meanwhile')");
        DataGrid *grid = log->grid();
        EXPECT_EQ(log->dataSet().recordCount(), std::min(c.rows, 20));
        EXPECT_TRUE(log->dataSet().isReadOnly());
        grid->setFocus();
        // Scroll to the end until nothing more comes, then once more.
        int shown = -1;
        // Ctrl+End then Down at the last row asks for the next page. The loop stops when a round
        // adds nothing, and one more Ctrl+End must not cause another query.
        while (shown != log->dataSet().recordCount()) {
            shown = log->dataSet().recordCount();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_Down);
            settle();
        }
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        settle();
        EXPECT_EQ(log->pageQueries(), c.queries);
        std::vector<long long> keys;
        const int field = log->dataSet().fieldIndex("row_id");
        for (int row = 0; row < log->dataSet().recordCount(); ++row)
            keys.push_back(valueToInt(log->dataSet().valueAt(row, field)));
        std::vector<long long> expected;
        // Expected keys are the original rows newest first. For 45 rows that is newest down to
        // newest-44, with none of the later inserted rows.
        for (long long k = newest; k > newest - c.rows; --k)
            expected.push_back(k);
        EXPECT_EQ(keys, expected);
    }
}

} // namespace
} // namespace tallyon
