// The catalog screen driven as the operator does: picking, the tools, the
// edit panel, saving, refusals with their tips, drag and drop, and the
// questions of the confirmation overlay.
#include "catalogtreemodel.h"
#include "catalogtreeview.h"
#include "imagebutton.h"
#include "mainwindowfixture.h"
#include "programcontext.h"
#include "shellevents.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "tfrfindnotes.h"
#include "value.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

/// The editor that opens the picker: counts its close requests.
class PickerHost : public QObject {
public:
    // Incremented once per WM_KILLFRAME the picker sends to its host, so tests can count the
    // picker's close requests.
    int kills = 0;

protected:
    // Consumes WM_KILLFRAME by returning true, so the request is only counted and nothing is torn
    // down. Every other event goes on to QObject.
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            return true;
        }
        return QObject::event(e);
    }
};

// Reads Label1 of the last tip that openTips() reports, which is the most recent message. It gives
// an empty string when no tip is open, so a test expecting a tip then fails on the text.
QString tipText()
{
    const QList<TfmShowTip *> tips = openTips();
    if (tips.isEmpty())
        return {};
    return tips.constLast()->findChild<QLabel *>(QStringLiteral("Label1"))->text();
}

/// Types text key by key (any characters, as an input method delivers them).
void typeText(QWidget *w, const QString &text)
{
    // Sends the character as the event text with Qt::Key_unknown, so the widget's key handling
    // sees each character as typed. In the edit-panel test, "x1a5.5-" comes out as "15.5".
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

/// A context on a scratch database, without a main window.
class NoMainWindow : public ::testing::Test {
protected:
    // Builds a fresh context whose data services come from the scratch database's factory. No main
    // window is created, so overlays such as the confirmation are not available here.
    void SetUp() override
    {
        context = std::make_unique<ProgramContext>();
        context->setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
    }
    // Drops the context explicitly at the end of each test, before the fixture's members are
    // destroyed.
    void TearDown() override { context.reset(); }

    // Declared before context, so on destruction the context goes first and the database it was
    // built from outlives it.
    test::TestDb db;
    std::unique_ptr<ProgramContext> context;
};

/// The picker on a panel of its own and what drives it; Base gives the
/// database and the context, with or without the main window.
template <class Base>
class PickerFixture : public Base {
protected:
    // Runs only after the base set up without a fatal failure. It empties wxNotes so a test sees
    // only the rows it inserts, and it shows a sized panel so tree rows get real on-screen
    // rectangles for mouse clicks.
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        this->db.open()->execute("DELETE FROM wxNotes");
        panel = new QWidget;
        panel->resize(560, 520);
        panel->show();
    }
    // Deleting the panel also deletes the picker parented to it. Closing tips left open and
    // flushing DeferredDelete events removes deleteLater'd objects before the base tears down the
    // context.
    void TearDown() override
    {
        delete panel;
        for (TfmShowTip *tip : openTips())
            tip->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Base::TearDown();
    }
    // Writes one catalog row with plain string concatenation, with the price formatted by
    // formatGeneral. The tests pass flag "1" for rows that head a group and leave the default "0"
    // for items.
    void insert(const std::string &code, const std::string &name, double price = 0, const std::string &unit = "",
                const std::string &flag = "0")
    {
        this->db.open()->execute("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) VALUES('" + code +
                                 "','" + name + "'," + formatGeneral(price) + ",'" + unit + "','" + flag + "')");
    }
    // Codes grow by three characters per level. So 001 is a group holding 001001 and 001002, and
    // 002 is a second top-level item, giving two roots.
    void sample()
    {
        insert("001", "洗车服务", 0, "", "1");
        insert("001001", "洗车", 30, "次");
        insert("001002", "打蜡", 80, "次");
        insert("002", "洗衣", 12.5, "件");
    }
    // Creates the picker with host as the editor that receives close requests and a handler that
    // appends each pick to picks. expandAll makes every row visible, so indexOf and the click
    // helpers can reach nested rows.
    TfrFindNotes *open(PickMode mode, Catalog catalog = Catalog::Items)
    {
        frame = new TfrFindNotes(*this->context, &host, mode,
                                 PickHandler(&host, [this](const TVTI1 &e) { picks.push_back(e); }), catalog, panel);
        tree = frame->findChild<CatalogTreeView *>(QStringLiteral("TreeView"));
        model = static_cast<CatalogTreeModel *>(tree->model());
        tree->expandAll();
        QApplication::processEvents();
        return frame;
    }
    // Searches all levels for an exact display-text match and returns the first hit, or an invalid
    // index when none matches. Items display as "name - unitprice", e.g. "洗车 - 次30"; groups show
    // just the name.
    QModelIndex indexOf(const QString &text) const
    {
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.constFirst();
    }
    // scrollTo keeps the row inside the viewport, so visualRect gives a clickable point.
    // processEvents lets the pick and any close request be handled before the test checks them.
    void doubleClick(const QModelIndex &index)
    {
        tree->scrollTo(index);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        QApplication::processEvents();
    }
    void select(const QModelIndex &index)
    {
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }
    // A failed ASSERT here ends only this helper; the calling test goes on to its next check.
    void click(const char *name)
    {
        auto *b = frame->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    bool enabled(const char *name) const
    {
        return frame->findChild<QWidget *>(QString::fromLatin1(name))->isEnabled();
    }
    QLineEdit *edit(const char *name) const { return frame->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // Each row becomes "code name price" with the unit appended without a space and a trailing
    // ';'. For example, 001001 洗车 30 次 gives "001001 洗车 30次;".
    std::string storedNames()
    {
        DataPacket p =
            this->db.open()->query("SELECT class_no, class_name, price, unit FROM wxNotes ORDER BY class_no");
        std::string out;
        for (const Row &r : p.rows)
            out += valueToText(r[0]) + " " + valueToText(r[1]) + " " + valueToText(r[2]) + valueToText(r[3]) + ";";
        return out;
    }

    // Declared first among the fields, so the host outlives the picker that sends it close
    // requests.
    PickerHost host;
    QWidget *panel = nullptr;
    TfrFindNotes *frame = nullptr;
    CatalogTreeView *tree = nullptr;
    CatalogTreeModel *model = nullptr;
    // Filled by the pick handler in the order picks arrive.
    std::vector<TVTI1> picks;
};

class FindNotes : public PickerFixture<NoMainWindow> {};

// A double-click on the group 洗车服务 yields no pick. Each double-clicked item yields one pick
// carrying its name, price, unit, code and a non-empty row id.
TEST_F(FindNotes, ALeafIsPickedAndAGroupIsNot)
{
    sample();
    open(PickMode::StayOpen);
    ASSERT_EQ(model->rowCount(), 2);
    doubleClick(indexOf(QStringLiteral("洗车服务")));
    EXPECT_TRUE(picks.empty());
    doubleClick(indexOf(QStringLiteral("洗车 - 次30")));
    doubleClick(indexOf(QStringLiteral("洗衣 - 件12.5")));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].EntryName.toStdString(), "洗车");
    EXPECT_EQ(picks[0].Price, 30.0);
    EXPECT_EQ(picks[0].UnitName.toStdString(), "次");
    EXPECT_EQ(picks[0].ClassNo.toStdString(), "001001");
    EXPECT_FALSE(picks[0].RowIdText.isEmpty());
    EXPECT_EQ(picks[1].Price, 12.5);
    // Several picks in a row: the picker stays open.
    EXPECT_EQ(host.kills, 0);
}

// With CloseAfterPick, the single pick is followed by exactly one close request to the host.
TEST_F(FindNotes, APickClosesWhenTheCallerAsksSo)
{
    sample();
    open(PickMode::CloseAfterPick);
    doubleClick(indexOf(QStringLiteral("洗衣 - 件12.5")));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(host.kills, 1);
}

// The tool panel Panel1 stays hidden until btnMenu is clicked, and the tools stay disabled until a
// row is selected. Adding a child under 洗衣 (code 002) creates 新类001 with code 002001. Save then
// reports success, clears the modified state and disables btSave.
TEST_F(FindNotes, ToolsFollowTheSelectionAndTheChanges)
{
    sample();
    open(PickMode::StayOpen);
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("Panel1"))->isVisible());
    click("btnMenu");
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("Panel1"))->isVisible());
    EXPECT_FALSE(enabled("btAddChild"));
    EXPECT_FALSE(enabled("btDele"));
    EXPECT_FALSE(enabled("btEdit"));
    EXPECT_FALSE(enabled("btSave"));
    select(indexOf(QStringLiteral("洗衣 - 件12.5")));
    EXPECT_TRUE(enabled("btAddChild"));
    EXPECT_TRUE(enabled("btEdit"));
    click("btAddChild");
    EXPECT_TRUE(indexOf(QStringLiteral("新类001")).isValid());
    EXPECT_TRUE(enabled("btSave"));
    EXPECT_TRUE(frame->isModified());
    click("btSave");
    EXPECT_EQ(tipText().toStdString(), "2 项修改保存成功!!");
    EXPECT_FALSE(frame->isModified());
    EXPECT_FALSE(enabled("btSave"));
    EXPECT_EQ(storedNames(), "001 洗车服务 0;001001 洗车 30次;001002 打蜡 80次;002 洗衣 12.5件;002001 新类001 0;");
}

// The chain 001, 001001, 001001001, 001001001001 is already four levels deep. A child of 四级 is
// refused with the tip; no row appears under it and the picker stays unmodified.
TEST_F(FindNotes, AChildBelowTheFourthLevelIsRefusedWithATip)
{
    insert("001", "一级", 0, "", "1");
    insert("001001", "二级", 0, "", "1");
    insert("001001001", "三级", 0, "", "1");
    insert("001001001001", "四级");
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("四级")));
    click("btAddChild");
    EXPECT_EQ(tipText().toStdString(), "不能超4级");
    EXPECT_EQ(model->rowCount(indexOf(QStringLiteral("四级"))), 0);
    EXPECT_FALSE(frame->isModified());
}

// Editing opens Panel3 and disables the tree until btSearch applies the edit. The fields start
// with the name, price and unit, the price right-aligned and the name limited to 20 characters.
// Typed price text loses x, a and '-', leaving 15.5, and the quotes in the name reach the database
// as typed.
TEST_F(FindNotes, TheEditPanelChangesNamePriceAndUnit)
{
    sample();
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("洗衣 - 件12.5")));
    click("btEdit");
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("Panel3"))->isVisible());
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_FALSE(enabled("btSave"));
    EXPECT_EQ(edit("Edit1")->text().toStdString(), "洗衣");
    EXPECT_EQ(edit("Edit2")->text().toStdString(), "12.5");
    EXPECT_EQ(edit("Edit3")->text().toStdString(), "件");
    EXPECT_EQ(edit("Edit2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(edit("Edit1")->maxLength(), 20);

    edit("Edit1")->clear();
    typeText(edit("Edit1"), QStringLiteral("干洗'外套\""));
    edit("Edit2")->clear();
    typeText(edit("Edit2"), QStringLiteral("x1a5.5-"));
    EXPECT_EQ(edit("Edit2")->text().toStdString(), "15.5");
    click("btSearch");
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("Panel3"))->isVisible());
    EXPECT_TRUE(indexOf(QStringLiteral("干洗'外套\" - 件15.5")).isValid());
    EXPECT_TRUE(enabled("btSave"));
    click("btSave");
    EXPECT_EQ(storedNames(), "001 洗车服务 0;001001 洗车 30次;001002 打蜡 80次;002 干洗'外套\" 15.5件;");
}

// Applying an untouched edit does not mark the picker modified. Applying an emptied name does not
// either, and the tree keeps the old label.
TEST_F(FindNotes, AnEditWithoutChangeOrNameChangesNothing)
{
    sample();
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("洗衣 - 件12.5")));
    click("btEdit");
    click("btSearch");
    EXPECT_FALSE(frame->isModified());
    click("btEdit");
    edit("Edit1")->clear();
    QTest::keyClick(edit("Edit1"), Qt::Key_Backspace);
    click("btSearch");
    EXPECT_FALSE(frame->isModified());
    EXPECT_TRUE(indexOf(QStringLiteral("洗衣 - 件12.5")).isValid());
}

// The row being saved is deleted behind the picker's back, so the save fails. The tip reports it,
// and the edit stays pending with btSave still enabled and the tree showing the new name.
TEST_F(FindNotes, AFailedSaveSaysSoAndKeepsTheChanges)
{
    sample();
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("洗衣 - 件12.5")));
    click("btEdit");
    typeText(edit("Edit1"), QStringLiteral("机"));
    click("btSearch");
    db.open()->execute("DELETE FROM wxNotes WHERE class_no='002'");
    click("btSave");
    EXPECT_EQ(tipText().toStdString(), "无法保存!! 1");
    EXPECT_TRUE(frame->isModified());
    EXPECT_TRUE(enabled("btSave"));
    EXPECT_TRUE(indexOf(QStringLiteral("洗衣机 - 件12.5")).isValid());
}

/// Drops the selected node on target as the tree's drop event does (a
/// synthetic drag cannot be delivered offscreen); false when the drag is
/// refused over target.
bool drop(CatalogTreeView *tree, const QModelIndex &target)
{
    // Acceptance is read before the drop, and dropSelectedOn is called even when refused. This way
    // a refused drop's tip and its lack of change are exercised as well.
    const bool accepted = tree->canDropSelectedOn(target);
    tree->dropSelectedOn(target);
    QApplication::processEvents();
    return accepted;
}

// A group cannot be dropped on its own child. 保养 dropped on 洗车服务 lands before it and becomes the
// first root. Saving then renumbers codes by position: 保养 becomes 001 with child 001001, 洗车服务
// becomes 002 and 洗衣 becomes 003.
TEST_F(FindNotes, DragAndDropMovesBeforeTheTargetOrIsRefused)
{
    sample();
    insert("003", "保养", 0, "", "1");
    insert("003001", "换油", 200, "次");
    open(PickMode::StayOpen);
    click("btnMenu");
    EXPECT_TRUE(tree->dragEnabled());

    select(indexOf(QStringLiteral("洗车服务")));
    EXPECT_FALSE(drop(tree, indexOf(QStringLiteral("洗车 - 次30")))); // onto its own child
    EXPECT_FALSE(frame->isModified());

    select(indexOf(QStringLiteral("保养")));
    ASSERT_EQ(tree->selectedNode().data().toString().toStdString(), "保养");
    EXPECT_TRUE(drop(tree, indexOf(QStringLiteral("洗车服务"))));
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "保养");
    EXPECT_EQ(tree->selectedNode().data().toString().toStdString(), "保养");
    click("btSave");
    EXPECT_EQ(storedNames(),
              "001 保养 0;001001 换油 200次;002 洗车服务 0;002001 洗车 30次;002002 打蜡 80次;003 洗衣 12.5件;");
}

// Dropping 组 before 三级 would make it a third-level sibling. That puts 组员 on level 4 and 组员下级 on
// level 5, past the four-level limit, so the drop is refused and both roots stay.
TEST_F(FindNotes, ADropThatMakesTheTreeTooDeepIsRefused)
{
    insert("001", "一级", 0, "", "1");
    insert("001001", "二级", 0, "", "1");
    insert("001001001", "三级");
    insert("002", "组", 0, "", "1");
    insert("002001", "组员", 0, "", "1");
    insert("002001001", "组员下级");
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("组")));
    EXPECT_FALSE(drop(tree, indexOf(QStringLiteral("三级"))));
    EXPECT_EQ(tipText().toStdString(), "不能超4级");
    EXPECT_FALSE(frame->isModified());
    EXPECT_EQ(model->rowCount(), 2);
}

// Five groups each get 999 items, 5000 rows in all, inserted inside one transaction. Each item's
// name is 20 characters, the edit panel's maximum. After adding one root and saving, the tip
// counts 1 change and there are six roots.
TEST_F(FindNotes, FiveThousandRowsAndAThousandSiblingsLoad)
{
    auto service = db.open();
    service->transaction([&] {
        for (int g = 1; g <= 5; ++g) {
            char code[16];
            // %03X keeps each level three characters wide even past 999 decimal digits. For
            // example, i=999 gives "3E7", so group 5's last item is "0053E7".
            std::snprintf(code, sizeof code, "%03X", g);
            service->execute(std::string("INSERT INTO wxNotes(class_no,class_name,class_flag) VALUES('") + code
                             + "','组" + std::to_string(g) + "','1')");
            for (int i = 1; i <= 999; ++i) {
                char child[16];
                std::snprintf(child, sizeof child, "%03X%03X", g, i);
                service->execute(std::string("INSERT INTO wxNotes(class_no,class_name,price,unit) VALUES('") + child
                                 + "','一二三四五六七八九十一二三四五六七八九十',1,'件')");
            }
        }
    });
    open(PickMode::StayOpen);
    ASSERT_EQ(model->rowCount(), 5);
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(model->rowCount(model->index(g, 0)), 999);
    click("btnMenu");
    select(model->index(4, 0));
    click("btAdd");
    click("btSave");
    EXPECT_EQ(tipText().toStdString(), "1 项修改保存成功!!");
    EXPECT_EQ(model->rowCount(), 6);
}

/// With the main window: the questions of delete and close.
class FindNotesWithMainWindow : public PickerFixture<test::MainWindowFixture> {
protected:
    /// Presses a button of the confirmation overlay.
    void answer(const char *button)
    {
        // Requires the main window's current overlay to be a confirmation. In these tests
        // PNGButton1 declines and PNGButton2 agrees.
        auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm->findChild<QAbstractButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        QApplication::processEvents();
    }
};

// Confirming deletion of a group with children still ends in a refusal tip. Declining keeps 打蜡,
// agreeing removes it from the tree, and only btSave takes it out of wxNotes.
TEST_F(FindNotesWithMainWindow, DeleteAsksAndRefusesAGroup)
{
    sample();
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("洗车服务")));
    click("btDele");
    answer("PNGButton2");
    EXPECT_EQ(tipText().toStdString(), "还有下一级子项,不能删除有子项项目");
    EXPECT_EQ(model->rowCount(), 2);

    select(indexOf(QStringLiteral("打蜡 - 次80")));
    click("btDele");
    answer("PNGButton1"); // 取消
    EXPECT_TRUE(indexOf(QStringLiteral("打蜡 - 次80")).isValid());
    click("btDele");
    answer("PNGButton2");
    EXPECT_FALSE(indexOf(QStringLiteral("打蜡 - 次80")).isValid());
    click("btSave");
    EXPECT_EQ(storedNames(), "001 洗车服务 0;001001 洗车 30次;002 洗衣 12.5件;");
}

// setText followed by textEdited imitates a paste, which bypasses the per-key filter. Each text is
// refused on btSearch with a tip quoting it, the panel stays open and btSave stays disabled, until
// a valid price is accepted.
TEST_F(FindNotes, APriceThatIsNoAmountIsRefusedAndThePanelStays)
{
    sample();
    open(PickMode::StayOpen);
    click("btnMenu");
    select(indexOf(QStringLiteral("洗衣 - 件12.5")));
    click("btEdit");
    for (const char *pasted : {"abc-1e400", "1e400", "12,5", "0.00001"}) {
        SCOPED_TRACE(pasted);
        edit("Edit2")->setText(QString::fromLatin1(pasted)); // pasted: the key filter never sees it
        Q_EMIT edit("Edit2")->textEdited(edit("Edit2")->text());
        click("btSearch");
        // Matching only the start of the tip, the opening quote mark and the rejected text, leaves
        // the rest of the wording free.
        EXPECT_TRUE(tipText().startsWith(QStringLiteral("单价“") + QString::fromLatin1(pasted))) << tipText().toStdString();
        EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("Panel3"))->isVisible());
        EXPECT_FALSE(enabled("btSave"));
    }
    // Mended, it is taken.
    edit("Edit2")->setText(QStringLiteral("13"));
    click("btSearch");
    EXPECT_TRUE(indexOf(QStringLiteral("洗衣 - 件13")).isValid());
}

// The MemberClasses catalog works on wxVIPclass. Two cards hold 金卡, so the question names 2
// members. After saving, the class row is gone, while both cards keep the text 金卡.
TEST_F(FindNotesWithMainWindow, DeletingAClassInUseSaysHowManyMembersHoldIt)
{
    auto service = db.open();
    service->execute("DELETE FROM wxVIPclass");
    service->execute("INSERT INTO wxVIPclass(class_no,class_name,price,unit,class_flag) VALUES"
                     "('001','金卡',0,'','0'),('002','银卡',0,'','0')");
    service->execute("INSERT INTO wxVIPcard(wxid,cus_name,class_name) VALUES('a','甲','金卡'),('b','乙','金卡'),"
                     "('c','丙','银卡')");
    open(PickMode::CloseAfterPick, Catalog::MemberClasses);
    click("btnMenu");
    select(indexOf(QStringLiteral("金卡")));
    click("btDele");
    auto *confirm = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
              QStringLiteral("有2位会员属于类别“金卡”，删除后他们的类别文字保留。\n要删除此项目吗?"));
    answer("PNGButton2");
    click("btSave");
    // The class is gone from the catalog; its members keep their class text.
    EXPECT_EQ(valueToText(service->query("SELECT COUNT(*) FROM wxVIPclass WHERE class_name='金卡'").rows.at(0).at(0)), "0");
    EXPECT_EQ(valueToText(service->query("SELECT COUNT(*) FROM wxVIPcard WHERE class_name='金卡'").rows.at(0).at(0)), "2");
}

// With nothing pending, btClose closes at once. After btAdd, btClose asks first: PNGButton1 keeps
// the picker open, PNGButton2 closes it without saving, so wxNotes still holds only the sample
// rows.
TEST_F(FindNotesWithMainWindow, ClosingWithUnsavedChangesAsksFirst)
{
    sample();
    open(PickMode::StayOpen);
    click("btClose");
    EXPECT_EQ(host.kills, 1); // nothing to lose: closes at once

    click("btnMenu");
    click("btAdd");
    click("btClose");
    EXPECT_EQ(host.kills, 1);
    ASSERT_NE(qobject_cast<TfrConfirm *>(main->CurrentOverlay()), nullptr);
    answer("PNGButton1");
    EXPECT_EQ(host.kills, 1);
    click("btClose");
    answer("PNGButton2");
    EXPECT_EQ(host.kills, 2);
    EXPECT_EQ(storedNames(), "001 洗车服务 0;001001 洗车 30次;001002 打蜡 80次;002 洗衣 12.5件;");
}

} // namespace
} // namespace tallyon
