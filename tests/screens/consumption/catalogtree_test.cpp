// The catalog tree's rules and an editing session on a real database:
// where rows hang, codes of new and saved entries, refused adds and moves,
// and what a save stores.
#include "catalogeditor.h"
#include "catalogtree.h"
#include "dataerror.h"
#include "testdb.h"
#include "value.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace tallyon {
namespace {

// The name defaults to "n" plus the code, e.g. row("001") is named n001.
TVTI1 row(const char *code, const char *name = nullptr)
{
    TVTI1 e;
    e.ClassNo = QString::fromLatin1(code);
    e.EntryName = name ? QString::fromUtf8(name) : QStringLiteral("n") + e.ClassNo;
    return e;
}

CatalogTree treeOf(std::initializer_list<const char *> codes)
{
    std::vector<TVTI1> rows;
    for (const char *c : codes)
        rows.push_back(row(c));
    return CatalogTree::fromRows(rows);
}

/// The tree as codes: "001(001001,001002),002".
QString shape(const CatalogNode &parent)
{
    QStringList parts;
    // Each child's code, followed by its own children in parentheses when it has any, with
    // siblings joined by commas; a childless node gives an empty string.
    for (const auto &c : parent.children()) {
        QString s = c->entry.ClassNo;
        if (c->hasChildren())
            s += QLatin1Char('(') + shape(*c) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

/// Finds a node by its code.
CatalogNode *find(CatalogTree &tree, const QString &code)
{
    // Walks displayOrder and returns the first node with the code, or null; with duplicate codes
    // the one shown first wins.
    for (CatalogNode *n : tree.displayOrder())
        if (n->entry.ClassNo == code)
            return n;
    return nullptr;
}

// A row hangs under the row whose code is its own without the last three characters. When that row
// is absent, as 003 is for 003001 or 001001 for 001001001, the row stands at the top, not under a
// grandparent or under the row before it.
TEST(CatalogTree, RowsHangUnderTheEntryTheirCodeNames)
{
    struct Case {
        std::initializer_list<const char *> codes;
        const char *shape;
    };
    const Case cases[] = {
        {{"001", "001001", "001002", "002", "002001"}, "001(001001,001002),002(002001)"},
        // A missing parent: the row stands at the top, not under the row before.
        {{"001", "002", "003001"}, "001,002,003001"},
        {{"001", "001001", "003001"}, "001(001001),003001"},
        {{"001", "001001", "001001001", "001001001001", "002"}, "001(001001(001001001(001001001001))),002"},
        {{"001", "001001001"}, "001,001001001"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        CatalogTree tree = treeOf(c.codes);
        EXPECT_EQ(shape(tree.root()).toStdString(), c.shape);
    }
}

// The next code is the greatest child's code plus one, counted in hexadecimal and kept at six
// digits: 00100A gives 00100B, 00100F gives 001010, and the order the children were added does not
// matter.
TEST(CatalogTree, ChildCodesContinueTheGreatestChildInHex)
{
    struct Case {
        std::initializer_list<const char *> children;
        const char *next;
    };
    const Case cases[] = {
        {{}, "001"},
        {{"001001", "001002", "001009", "00100A"}, "00100B"},
        {{"001003", "001001"}, "001004"},
        {{"00100F"}, "001010"},
        {{"0010FE"}, "0010FF"},
    };
    for (const Case &c : cases) {
        CatalogNode parent;
        for (const char *code : c.children) {
            auto n = std::make_unique<CatalogNode>();
            n->entry = row(code);
            parent.insertChild(parent.childCount(), std::move(n));
        }
        EXPECT_EQ(nextChildCode(parent).toStdString(), c.next);
    }
}

// savedCode comes from the node's place, not from its stored ClassNo: the parent's saved code plus
// the 1-based position in three hex digits. For 1000 children, index 9 is the 10th child, 00A, and
// index 999 is the 1000th, 0x3E8.
TEST(CatalogTree, SavedCodesFollowThePlaceInTheTree)
{
    CatalogTree tree = treeOf({"001", "001001", "001002", "001002001", "002"});
    QStringList codes;
    for (CatalogNode *n : tree.displayOrder())
        codes << savedCode(*n);
    EXPECT_EQ(codes.join(QLatin1Char(' ')).toStdString(), "001 001001 001002 001002001 002");

    CatalogNode wide;
    for (int i = 0; i < 1000; ++i)
        wide.insertChild(i, std::make_unique<CatalogNode>());
    EXPECT_EQ(savedCode(*wide.child(9)).toStdString(), "00A");
    EXPECT_EQ(savedCode(*wide.child(999)).toStdString(), "3E8");
}

// The tree allows four levels: a level-4 node takes no child, a level-3 node does, and a null node
// gives NoNode.
TEST(CatalogTree, AddsAndMovesThatBreakTheTreeAreRefused)
{
    CatalogTree tree = treeOf({"001", "001001", "001001001", "001001001001", "002", "002001", "003"});
    CatalogNode *n001 = find(tree, QStringLiteral("001"));
    CatalogNode *level4 = find(tree, QStringLiteral("001001001001"));
    CatalogNode *level3 = find(tree, QStringLiteral("001001001"));
    EXPECT_EQ(checkAddChild(level4), TreeEditCheck::TooDeep);
    EXPECT_EQ(checkAddChild(level3), TreeEditCheck::Allowed);
    EXPECT_EQ(checkAddChild(nullptr), TreeEditCheck::NoNode);

    struct Case {
        const char *dragged;
        const char *target;
        TreeEditCheck expected;
    };
    // The dragged node takes the target's place among the target's siblings, so its subtree starts
    // at the target's level. A move is too deep when that level plus the subtree's depth minus one
    // exceeds four: 002 (depth 2) onto level 4 gives 5, 001 (depth 4) onto 002001 (level 2) gives
    // 5.
    const Case cases[] = {
        {"001", "001", TreeEditCheck::OntoItself},
        {"001", "001001", TreeEditCheck::IntoOwnSubtree},
        {"001", "001001001001", TreeEditCheck::IntoOwnSubtree},
        {"002", "001001001001", TreeEditCheck::TooDeep},     // 002 and its child would reach level 5
        {"003", "001001001001", TreeEditCheck::Allowed},     // a leaf fits on level 4
        {"001", "003", TreeEditCheck::Allowed},              // four levels stay four
        {"001", "002001", TreeEditCheck::TooDeep},           // four levels below level 1
        {"002", "001001001", TreeEditCheck::Allowed},        // two levels below level 2 make four
        {"001001001001", "002", TreeEditCheck::Allowed},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checkMove(find(tree, QString::fromLatin1(c.dragged)), find(tree, QString::fromLatin1(c.target))),
                  c.expected)
            << c.dragged << " onto " << c.target;
    }
    // A node is refused deletion while it still has children; a leaf, even at level 4, may go.
    EXPECT_EQ(checkDelete(n001), TreeEditCheck::HasChildren);
    EXPECT_EQ(checkDelete(level4), TreeEditCheck::Allowed);
}

// Unit and price are shown only for a leaf (ClassFlag 0) with a nonzero price, the price in its
// shortest form: 30, not 30.00, and 12.5.
TEST(CatalogTree, NodeTextShowsUnitAndPriceOfPricedLeaves)
{
    TVTI1 e = row("001", "洗车");
    e.UnitName = QStringLiteral("次");
    e.Price = 30;
    EXPECT_EQ(catalogNodeText(e).toStdString(), "洗车 - 次30");
    e.Price = 12.5;
    EXPECT_EQ(catalogNodeText(e).toStdString(), "洗车 - 次12.5");
    e.ClassFlag = 1;
    EXPECT_EQ(catalogNodeText(e).toStdString(), "洗车");
    e.ClassFlag = 0;
    e.Price = 0;
    EXPECT_EQ(catalogNodeText(e).toStdString(), "洗车");
}

// The edit fields are name, price and unit. The call is refused when its flag is false and when
// the name is empty, and refused calls leave the entry as it was.
TEST(CatalogTree, EditAndPriceKeys)
{
    TVTI1 e = row("001", "旧");
    EXPECT_FALSE(applyCatalogEdit(e, {QStringLiteral("新"), QStringLiteral("3"), QString()}, false));
    EXPECT_FALSE(applyCatalogEdit(e, {QString(), QStringLiteral("3"), QString()}, true));
    EXPECT_EQ(e.EntryName.toStdString(), "旧");
    // A price that is no amount is refused, naming the field, and the entry
    // keeps what it had.
    e.Price = 7;
    // Letters, an exponent too large for a double, a comma as decimal mark, -12.50005 and
    // 100000000 are all refused; the entry keeps Price 7, while -12.5001 is accepted below.
    for (const char *bad : {"abc", "abc-1e400", "1e400", "12,5", "-12.50005", "100000000"}) {
        EXPECT_FALSE(applyCatalogEdit(e, {QStringLiteral("洗车"), QString::fromLatin1(bad), QStringLiteral("次")}, true))
            << bad;
        EXPECT_TRUE(catalogPriceProblem(QString::fromLatin1(bad)).startsWith(QStringLiteral("单价“"))) << bad;
    }
    EXPECT_EQ(catalogPriceProblem(QStringLiteral("abc-1e400")),
              QStringLiteral("单价“abc-1e400”不是金额：只能写数字，可带一个小数点和开头的正负号"));
    EXPECT_EQ(e.EntryName.toStdString(), "旧");
    EXPECT_EQ(e.Price, 7.0);
    // The carriage return is dropped from the name, and an empty price stores 0.
    EXPECT_TRUE(applyCatalogEdit(e, {QStringLiteral("洗\r车"), QString(), QStringLiteral("次")}, true));
    EXPECT_EQ(e.EntryName.toStdString(), "洗车");
    EXPECT_EQ(e.Price, 0.0); // no price: 0, as for a group
    EXPECT_TRUE(applyCatalogEdit(e, {QStringLiteral("洗车"), QStringLiteral("-12.5001"), QStringLiteral("次")}, true));
    EXPECT_EQ(e.Price, -12.5001);
    // With no members in the class the plain question is asked; with members, their count and the
    // class name come first.
    EXPECT_EQ(deleteClassQuestion(QStringLiteral("金卡"), 0), QStringLiteral("要删除此项目吗"));
    EXPECT_EQ(deleteClassQuestion(QStringLiteral("金卡"), 3),
              QStringLiteral("有3位会员属于类别“金卡”，删除后他们的类别文字保留。\n要删除此项目吗?"));

    struct Key {
        char key;
        int pos;
        bool accepted;
    };
    // acceptPriceKey takes a character and a cursor position: '-' only at position 0, '.' refused
    // at 0 but taken at 2, and letters, 'e' among them, never taken, so no exponent can be typed.
    const Key keys[] = {{'-', 0, true}, {'5', 0, true}, {'.', 0, false}, {'-', 1, false},
                        {'.', 2, true}, {'7', 3, true}, {'a', 0, false}, {'e', 2, false}};
    for (const Key &k : keys)
        EXPECT_EQ(acceptPriceKey(QLatin1Char(k.key), k.pos), k.accepted) << k.key << " at " << k.pos;
}

// Examples of provisional codes and names: an empty tree gives 1, a tree with roots 001 and 002
// gives 2. Names add 新类 before codes of up to twelve characters and only 类 before the 13-character
// one.
TEST(CatalogTree, NewEntriesGetProvisionalCodesAndNames)
{
    CatalogTree empty;
    EXPECT_EQ(nextSiblingCode(empty).toStdString(), "1");
    CatalogTree tree = treeOf({"001", "001001", "002"});
    EXPECT_EQ(nextSiblingCode(tree).toStdString(), "2");
    EXPECT_EQ(newEntryName(QStringLiteral("00100B")).toStdString(), "新类00100B");
    EXPECT_EQ(newEntryName(QStringLiteral("001001001001")).toStdString(), "新类001001001001");
    EXPECT_EQ(newEntryName(QStringLiteral("0010010010010")).toStdString(), "类0010010010010");
}

/// A catalog table filled with rows of the test's own.
class CatalogSession : public ::testing::Test {
protected:
    // Each test starts from an empty wxNotes table in a database of its own.
    void SetUp() override
    {
        service = db.open();
        service->execute("DELETE FROM wxNotes");
    }
    /// Inserts a row (quotes in the texts doubled).
    void insert(const std::string &code, const std::string &name, double price = 0, const std::string &unit = "",
                const std::string &flag = "0")
    {
        // Each single quote is doubled inside the quoted literal, so O'Brien is sent as
        // 'O''Brien'.
        auto q = [](const std::string &s) {
            std::string out = "'";
            for (char c : s) {
                out += c;
                if (c == '\'')
                    out += '\'';
            }
            return out + "'";
        };
        service->execute("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) VALUES(" + q(code) + ","
                         + q(name) + "," + formatGeneral(price) + "," + q(unit) + "," + q(flag) + ")");
    }
    /// The stored rows as "code name flag" by code.
    std::vector<std::string> stored(const std::string &columns = "class_no,class_name,class_flag")
    {
        // Ordering by code, then name, fixes the order of rows that share a code. Values are
        // joined by spaces, so an empty name leaves two spaces, as in "001  0".
        DataPacket p = service->query("SELECT " + columns + " FROM wxNotes ORDER BY class_no, class_name");
        std::vector<std::string> out;
        for (const Row &r : p.rows) {
            std::string s;
            for (const Value &v : r)
                s += (s.empty() ? "" : " ") + valueToText(v);
            out.push_back(s);
        }
        return out;
    }

    // db is declared before service, so the service is destroyed first.
    test::TestDb db;
    std::unique_ptr<DataService> service;
};

// 003 dropped onto 001 goes to the front, and saving renumbers by place: C becomes 001, C1 001001,
// A 002, A1 and A2 002001 and 002002, B 003. All six rows change code, so changes is 6.
TEST_F(CatalogSession, MovingTheThirdRootFirstRenumbersEverything)
{
    insert("001", "A", 0, "", "1");
    insert("001001", "A1");
    insert("001002", "A2");
    insert("002", "B");
    insert("003", "C", 0, "", "1");
    insert("003001", "C1");
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    CatalogNode *c = find(editor.tree(), QStringLiteral("003"));
    CatalogNode *a = find(editor.tree(), QStringLiteral("001"));
    ASSERT_EQ(editor.move(c, a), TreeEditCheck::Allowed);
    EXPECT_TRUE(editor.isModified());
    const CatalogSaveResult r = editor.save();
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.changes, 6);
    EXPECT_FALSE(editor.isModified());
    const std::vector<std::string> expected{"001 C 1", "001001 C1 0", "002 A 1", "002001 A1 0", "002002 A2 0", "003 B 0"};
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(shape(editor.tree().root()).toStdString(), "001(001001),002(002001,002002),003");
}

// The orphan 003001 is saved as 003 because it stands third at the top, and the added sibling
// takes 004.
TEST_F(CatalogSession, AnOrphanStandsAtTheTopAndGetsASoundCode)
{
    insert("001", "A");
    insert("002", "B");
    insert("003001", "Orphan");
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    EXPECT_EQ(shape(editor.tree().root()).toStdString(), "001,002,003001");
    editor.addSibling(nullptr); // any change makes the tree savable
    EXPECT_TRUE(editor.save().saved);
    const std::vector<std::string> expected{"001 A 0", "002 B 0", "003 Orphan 0", "004 新类2 0"};
    EXPECT_EQ(stored(), expected);
}

// After the first save the node carries the row's RowIdText, so the second save changes that row
// once instead of inserting another.
TEST_F(CatalogSession, AddSaveEditSaveLeavesOneRow)
{
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    CatalogNode *added = editor.addSibling(nullptr);
    EXPECT_EQ(added->entry.EntryName.toStdString(), "新类1");
    EXPECT_TRUE(editor.save().saved);
    ASSERT_EQ(editor.tree().nodeCount(), 1);
    CatalogNode *node = editor.tree().displayOrder().front();
    EXPECT_FALSE(node->entry.RowIdText.isEmpty());
    EXPECT_TRUE(editor.edit(node, {QStringLiteral("洗车"), QStringLiteral("30"), QStringLiteral("次")}, true));
    const CatalogSaveResult second = editor.save();
    EXPECT_TRUE(second.saved);
    EXPECT_EQ(second.changes, 1);
    const std::vector<std::string> expected{"001 洗车 30 次"};
    EXPECT_EQ(stored("class_no,class_name,price,unit"), expected);
}

// Adding children turns A into a group, stored with class_flag 1; the deletion of 003 reaches the
// table, and the new children are named after their provisional codes.
TEST_F(CatalogSession, ChildrenDeletionsAndGroupsReachTheTable)
{
    insert("001", "A");
    insert("002", "B", 5, "个");
    insert("003", "Gone", 1, "个");
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    CatalogNode *a = find(editor.tree(), QStringLiteral("001"));
    CatalogNode *child = editor.addChild(a);
    ASSERT_NE(child, nullptr);
    // Provisional codes: the first child of a childless node is 001.
    EXPECT_EQ(child->entry.ClassNo.toStdString(), "001");
    EXPECT_EQ(editor.addChild(a)->entry.ClassNo.toStdString(), "002");
    EXPECT_EQ(editor.remove(a), TreeEditCheck::HasChildren);
    EXPECT_EQ(editor.remove(find(editor.tree(), QStringLiteral("003"))), TreeEditCheck::Allowed);
    EXPECT_TRUE(editor.save().saved);
    const std::vector<std::string> expected{"001 A 1", "001001 新类001 0", "001002 新类002 0", "002 B 0"};
    EXPECT_EQ(stored(), expected);
}

// Each catalog's load statement on a seeded database: every column of the
// named rows, by code; rows without a name are left out.
TEST_F(CatalogSession, TheLoadStatementsListTheNamedRowsByCode)
{
    insert("002", "B");
    insert("001", "");
    insert("001", "A");
    service->execute("INSERT INTO wxVIPclass(class_no, class_name) VALUES('000', '')");
    auto listed = [&](Catalog catalog) {
        const DataPacket p = service->query(catalogLoadStatement(catalog));
        EXPECT_EQ(p.fields.size(), 6u) << "row_id, class_no, class_name, price, unit, class_flag";
        std::vector<std::string> out;
        for (const Row &r : p.rows)
            out.push_back(valueToText(r.at(1)) + " " + valueToText(r.at(2)));
        return out;
    };
    EXPECT_EQ(listed(Catalog::Items), (std::vector<std::string>{"001 A", "002 B"}));
    EXPECT_EQ(listed(Catalog::MemberClasses),
              (std::vector<std::string>{"001 普通会员", "002 银卡会员", "003 金卡会员", "004 钻石会员"}));
}

// The nameless 001 row is left as it was, even though the new entry moved in front of A takes code
// 001 and A becomes 002.
TEST_F(CatalogSession, RowsWithoutANameAreNeitherShownNorChanged)
{
    insert("001", "");
    insert("001", "A");
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    EXPECT_EQ(editor.tree().nodeCount(), 1);
    editor.move(editor.addSibling(nullptr), find(editor.tree(), QStringLiteral("001")));
    EXPECT_TRUE(editor.save().saved);
    const std::vector<std::string> expected{"001  0", "001 新类0 0", "002 A 0"};
    EXPECT_EQ(stored(), expected);
}

// The other screen's change makes the save fail for one row: nothing is stored, X stays, and the
// tree keeps both nodes and the modified state.
TEST_F(CatalogSession, ARefusedSaveKeepsTheChangesAndAddsNothingTwice)
{
    insert("001", "A");
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    CatalogNode *a = find(editor.tree(), QStringLiteral("001"));
    editor.edit(a, {QStringLiteral("A'"), QStringLiteral("1"), QString()}, true);
    editor.addSibling(a);
    // Another screen changes the row meanwhile: its old values no longer match.
    db.open()->execute("UPDATE wxNotes SET class_name='X' WHERE class_no='001'");
    const CatalogSaveResult r = editor.save();
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(editor.isModified());
    EXPECT_EQ(editor.tree().nodeCount(), 2);
    EXPECT_EQ(stored(), std::vector<std::string>{"001 X 0"});
    // A second attempt sends the same two changes, not three.
    EXPECT_EQ(editor.save().changes, 2);
}

// Codes 001001 to 0013E8 come from %03X of 1 to 1000. After item 1000 moves to the front it is
// saved as 001001, the CJK item 1 shifts to 001002, and item 999 ends at 0013E8.
TEST_F(CatalogSession, QuotesCjkNamesAndAThousandSiblings)
{
    const std::string cjk20 = "一二三四五六七八九十一二三四五六七八九十";
    insert("001", "O'Brien \"x\"", 0, "", "1");
    for (int i = 1; i <= 1000; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "001%03X", i);
        insert(code, i == 1 ? cjk20 : "item " + std::to_string(i), i, "件");
    }
    CatalogEditor editor(*service, Catalog::Items);
    editor.load();
    ASSERT_EQ(editor.tree().root().childCount(), 1);
    CatalogNode *group = editor.tree().root().child(0);
    EXPECT_EQ(group->entry.EntryName.toStdString(), "O'Brien \"x\"");
    ASSERT_EQ(group->childCount(), 1000);
    EXPECT_EQ(group->child(0)->entry.EntryName.toStdString(), cjk20);
    // The last child moves to the front: every child's code shifts.
    ASSERT_EQ(editor.move(group->child(999), group->child(0)), TreeEditCheck::Allowed);
    EXPECT_TRUE(editor.save().saved);
    const auto rows = stored("class_no,class_name");
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[0], "001 O'Brien \"x\"");
    EXPECT_EQ(rows[1], "001001 item 1000");
    EXPECT_EQ(rows[2], "001002 " + cjk20);
    EXPECT_EQ(rows[1000], "0013E8 item 999");
}

} // namespace
} // namespace tallyon
