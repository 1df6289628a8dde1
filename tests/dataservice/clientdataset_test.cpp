// ClientDataSet: navigation, indexes, editing and the change log, paging,
// notifications, and the dataset helpers of the receipt.
#include "clientdataset.h"
#include "dataerror.h"
#include "datasethelpers.h"
#include "testvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyon {
namespace {

using namespace test;

/// A small member list: row_id (autonumber, read-only), name, class, amount.
DataPacket members()
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer, 0, true, true},
                {"cus_name", FieldType::Text, 50},
                {"class_name", FieldType::Text, 50},
                {"je", FieldType::Float}};
    // Zhao's je and Chen's class_name are null, so the sorting and aggregates below meet nulls;
    // the non-null je values 30, 12.5 and 99 total 141.5.
    p.rows = {{I(1), T("Li"), T("gold"), D(30)},
              {I(2), T("Wang"), T("silver"), D(12.5)},
              {I(3), T("Zhao"), T("gold"), Value{}},
              {I(4), T("Chen"), Value{}, D(99)}};
    return p;
}

// Reads row by row through valueAt, which follows the active index and leaves the cursor where it
// is, so the result is the order a grid would show.
std::vector<S> namesInOrder(const ClientDataSet &ds)
{
    std::vector<S> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out.push_back(valueToText(ds.valueAt(r, ds.fieldNo("cus_name"))));
    return out;
}

TEST(ClientDataSet, NavigatesWithBofAndEof)
{
    ClientDataSet ds;
    EXPECT_FALSE(ds.isActive());
    // A closed dataset has no current record, so reading a field throws.
    EXPECT_THROW(ds.value("cus_name"), DataError);

    ds.loadPacket(members());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 4);
    // recNo counts from 1, and a fresh load puts the cursor on the first record with bof set.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());

    std::vector<S> seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen.push_back(ds.asText("CUS_NAME")); // names are case-insensitive
    EXPECT_EQ(seen, (std::vector<S>{"Li", "Wang", "Zhao", "Chen"}));
    EXPECT_EQ(ds.recNo(), 4); // eof leaves the cursor on the last record

    ds.prior();
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.eof());
    ds.first();
    // prior on the first record does not move the cursor; it only sets bof.
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);

    // A packet with fields but no rows opens an empty dataset: bof and eof are both set, recNo is
    // 0, a field reads as null, and edit is refused.
    ds.loadPacket(DataPacket{members().fields, {}, {}});
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.isNull("cus_name"));
    EXPECT_THROW(ds.edit(), DataError);
}

TEST(ClientDataSet, IndexesOrderTheRecords)
{
    struct Case {
        const char *fields;
        bool descending;
        std::vector<S> order;
    };
    // Worked case class_name;je descending: silver comes before gold. Among the gold rows, je 30
    // comes before the null je, so nulls sort last when descending, and Chen's null class comes
    // last of all. For je ascending the null comes first, then 12.5, 30 and 99.
    const Case cases[] = {
        {"cus_name", false, {"Chen", "Li", "Wang", "Zhao"}},
        {"cus_name", true, {"Zhao", "Wang", "Li", "Chen"}},
        // nulls first; equal keys keep the loaded order
        {"class_name", false, {"Chen", "Li", "Zhao", "Wang"}},
        {"class_name;je", true, {"Wang", "Li", "Zhao", "Chen"}},
        {"je", false, {"Zhao", "Wang", "Li", "Chen"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        ClientDataSet ds;
        ds.addIndex("px", c.fields, c.descending); // defined before loading, as a screen does
        ds.setIndexName("px");
        ds.loadPacket(members());
        EXPECT_EQ(namesInOrder(ds), c.order);
        ds.first();
        EXPECT_EQ(ds.asText("cus_name"), c.order.front());
        ds.last();
        EXPECT_EQ(ds.asText("cus_name"), c.order.back());
    }

    ClientDataSet ds;
    ds.loadPacket(members());
    // moveTo takes a 0-based row, here the third loaded record, while recNo is 1-based and follows
    // the index.
    ds.moveTo(2); // Zhao
    ds.setIndexFieldNames("cus_name");
    EXPECT_EQ(ds.asText("cus_name"), "Zhao") << "the current record stays current";
    // Under the name index Zhao is last of four, so its recNo becomes 4.
    EXPECT_EQ(ds.recNo(), 4);
    ds.setIndexName("");
    EXPECT_EQ(namesInOrder(ds), (std::vector<S>{"Li", "Wang", "Zhao", "Chen"}));
    // Unknown field names and unknown index names are both refused.
    EXPECT_THROW(ds.setIndexFieldNames("nosuch"), DataError);
    EXPECT_THROW(ds.setIndexName("nosuch"), DataError);
}

TEST(ClientDataSet, PostedEditMovesToItsIndexPosition)
{
    ClientDataSet ds;
    ds.setIndexFieldNames("cus_name");
    ds.loadPacket(members());
    // locate leaves the cursor on Chen, the first record under the name index.
    ASSERT_TRUE(ds.locate("cus_name", T("Chen")));
    ds.edit();
    ds.setText("cus_name", "Xu");
    EXPECT_EQ(namesInOrder(ds).front(), "Xu") << "an unposted edit is seen in place";
    // On post the record is resorted: Xu falls between Wang and Zhao, and the cursor follows it to
    // recNo 3.
    ds.post();
    EXPECT_EQ(namesInOrder(ds), (std::vector<S>{"Li", "Wang", "Xu", "Zhao"}));
    EXPECT_EQ(ds.asText("cus_name"), "Xu");
    EXPECT_EQ(ds.recNo(), 3);
}

TEST(ClientDataSet, LocatesExactValues)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    ds.moveTo(1);
    EXPECT_TRUE(ds.locate("row_id", T("3"))) << "text is converted to the field type";
    EXPECT_EQ(ds.asText("cus_name"), "Zhao");
    // The search starts from the first record, not from the cursor: the cursor sits on Zhao, yet
    // the match found is the first record. Values are given one per field, in the order of the
    // field list.
    EXPECT_TRUE(ds.locate("class_name;je", {T("gold"), D(30)}));
    EXPECT_EQ(ds.recNo(), 1);
    // A null value matches a null field, here Chen's empty class.
    EXPECT_TRUE(ds.locate("class_name", Value{}));
    EXPECT_EQ(ds.asText("cus_name"), "Chen");

    EXPECT_FALSE(ds.locate("cus_name", T("li"))) << "locate is case-sensitive";
    // Text that cannot become a Float matches nothing instead of throwing.
    EXPECT_FALSE(ds.locate("je", T("abc")));
    EXPECT_EQ(ds.asText("cus_name"), "Chen") << "a failed locate does not move";
    // One value for two fields is refused, as is an unknown field.
    EXPECT_THROW(ds.locate("cus_name;je", {T("Li")}), DataError);
    EXPECT_THROW(ds.locate("nosuch", T("x")), DataError);
}

TEST(ClientDataSet, EditPostCancelAndTheChangeSet)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    EXPECT_THROW(ds.setText("cus_name", "x"), DataError) << "writing needs edit state";

    // Modify Li: only the changed field carries a new value.
    ds.edit();
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    // Only je changes, so the Modify change below holds nullopt for the three other fields.
    ds.setDouble("je", 31);
    ds.post();
    // Edit Wang and cancel: nothing is logged.
    ds.next();
    ds.edit();
    ds.setText("cus_name", "gone");
    ds.cancel();
    EXPECT_EQ(ds.asText("cus_name"), "Wang");
    // Delete Zhao, append a new member.
    ds.next();
    // Deleting moves the cursor to the next record, Chen, and the count drops to 3.
    ds.deleteRecord();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.asText("cus_name"), "Chen");
    ds.append();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    // The appended record is counted before it is posted.
    EXPECT_EQ(ds.recordCount(), 4);
    ds.setText("cus_name", "Sun");
    // The text is converted for the Float field, giving D(7.5) in the change.
    ds.setText("je", "7.5");
    ds.post();

    // Three changes are logged in the order they were made: the modify, the delete and the insert;
    // the cancelled edit adds none.
    EXPECT_EQ(ds.changeCount(), 3);
    const DataPacket d = ds.delta();
    EXPECT_EQ(d.fields, members().fields);
    ASSERT_EQ(d.changes.size(), 3u);

    EXPECT_EQ(d.changes[0].kind, ChangeKind::Modify);
    EXPECT_EQ(d.changes[0].oldValues, members().rows[0]);
    const std::vector<std::optional<Value>> modNew = {std::nullopt, std::nullopt, std::nullopt, D(31)};
    EXPECT_EQ(d.changes[0].newValues, modNew);

    EXPECT_EQ(d.changes[1].kind, ChangeKind::Delete);
    // A Delete carries the row as loaded and no new values.
    EXPECT_EQ(d.changes[1].oldValues, members().rows[2]);
    EXPECT_TRUE(d.changes[1].newValues.empty());

    EXPECT_EQ(d.changes[2].kind, ChangeKind::Insert);
    EXPECT_TRUE(d.changes[2].oldValues.empty());
    // An Insert lists only the fields that were set; row_id and class_name stay nullopt.
    const std::vector<std::optional<Value>> insNew = {std::nullopt, T("Sun"), std::nullopt, D(7.5)};
    EXPECT_EQ(d.changes[2].newValues, insNew);

    // After the delete the rows are Li, Wang, Chen and Sun, so row 1 is Wang and row 3 is the
    // insert.
    EXPECT_EQ(ds.statusAt(0), RecordStatus::Modified);
    EXPECT_EQ(ds.statusAt(1), RecordStatus::Unchanged);
    EXPECT_EQ(ds.statusAt(3), RecordStatus::Inserted);
    EXPECT_EQ(ds.oldValueAt(0, 3), D(30));
    // An inserted record has no old values, so they read as null.
    EXPECT_TRUE(isNull(ds.oldValueAt(3, 1)));

    // Merging makes the current values the saved ones: the log empties, statuses return to
    // Unchanged, and the old je of the first record becomes 31.
    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(ds.delta().changes.empty());
    EXPECT_EQ(ds.statusAt(0), RecordStatus::Unchanged);
    EXPECT_EQ(ds.oldValueAt(0, 3), D(31));
    EXPECT_EQ(namesInOrder(ds), (std::vector<S>{"Li", "Wang", "Chen", "Sun"}));
}

TEST(ClientDataSet, ChangesThatUndoThemselvesLeaveNoChangeRecord)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    ds.edit();
    ds.setText("cus_name", "Lee");
    ds.post();
    EXPECT_EQ(ds.changeCount(), 1);
    ds.edit();
    ds.setText("cus_name", "Li"); // typed back to the stored value
    ds.post();
    // Posting the stored value again removes the Modify instead of logging a second change.
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.statusAt(0), RecordStatus::Unchanged);

    ds.edit();
    ds.setDouble("je", 30); // same value: nothing to save
    ds.post();
    EXPECT_EQ(ds.changeCount(), 0);

    ds.append();
    ds.setText("cus_name", "tmp");
    ds.post();
    ds.deleteRecord(); // inserted and deleted before saving: never reaches the table
    EXPECT_EQ(ds.changeCount(), 0);
    // Four loaded, one added and one removed leaves four.
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST(ClientDataSet, CancelUpdatesRestoresTheLastSavedState)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    ds.edit();
    ds.setText("cus_name", "changed");
    ds.post();
    ds.last();
    ds.deleteRecord();
    ds.append();
    ds.setText("cus_name", "new");
    ds.cancelUpdates(); // also drops the pending insert
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 0);
    // The modified name, the deleted record and the insert are all gone, leaving the loaded order.
    EXPECT_EQ(namesInOrder(ds), (std::vector<S>{"Li", "Wang", "Zhao", "Chen"}));

    ds.moveTo(1);
    ds.append();
    // Cancelling an appended record removes it, so the count returns to 4.
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.asText("cus_name"), "Wang") << "cancelling an append returns to the record before";
}

TEST(ClientDataSet, ReadOnlySwitchAndReadOnlyFields)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    ds.append();
    EXPECT_THROW(ds.setInt("row_id", 9), DataError) << "the autonumber arrives read-only";
    // Clearing the field's read-only flag lets the key be set by hand.
    ds.setFieldReadOnly("row_id", false);
    ds.setInt("row_id", 9);
    ds.post();
    EXPECT_EQ(ds.asInt("row_id"), 9);

    ds.setReadOnly(true);
    EXPECT_THROW(ds.edit(), DataError);
    EXPECT_THROW(ds.append(), DataError);
    EXPECT_THROW(ds.deleteRecord(), DataError);
    // canModify reports false while the dataset-wide switch is on, and true again once it is off.
    EXPECT_FALSE(ds.canModify(1));
    ds.setReadOnly(false);
    EXPECT_TRUE(ds.canModify(1));
    ds.edit();
    ds.setText("cus_name", "x");
    ds.setReadOnly(true); // switching on drops the pending edit
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // The current record here is the one appended above, whose name was never set, so after the
    // edit is dropped the name reads as empty.
    EXPECT_EQ(ds.asText("cus_name"), "");
}

TEST(ClientDataSet, ValuesAreConvertedToTheFieldType)
{
    ClientDataSet ds;
    ds.createDataSet({{"n", FieldType::Integer},
                      {"f", FieldType::Float},
                      {"t", FieldType::Text, 20},
                      {"d", FieldType::DateTime},
                      {"b", FieldType::Boolean}});
    ds.append();
    // Surrounding spaces are trimmed before the text becomes an Integer.
    ds.setText("n", " 12 ");
    ds.setDouble("f", 3);
    // A number written to a Text field is stored as its text, 2.5.
    ds.setDouble("t", 2.5);
    // A date without leading zeros is stored as normalised full date-time text; asText leaves the
    // midnight time out.
    ds.setText("d", "2024-5-1");
    ds.setText("b", "1");
    EXPECT_EQ(ds.value("n"), I(12));
    EXPECT_EQ(ds.value("f"), D(3));
    EXPECT_EQ(ds.value("t"), T("2.5"));
    EXPECT_EQ(ds.value("d"), T("2024-05-01 00:00:00"));
    EXPECT_EQ(ds.asText("d"), "2024-05-01");
    EXPECT_TRUE(ds.asBool("b"));
    ds.setText("f", "");
    EXPECT_TRUE(ds.isNull("f")) << "empty text clears a number";
    // Text that does not fit the field type is refused with a DataError.
    EXPECT_THROW(ds.setText("n", "abc"), DataError);
    EXPECT_THROW(ds.setText("d", "not a date"), DataError);
    EXPECT_THROW(ds.setText("b", "maybe"), DataError);
    EXPECT_EQ(ds.value("n"), I(12)) << "a refused value changes nothing";
}

TEST(ClientDataSet, GridAccessDoesNotMoveTheCursor)
{
    ClientDataSet ds;
    ds.loadPacket(members());
    const int name = ds.fieldNo("cus_name");
    // valueAt takes a 0-based row and a field number, and recNo stays at 1.
    EXPECT_EQ(ds.valueAt(2, name), T("Zhao"));
    EXPECT_EQ(ds.recNo(), 1);
    // Row 4 is past the last of four rows and field 9 is past the last of four fields, so both
    // throw.
    EXPECT_THROW(ds.valueAt(4, name), DataError);
    EXPECT_THROW(ds.valueAt(0, 9), DataError);

    ds.edit();
    ds.setText("cus_name", "Lin");
    ds.setValueAt(3, name, T("Cheng")); // posts the edit of row 0, edits row 3
    // The cursor moves to the written row, recNo 4, and stays in Edit until post.
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.valueAt(3, name), T("Cheng"));
    EXPECT_EQ(ds.statusAt(0), RecordStatus::Modified);
    EXPECT_EQ(ds.statusAt(3), RecordStatus::Unchanged) << "not posted yet";
    ds.post();
    // One Modify for each of the two rows.
    EXPECT_EQ(ds.changeCount(), 2);
}

TEST(ClientDataSet, AggregatesOverTheLoadedRecords)
{
    ClientDataSet ds;
    // An expression is a function name with a field in parentheses; case and inner spaces may
    // vary, as SUM( je ) shows.
    ds.addAggregate("agg", "max(je)");
    ds.addAggregate("total", "SUM( je )");
    ds.addAggregate("n", "count(je)");
    // An unknown function or missing parentheses are refused when the aggregate is added, not when
    // it is read.
    EXPECT_THROW(ds.addAggregate("bad", "median(je)"), DataError);
    EXPECT_THROW(ds.addAggregate("bad", "max je"), DataError);
    EXPECT_TRUE(isNull(ds.aggregateValue("agg"))) << "closed";

    ds.loadPacket(members());
    EXPECT_EQ(ds.aggregateValue("agg"), D(99));
    // 30 + 12.5 + 99 = 141.5; Zhao's null je adds nothing.
    EXPECT_EQ(ds.aggregateValue("total"), D(141.5));
    EXPECT_EQ(ds.aggregateValue("n"), I(3)) << "nulls are not counted";
    // maxValue also works on text fields.
    EXPECT_EQ(ds.maxValue("cus_name"), T("Zhao"));
    EXPECT_THROW(ds.aggregateValue("nosuch"), DataError);

    ds.loadPacket(DataPacket{members().fields, {}, {}});
    EXPECT_TRUE(isNull(ds.aggregateValue("agg")));
    // With no rows max is null, while count gives 0.
    EXPECT_EQ(ds.aggregateValue("n"), I(0));
}

TEST(ClientDataSet, SumsAreTotalsOfAmountsThatDoNotDrift)
{
    DataPacket p;
    p.fields = {{"je", FieldType::Float}};
    for (int i = 0; i < 10000; ++i)
        p.rows.push_back({D(0.1)});
    ClientDataSet ds;
    ds.addAggregate("total", "sum(je)");
    ds.addAggregate("mean", "avg(je)");
    ds.loadPacket(p);
    // The total must equal D(1000) exactly and the mean D(0.1).
    EXPECT_EQ(ds.aggregateValue("total"), D(1000));
    EXPECT_EQ(ds.aggregateValue("mean"), D(0.1));
}

// Totals a double sum gets wrong at the 4th decimal: it ends at
// 1234567891.0001 and 499999999999.4577. The dataset sums ten-thousandths.
TEST(ClientDataSet, SumsAreExactToTheFourthDecimalWhereADoubleSumIsNot)
{
    struct Case {
        double amount;
        int rows;
        double total;
    };
    // 123456.7891 × 10000 = 1234567891 and 99999999.9999 × 5000 = 499999999999.5.
    const Case cases[] = {{123456.7891, 10000, 1234567891.0}, {99999999.9999, 5000, 499999999999.5}};
    for (const Case &c : cases) {
        DataPacket p;
        p.fields = {{"je", FieldType::Float}};
        double plain = 0;
        for (int i = 0; i < c.rows; ++i) {
            p.rows.push_back({D(c.amount)});
            plain += c.amount;
        }
        // This ASSERT checks that a double sum rounded to four decimals really misses the total
        // here, so each case shows a difference the dataset has to avoid.
        ASSERT_NE(std::round(plain * 10000) / 10000, c.total) << "the case shows what a double sum does";
        ClientDataSet ds;
        ds.addAggregate("total", "sum(je)");
        ds.loadPacket(p);
        EXPECT_EQ(ds.aggregateValue("total"), D(c.total)) << c.rows << " x " << c.amount;
    }
}

TEST(ClientDataSet, AppendsFurtherPagesWithoutDuplicates)
{
    // A page holds rows whose row_id counts down from from to to, newest first, so each later page
    // continues below the last row loaded.
    auto page = [](std::int64_t from, std::int64_t to) {
        DataPacket p;
        p.fields = {{"row_id", FieldType::Integer, 0, true, true}, {"eventmsg", FieldType::Text, 255}};
        for (std::int64_t id = from; id >= to; --id)
            p.rows.push_back({I(id), T("e")});
        return p;
    };
    ClientDataSet ds;
    std::vector<DataChangeEvent> events;
    ds.addDataObserver([&](const DataChangeEvent &e) { events.push_back(e); });

    EXPECT_EQ(ds.appendPacket(page(40, 21), false), 20) << "a closed dataset is loaded";
    ds.last();
    events.clear();
    // The second page goes after the twenty rows already loaded, so its single event reports an
    // insertion at row 20 with count 20.
    EXPECT_EQ(ds.appendPacket(page(20, 1), false), 20);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DataChange::RowsInserted);
    EXPECT_EQ(events[0].row, 20);
    EXPECT_EQ(events[0].count, 20);
    // The cursor was on the last record, recNo 20, and stays there.
    EXPECT_EQ(ds.recNo(), 20) << "the cursor stays on its record";

    // The query for the next page returns the oldest row again.
    EXPECT_EQ(ds.appendPacket(page(1, 1), true), 0);
    // Row 1 is already loaded, so it is not added again and the count stays at 40; after this call
    // with true, endOfData reports true.
    EXPECT_EQ(ds.recordCount(), 40);
    EXPECT_TRUE(ds.endOfData());

    DataPacket other = page(5, 5);
    other.fields[1].name = "other";
    // A page whose field names differ from the loaded ones is refused.
    EXPECT_THROW(ds.appendPacket(other, false), DataError);
    // loadPacket replaces the rows and clears endOfData.
    ds.loadPacket(page(3, 1));
    EXPECT_FALSE(ds.endOfData());
}

TEST(ClientDataSet, NotifiesStateAndDataChanges)
{
    ClientDataSet ds;
    std::vector<DataSetState> states;
    std::vector<DataChange> kinds;
    ds.addStateObserver([&](DataSetState s) { states.push_back(s); });
    const int dataId = ds.addDataObserver([&](const DataChangeEvent &e) { kinds.push_back(e.kind); });

    ds.loadPacket(members());
    ds.edit();
    ds.setText("cus_name", "x");
    ds.post();
    ds.next();
    ds.append();
    ds.cancel();
    // load gives Browse, edit gives Edit, post gives Browse, append gives Insert and cancel gives
    // Browse. The data list below is the order in which observers see the events of the same seven
    // calls.
    EXPECT_EQ(states, (std::vector<DataSetState>{DataSetState::Browse, DataSetState::Edit, DataSetState::Browse,
                                                 DataSetState::Insert, DataSetState::Browse}));
    EXPECT_EQ(kinds, (std::vector<DataChange>{DataChange::Reset, DataChange::RowChanged, DataChange::RowChanged,
                                              DataChange::Posted, DataChange::Scrolled, DataChange::RowsInserted,
                                              DataChange::RowRemoved}));

    kinds.clear();
    states.clear();
    // While controls are disabled, state observers hear nothing and data observers get only
    // Posted.
    ds.disableControls();
    ds.edit();
    ds.setText("cus_name", "y");
    ds.post();
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(kinds, (std::vector<DataChange>{DataChange::Posted})) << "only dataset events pass while disabled";
    ds.enableControls();
    // enableControls ends with a Reset, so observers reload what they missed.
    EXPECT_EQ(kinds.back(), DataChange::Reset);

    // The id returned by addDataObserver removes that observer, so the next scroll reaches no one.
    ds.removeObserver(dataId);
    kinds.clear();
    ds.next();
    EXPECT_TRUE(kinds.empty());
}

TEST(ClientDataSet, ObserverMaySaveAndMergeAfterPost)
{
    // The operator screen saves and merges from its after-post handler.
    ClientDataSet ds;
    ds.loadPacket(members());
    std::vector<DataPacket> saved;
    // The handler calls delta and mergeChangeLog from inside the Posted event. The changeCount
    // check keeps it from saving when Posted arrives with nothing logged.
    ds.addDataObserver([&](const DataChangeEvent &e) {
        if (e.kind != DataChange::Posted || ds.changeCount() == 0)
            return;
        saved.push_back(ds.delta());
        ds.mergeChangeLog();
    });
    ds.edit();
    ds.setText("class_name", "silver");
    ds.post();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].changes.size(), 1u);
    // The merge inside the handler left no change behind, and the posted value stays.
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.asText("class_name"), "silver");
}

TEST(ClientDataSet, ClearRecordChangeMarkAfterStoringANewRecord)
{
    // A new member saved through insertrow: the key is written into the
    // record, which then counts as stored.
    ClientDataSet ds;
    ds.loadPacket(members());
    ds.edit();
    ds.setText("cus_name", "other pending change");
    ds.post();
    ds.append();
    ds.setText("cus_name", "Sun");
    ds.post();
    // The key is written by hand, as insertrow would return it, so the field must first be made
    // writable.
    ds.setFieldReadOnly("row_id", false);
    ds.edit();
    ds.setInt("row_id", 57);
    ds.post();
    // Makes the current record count as stored: its status returns to Unchanged and its current
    // values become its old values, so oldValue shows 57.
    ClearRecordChangeMark(ds);
    EXPECT_EQ(ds.statusAt(ds.currentRow()), RecordStatus::Unchanged);
    EXPECT_EQ(ds.oldValue("row_id"), I(57));
    EXPECT_EQ(ds.changeCount(), 1) << "other records keep their changes";

    ClientDataSet closed;
    // A closed dataset is accepted and left as it is.
    EXPECT_NO_THROW(ClearRecordChangeMark(closed));
}

TEST(DataSetHelpers, FieldAsExpression)
{
    struct Case {
        FieldDef field;
        Value value;
        const char *expected;
    };
    // Floats are written in general form; a null Float becomes 0 and a null Text ''. The Integer
    // with its flag set is quoted as '7', while a plain Integer is not. Booleans become 是 and 否,
    // single quotes are doubled, and a datetime at midnight loses its time.
    const Case cases[] = {
        {{"amount", FieldType::Float}, D(12.5), "12.5"},
        {{"amount", FieldType::Float}, D(100), "100"},
        {{"amount", FieldType::Float}, Value{}, "0"},
        {{"invalid", FieldType::Integer}, I(1), "1"},
        {{"row_id", FieldType::Integer, 0, true}, I(7), "'7'"},
        {{"flag", FieldType::Boolean}, Value{true}, "是"},
        {{"flag", FieldType::Boolean}, Value{false}, "否"},
        {{"cus_name", FieldType::Text, 50}, T("O'Neil"), "'O''Neil'"},
        {{"cus_name", FieldType::Text, 50}, Value{}, "''"},
        {{"ywd_date", FieldType::DateTime}, T("2024-03-05 14:07:09"), "'2024-03-05 14:07:09'"},
        {{"ywd_date", FieldType::DateTime}, T("2024-03-05 00:00:00"), "'2024-03-05'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldAsExpression(c.field, c.value), c.expected) << c.field.name << " " << valueToText(c.value);
}

TEST(DataSetHelpers, CopyCurrentRecord)
{
    ClientDataSet closed;
    // A closed dataset has no current record to copy, so the result is null.
    EXPECT_EQ(CopyCurrentRecord(closed), nullptr);

    ClientDataSet ds;
    ds.loadPacket(members());
    ds.moveTo(1);
    ds.edit();
    ds.setDouble("je", 13); // pending: the copy posts it first
    // The pending edit is posted first, so the copy holds je 13 and the source keeps one logged
    // change in Browse.
    const auto copy = CopyCurrentRecord(ds);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 1);
    ASSERT_EQ(copy->recordCount(), 1);
    EXPECT_EQ(copy->state(), DataSetState::Browse);
    EXPECT_EQ(copy->asText("cus_name"), "Wang");
    EXPECT_EQ(copy->value("je"), D(13));
    EXPECT_EQ(copy->value("row_id"), I(2));
    // The copy drops the read-only and autonumber flags of row_id but keeps its type, so
    // FieldAsExpression writes the key unquoted as 2.
    EXPECT_FALSE(copy->field(0).readOnly);
    EXPECT_FALSE(copy->field(0).autoIncrement);
    EXPECT_EQ(copy->field(0).type, FieldType::Integer);
    EXPECT_EQ(FieldAsExpression(*copy, 0), "2") << "the copied key is a plain integer";
}

TEST(DataSetHelpers, GeneralTextAndDateText)
{
    // formatGeneral writes whole numbers without a decimal point or trailing zeros.
    EXPECT_EQ(formatGeneral(100), "100");
    EXPECT_EQ(formatGeneral(-1500), "-1500");
    EXPECT_EQ(formatGeneral(170.5), "170.5");
    // The double sum 0.1 + 0.2 is not exactly 0.3, yet the text is 0.3.
    EXPECT_EQ(formatGeneral(0.1 + 0.2), "0.3");
    // A midnight time is left out and any other time is kept; text that is no date comes back as
    // it is, and null gives the empty string.
    EXPECT_EQ(dateTimeText(T("2024-01-02 00:00:00")), "2024-01-02");
    EXPECT_EQ(dateTimeText(T("2024-01-02 00:00:01")), "2024-01-02 00:00:01");
    EXPECT_EQ(dateTimeText(T("whenever")), "whenever");
    EXPECT_EQ(dateTimeText(Value{}), "");
}

} // namespace
} // namespace tallyon
