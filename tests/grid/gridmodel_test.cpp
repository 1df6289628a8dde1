// The grid model over a client dataset: shown texts with key/pick lists,
// editing rules, cell colours, following the dataset; the footer sums and
// texts; finding text in cells.
#include "datasetmodel.h"
#include "gridfind.h"
#include "gridsumlist.h"
#include "gridtestdata.h"

#include <QBrush>
#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

using test::memberColumns;
using test::memberPacket;

// load fills the dataset with the member rows, binds the model to it and adds the member columns
// in their usual order, so column indexes match memberColumns.
class ModelTest : public ::testing::Test {
protected:
    void load(int rows)
    {
        cds.loadPacket(memberPacket(rows));
        model.setDataSet(&cds);
        for (const GridColumn &c : memberColumns())
            model.addColumn(c);
    }
    // Reads the display role, the text the grid shows.
    QString shown(int row, int column) const { return model.data(model.index(row, column)).toString(); }

    ClientDataSet cds;
    DataSetModel model;
};

TEST_F(ModelTest, KeyAndPickListsShowAndStoreTheListedTexts)
{
    // Column 5 is a key list: each stored key shows as its listed text. EditRole gives the same
    // text, so an editor opens on the listed text.
    load(3);
    EXPECT_EQ(shown(0, 5), QStringLiteral("生效")); // stored 0
    EXPECT_EQ(shown(1, 5), QStringLiteral("失效")); // stored 1
    EXPECT_EQ(model.data(model.index(1, 5), Qt::EditRole).toString(), QStringLiteral("失效"));

    // A value outside the key list shows as it is; null shows empty.
    cds.moveTo(2);
    // Editing is cancelled afterwards, so the test values never reach the record.
    cds.edit();
    cds.setInt("invalid", 7);
    EXPECT_EQ(shown(2, 5), QStringLiteral("7"));
    cds.setNull("invalid");
    EXPECT_EQ(shown(2, 5), QString());
    cds.cancel();

    // Choosing a pick text stores its key.
    ASSERT_TRUE(model.setData(model.index(0, 5), QStringLiteral("失效")));
    EXPECT_EQ(cds.valueAt(0, cds.fieldNo("invalid")), Value{std::int64_t{1}});
    EXPECT_EQ(shown(0, 5), QStringLiteral("失效"));
    EXPECT_EQ(model.storedTextFor(5, QStringLiteral("生效")), QStringLiteral("0"));
}

TEST_F(ModelTest, ShownTextsByFieldType)
{
    cds.loadPacket(memberPacket(2));
    model.setDataSet(&cds);
    for (const GridColumn &c : memberColumns())
        model.addColumn(c);
    cds.moveTo(0);
    cds.edit();
    cds.setDouble("balances", 100.0);
    cds.post();
    // A whole-number float shows without a decimal part. Other floats show their digits as stored.
    EXPECT_EQ(shown(0, 2), QStringLiteral("100"));
    EXPECT_EQ(shown(1, 2), QStringLiteral("2.1"));
    EXPECT_EQ(shown(0, 4), QStringLiteral("2024-03-01"));          // midnight: date only
    EXPECT_EQ(shown(1, 4), QStringLiteral("2024-03-02 08:30:00")); // with its time
    EXPECT_EQ(shown(1, 0), QStringLiteral("2"));
    // A column whose field the dataset lacks stays empty.
    const int c = model.addColumn(test::makeColumn("nosuchfield", "无"));
    EXPECT_EQ(model.fieldOf(c), -1);
    EXPECT_EQ(shown(0, c), QString());
}

TEST_F(ModelTest, YesNoFieldsAreCheckBoxesUnlessSwitchedOff)
{
    DataPacket p;
    p.fields = {{"flag", FieldType::Boolean}};
    p.rows = {{Value{true}}, {Value{false}}};
    cds.loadPacket(p);
    model.setDataSet(&cds);
    model.addColumn(test::makeColumn("flag", "开关"));
    // A Boolean field answers CheckStateRole and is user-checkable. Setting Qt::Checked stores
    // true.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(cds.valueAt(1, 0), Value{true});

    GridColumn text = model.column(0);
    text.checkBoxes = false;
    model.setColumn(0, text);
    // With checkBoxes off there is no check state, and the value shows as text: "1" for true.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    EXPECT_EQ(shown(0, 0), QStringLiteral("1"));
}

// A cell is editable only when the field is not autonumber, the column is not read-only, the model
// allows edits and the dataset is not read-only. setData refuses in the same cases and returns
// false.
TEST_F(ModelTest, EditableOnlyWhereGridColumnFieldAndDatasetAllow)
{
    load(2);
    GridColumn name = model.column(1);
    name.readOnly = true;
    model.setColumn(1, name);
    struct Case {
        int column;
        bool editable;
    };
    const Case cases[] = {{0, false} /* autonumber */, {1, false} /* read-only column */, {2, true}, {5, true}};
    for (const Case &c : cases)
        EXPECT_EQ(bool(model.flags(model.index(0, c.column)) & Qt::ItemIsEditable), c.editable) << c.column;

    model.setAllowEdit(false);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    model.setAllowEdit(true);
    cds.setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("5")));
}

TEST_F(ModelTest, RefusedValueIsReportedAndLeavesTheCell)
{
    load(2);
    QSignalSpy failed(&model, &DataSetModel::editFailed);
    // A text the float field cannot take makes setData return false and emits editFailed once with
    // a message. The cell keeps its old value.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("abc")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(shown(0, 2), QStringLiteral("1.1"));
}

TEST_F(ModelTest, UnchangedEditLeavesTheDatasetBrowsing)
{
    load(2);
    // Setting a value equal to the stored one does not start an edit. A different value does, and
    // the dataset stays in Edit without posting.
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("1.1")));
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("2.5")));
    EXPECT_EQ(cds.state(), DataSetState::Edit);
}

TEST_F(ModelTest, CellColoursComeFromTheScreenHandler)
{
    load(10);
    // The list pages' shading: every fifth record, counted from 1.
    model.setCellParamsHandler([](int row, int, CellParams &p) {
        p.background = (row + 1) % 5 == 0 ? QColor(237, 238, 241) : QColor(Qt::white);
    });
    for (int row = 0; row < 10; ++row) {
        const QColor want = (row == 4 || row == 9) ? QColor(237, 238, 241) : QColor(Qt::white);
        // BackgroundRole gives a QBrush, so its colour is compared.
        EXPECT_EQ(model.data(model.index(row, 1), Qt::BackgroundRole).value<QBrush>().color(), want) << row;
    }
}

TEST_F(ModelTest, FollowsTheDataset)
{
    load(3);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);

    // Each dataset change reaches the model as the matching signal. Append inserts a row, setText
    // on the new record reports row 3, column 1, moving emits currentRowChanged, delete removes
    // the row, loading resets, and closing leaves no rows.
    cds.append();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    cds.setText("cus_name", "新会员");
    ASSERT_GE(changed.count(), 1);
    const auto topLeft = changed.last().at(0).value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), 3);
    EXPECT_EQ(topLeft.column(), 1);
    cds.post();

    cds.moveTo(1);
    ASSERT_GE(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    cds.deleteRecord();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    // After deleting row 1, the row below moves up into its place.
    EXPECT_EQ(shown(1, 1), QStringLiteral("会员3"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    cds.loadPacket(memberPacket(7));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 7);
    cds.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ModelTest, ExportValuesKeepNumbersAndDates)
{
    load(2);
    // exportValue keeps field types for saving: integers as LongLong, floats as Double, dates as
    // QDateTime. A key-list column gives its listed text, not the key.
    EXPECT_EQ(model.exportValue(0, 0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(model.exportValue(0, 0).toLongLong(), 1);
    EXPECT_EQ(model.exportValue(1, 2).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(model.exportValue(1, 2).toDouble(), 2.1);
    EXPECT_EQ(model.exportValue(1, 4).toDateTime(), QDateTime(QDate(2024, 3, 2), QTime(8, 30)));
    EXPECT_EQ(model.exportValue(0, 1).toString(), QStringLiteral("会员1"));
    EXPECT_EQ(model.exportValue(1, 5).toString(), QStringLiteral("失效")); // the shown pick text
}

TEST_F(ModelTest, SortingOrdersTheDataset)
{
    load(5);
    // Sorting orders the dataset itself by balance. The order is kept when a new packet loads:
    // with 3 rows descending, member 3 comes first.
    model.sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员5"));
    EXPECT_EQ(shown(4, 1), QStringLiteral("会员1"));
    // A new result keeps the order the user chose.
    cds.loadPacket(memberPacket(3));
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员3"));
    model.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(shown(0, 1), QStringLiteral("会员1"));
}

// --- footer ------------------------------------------------------------------

TEST(FooterTest, TotalsFooterTexts)
{
    // The first column shows the record count text. A count item's own column stays empty. Field
    // names match in any case, and a summed field shows its sum even in the first column. Every
    // cell is centred.
    ClientDataSet cds;
    cds.loadPacket(memberPacket(12));
    GridSumList sums(&cds);
    sums.addItem(SumKind::Count, QStringLiteral("cus_name"));
    sums.addItem(SumKind::Sum, QStringLiteral("balances"));
    sums.addItem(SumKind::Sum, QStringLiteral("score"));

    struct Case {
        const char *field;
        bool first;
        const char *text;
    };
    // balances: 1.1 + 2.1 + … + 12.1 = 79.2; score: 1 + … + 12 = 78.
    const Case cases[] = {
        {"row_id", true, "合计12行"}, {"cus_name", false, ""}, {"balances", false, "79.2"},
        {"BALANCES", false, "79.2"},  {"score", false, "78"},  {"score", true, "78"},
    };
    for (const Case &c : cases) {
        FooterCell cell;
        fillTotalsFooter(sums, QString::fromUtf8(c.field), c.first, cell);
        EXPECT_EQ(cell.text, QString::fromUtf8(c.text)) << c.field;
        EXPECT_EQ(cell.alignment, Qt::AlignCenter);
    }

    // A closed dataset counts 0 rows.
    cds.close();
    FooterCell empty;
    fillTotalsFooter(sums, QStringLiteral("row_id"), true, empty);
    EXPECT_EQ(empty.text, QStringLiteral("合计0行"));
}

TEST(FooterTest, SumsCarryFourDecimalsAndSkipNulls)
{
    DataPacket p;
    p.fields = {{"amount", FieldType::Float}};
    p.rows = {{Value{0.1}}, {Value{0.2}}, {Value{}}, {Value{1.00004}}};
    ClientDataSet cds;
    cds.loadPacket(p);
    GridSumList sums(&cds);
    sums.addItem(SumKind::Count, QStringLiteral("amount"));
    sums.addItem(SumKind::Sum, QStringLiteral("amount"));
    // Count counts all 4 records, null included, while Sum skips the null. 0.1 + 0.2 + 1.00004 =
    // 1.30004, rounded to four decimals gives 1.3000, shown as "1.3".
    EXPECT_EQ(sums.valueText(0), QStringLiteral("4"));
    EXPECT_EQ(sums.valueText(1), QStringLiteral("1.3")); // 1.30004 rounded to 1.3
    p.rows = {{Value{100.0}}, {Value{200.0}}};
    // Loading a new packet into the same dataset changes the sum, so sums follow the dataset.
    cds.loadPacket(p);
    EXPECT_EQ(sums.valueText(1), QStringLiteral("300"));
}

// --- find --------------------------------------------------------------------

TEST_F(ModelTest, FindsCellsInShownOrderAndWraps)
{
    // Searching starts after the start cell and follows order within each row, then the next row,
    // wrapping at the end. {-1,-1} starts before the first cell. With the first flag set the
    // search stays in the start column. Empty text never matches.
    load(12);
    const std::vector<int> order = {1, 0, 5}; // name, number, state as the grid shows them
    struct Case {
        const char *text;
        CellPos start;
        FindOptions options;
        std::optional<CellPos> want;
    };
    const Case cases[] = {
        {"会员1", {-1, -1}, {}, CellPos{0, 1}},
        {"会员1", {0, 1}, {}, CellPos{9, 1}},                 // 会员10 is the next hit
        {"会员1", {11, 1}, {}, CellPos{0, 1}},                // wraps to the top
        {"会员1", {0, 1}, {false, true, false}, CellPos{0, 1}}, // whole cell: only itself, after wrapping
        {"12", {0, 1}, {}, CellPos{11, 1}},                   // 会员12 comes before the number 12
        {"12", {11, 1}, {}, CellPos{11, 0}},
        {"失效", {-1, -1}, {}, CellPos{1, 5}},                // the shown pick text, not the key
        {"失效", {1, 1}, {true, false, false}, std::nullopt}, // not in the name column
        {"1", {1, 0}, {true, true, false}, CellPos{0, 0}},
        {"不存在", {-1, -1}, {}, std::nullopt},
        {"", {-1, -1}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        // The name column comes before the number column in order, so for "12" from (0,1) member
        // 12's name is found before the number 12 in the same row.
        const auto hit = findCell(model, order, QString::fromUtf8(c.text), c.start, c.options);
        ASSERT_EQ(hit.has_value(), c.want.has_value()) << c.text;
        if (hit) {
            EXPECT_EQ(*hit, *c.want) << c.text << " from " << c.start.row << "," << c.start.column;
        }
    }
}

TEST(FindTest, CaseSensitivity)
{
    DataPacket p;
    p.fields = {{"name", FieldType::Text, 20}};
    p.rows = {{Value{std::string("Alpha")}}, {Value{std::string("alpha")}}};
    ClientDataSet cds;
    cds.loadPacket(p);
    DataSetModel model;
    model.setDataSet(&cds);
    model.addColumn(test::makeColumn("name", "名"));
    FindOptions exact;
    exact.caseSensitive = true;
    // With default options matching ignores case, so "Alpha" in row 0 matches. caseSensitive skips
    // it and finds row 1.
    EXPECT_EQ(findCell(model, {0}, QStringLiteral("alpha"), {}, {})->row, 0);
    EXPECT_EQ(findCell(model, {0}, QStringLiteral("alpha"), {}, exact)->row, 1);
}

} // namespace
} // namespace tallyon
