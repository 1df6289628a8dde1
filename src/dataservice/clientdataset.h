// ClientDataSet: the in-memory dataset a screen loads from a query, edits
// and turns into a change set for UpdateDelta. No Qt: a table model adapts
// it to grids through the row/column accessors and the notifications.
#pragma once

#include "datapacket.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyon {

enum class DataSetState {
    Inactive, ///< closed: no fields, no records
    Browse,   ///< open, no edit pending
    Edit,     ///< the current record is being edited
    Insert,   ///< a new record is being entered (not posted yet)
};

/// The change status of a record against the last merged state.
enum class RecordStatus { Unchanged, Inserted, Modified };

enum class DataChange {
    Reset,        ///< fields, rows or their order may all differ; also the current record
    RowsInserted, ///< rows [row, row + count) appeared (positions in the current order)
    RowRemoved,   ///< the row at `row` disappeared
    RowChanged,   ///< values or status of `row` changed (`field` -1: all; `row` -1: every row)
    Scrolled,     ///< a navigation call ran; the current row is `row` (may be unchanged at eof/bof)
    Posted,       ///< the record at `row` was posted; the change log already holds it
};

struct DataChangeEvent {
    DataChange kind = DataChange::Reset;
    int row = -1;
    int count = 0;
    int field = -1;
};

/// In-memory dataset with a change log.
///
/// Records are seen in the order of the current index (physical order when
/// none is set); "row" below is a 0-based position in that order, recNo()
/// the 1-based position of the current record. Changes made through
/// edit/append/delete and post are kept in a change log: delta() gives them
/// as a change set (kind, old values, new values per record) for
/// DataService::UpdateDelta, mergeChangeLog() accepts them as the new
/// baseline and cancelUpdates() drops them.
///
/// Failures (a closed dataset, an unknown field, writing outside edit or
/// insert state, a read-only dataset or field, a value that does not fit the
/// field type) throw DataError and leave the dataset unchanged.
class ClientDataSet {
public:
    using StateObserver = std::function<void(DataSetState)>;
    using DataObserver = std::function<void(const DataChangeEvent &)>;

    ClientDataSet() = default;
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    // --- opening and closing -------------------------------------------
    /// Replaces fields and records with the packet's (its change records are
    /// ignored), empties the change log, clears the end-of-data mark and
    /// goes to the first record. Throws when an index or the fields of the
    /// packet are unusable (duplicate field names, an index over a missing
    /// field); the dataset is then unchanged.
    void loadPacket(const DataPacket &packet);
    /// Opens an empty dataset with these fields.
    void createDataSet(const std::vector<FieldDef> &fields);
    /// Closes and forgets fields and records; indexes and aggregates stay defined.
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }

    /// Adds the rows of a further packet (the next page of a list) as
    /// unchanged records. Rows whose autonumber value is already loaded are
    /// skipped, so overlapping pages add nothing twice. endOfData marks that
    /// no further page exists. A closed dataset is loaded from the packet.
    /// Throws when the packet's fields differ from the dataset's. Returns
    /// the number of records added.
    int appendPacket(const DataPacket &packet, bool endOfData);
    bool endOfData() const { return m_endOfData; }
    void setEndOfData(bool end) { m_endOfData = end; }

    /// Fields and the current values of all records in the current order
    /// (what a report or an export receives). Pending edits are not included.
    DataPacket packet() const;

    // --- fields ----------------------------------------------------------
    const std::vector<FieldDef> &fields() const { return m_fields; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    /// Index of a field by name (case-insensitive), -1 when there is none.
    int fieldIndex(std::string_view name) const;
    /// The field's index; throws DataError when there is no such field.
    int fieldNo(std::string_view name) const;
    const FieldDef &field(int index) const;
    /// Switches a field's read-only flag (making row_id writable before the
    /// screen stores the key insertrow returned).
    void setFieldReadOnly(std::string_view name, bool readOnly);

    // --- read-only switch --------------------------------------------------
    /// A read-only dataset refuses edit, append and delete (a stored bill).
    /// Switching it on cancels a pending edit.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // --- navigation (each call posts a pending edit first) -------------------
    int recordCount() const { return static_cast<int>(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    /// 1-based position of the current record; 0 when there is none.
    int recNo() const { return m_row + 1; }
    /// 0-based position of the current record; -1 when there is none.
    int currentRow() const { return m_row; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    /// Makes the record at row current (clamped to the records there are).
    void moveTo(int row);
    /// Makes the first record (in the current order) whose fields equal the
    /// values current. fieldNames is a list like "a;b"; values are compared
    /// after conversion to the field types. Returns false, without moving,
    /// when no record matches.
    bool locate(std::string_view fieldNames, const std::vector<Value> &values);
    bool locate(std::string_view fieldName, const Value &value) { return locate(fieldName, std::vector<Value>{value}); }

    // --- editing -----------------------------------------------------------
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    /// Appends a new record with all fields null and enters insert state.
    void append();
    /// Enters edit state on the current record (nothing when already
    /// editing). Throws on an empty or read-only dataset.
    void edit();
    /// Stores the pending edit or insert in the record and the change log.
    /// An edit that leaves every value as it was logs nothing.
    void post();
    /// Drops the pending edit, or the record being inserted.
    void cancel();
    /// Posts a pending edit (nothing in browse state).
    void checkBrowseMode();
    /// Deletes the current record: a record inserted since the last merge
    /// disappears, a stored one is logged as deleted.
    void deleteRecord();

    // --- the current record ------------------------------------------------
    /// Value of a field of the current record (the pending edit included);
    /// null when there is no current record.
    Value value(int field) const;
    Value value(std::string_view field) const { return value(fieldNo(field)); }
    /// The value before the changes of the change log (null for an inserted record).
    Value oldValue(std::string_view field) const;
    std::string asText(std::string_view field) const;
    double asDouble(std::string_view field) const;
    std::int64_t asInt(std::string_view field) const;
    bool asBool(std::string_view field) const;
    bool isNull(std::string_view field) const;

    /// Sets a field of the record being edited or inserted. The value is
    /// converted to the field type (text "12" into a number field, a number
    /// into a text field); empty text into a non-text field gives null.
    void setValue(int field, const Value &v);
    void setValue(std::string_view field, const Value &v) { setValue(fieldNo(field), v); }
    void setText(std::string_view field, std::string_view text) { setValue(field, Value{std::string(text)}); }
    void setDouble(std::string_view field, double v) { setValue(field, Value{v}); }
    void setInt(std::string_view field, std::int64_t v) { setValue(field, Value{v}); }
    void setBool(std::string_view field, bool v) { setValue(field, Value{v}); }
    void setNull(std::string_view field) { setValue(field, Value{}); }

    // --- access by position, for grids ---------------------------------------
    /// Value at (row, field) without moving the cursor; the pending edit is
    /// seen on the current row. Throws for a row or field out of range.
    Value valueAt(int row, int field) const;
    Value oldValueAt(int row, int field) const;
    RecordStatus statusAt(int row) const;
    /// Moves to row (posting a pending edit of another row), enters edit
    /// state if needed and sets the field. The edit stays pending until it
    /// is posted or the cursor moves.
    void setValueAt(int row, int field, const Value &v);
    /// True when setValue on this field can succeed in principle (dataset
    /// open and not read-only, field not read-only).
    bool canModify(int field) const;

    // --- change log ----------------------------------------------------------
    /// Number of records in the change set.
    int changeCount() const;
    /// The change set: fields and one change record per inserted, modified
    /// or deleted record, in the order the records were first changed.
    /// Pending edits are not included (post first).
    DataPacket delta() const;
    /// Posts a pending edit and makes the current values the new baseline.
    void mergeChangeLog();
    /// Drops a pending edit and every logged change.
    void cancelUpdates();
    /// Makes the current record count as stored: its values become its
    /// baseline and it leaves the change log.
    void clearRecordChangeMark();
    /// Takes stored, the values the current record's row now has in the
    /// database (one per field, in field order, converted to the field
    /// types), as the record's stored state without logging a change: a
    /// pending edit or insert is posted first; a new record becomes a stored
    /// one; fields the operator changed keep their new values and stay in
    /// the change log against the stored ones; every other field takes the
    /// stored value. Works on a read-only dataset and on read-only fields.
    /// Throws DataError (dataset unchanged) without a current record, for a
    /// row of the wrong length or a value that does not fit its field.
    void refreshRecord(const Row &stored);

    // --- indexes -------------------------------------------------------------
    /// Defines (or redefines) a named index over a field list like "a;b".
    void addIndex(const std::string &name, std::string_view fieldNames, bool descending = false);
    /// Orders the records by the named index; "" restores the physical order.
    /// Throws for an unknown index name or an index over a missing field.
    void setIndexName(std::string_view name);
    const std::string &indexName() const { return m_indexName; }
    /// Orders by a field list, ascending, without naming the index.
    void setIndexFieldNames(std::string_view fieldNames);

    // --- aggregates ----------------------------------------------------------
    /// Defines an aggregate such as "max(je)"; functions max, min, sum,
    /// count and avg over one field. Throws for another form.
    void addAggregate(const std::string &name, std::string_view expression);
    /// The aggregate over all records (posted values); null when there is
    /// no value to aggregate (count gives 0).
    Value aggregateValue(std::string_view name) const;
    /// The largest non-null value of a field; null when there is none.
    Value maxValue(std::string_view field) const;

    // --- notifications -------------------------------------------------------
    /// Observers are called after the change is complete; they may call
    /// back into the dataset. Returns an id for removeObserver.
    int addStateObserver(StateObserver observer);
    int addDataObserver(DataObserver observer);
    void removeObserver(int id);
    /// Suspends state and data notifications except Posted and Scrolled
    /// (nested). enableControls sends a Reset (and the state, if it changed)
    /// when the last suspension ends.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

private:
    struct Record {
        Row values;   ///< posted current values
        Row original; ///< baseline values (empty for an inserted record)
        RecordStatus status = RecordStatus::Unchanged;
        bool deleted = false;
        std::uint64_t changeSeq = 0; ///< order of the first change, 0 when unchanged
    };
    struct IndexDef {
        std::string name;
        std::string fieldNames;
        bool descending = false;
    };
    struct Aggregate {
        std::string name;
        std::string function;
        std::string field;
    };

    void requireActive() const;
    void requireRecord() const;
    void requireWritable() const;
    std::vector<int> resolveFields(std::string_view fieldNames) const;
    const IndexDef *activeIndex() const;
    std::size_t currentRecord() const { return m_view[static_cast<std::size_t>(m_row)]; }
    const Row &rowValues(int row) const;
    void rebuildView(std::optional<std::size_t> keepRecord);
    void eraseRecord(std::size_t index);
    void setState(DataSetState s);
    void notifyData(const DataChangeEvent &e);
    void scrolled();
    void resetCursor();

    std::vector<FieldDef> m_fields;
    std::vector<Record> m_records;
    std::vector<std::size_t> m_view; ///< record indexes in the current order
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
    Row m_buffer;                              ///< the pending edit or insert
    std::optional<std::size_t> m_pendingInsert; ///< record being inserted, not posted
    int m_rowBeforeInsert = -1;                 ///< where cancelling an insert returns to
    bool m_readOnly = false;
    bool m_endOfData = false;
    std::uint64_t m_nextSeq = 1;

    std::vector<IndexDef> m_indexes;
    std::string m_indexName;
    std::optional<IndexDef> m_fieldIndex; ///< from setIndexFieldNames
    std::vector<Aggregate> m_aggregates;

    std::vector<std::pair<int, StateObserver>> m_stateObservers;
    std::vector<std::pair<int, DataObserver>> m_dataObservers;
    int m_nextObserverId = 1;
    int m_disabled = 0;
    DataSetState m_stateWhenDisabled = DataSetState::Inactive;
};

} // namespace tallyon
