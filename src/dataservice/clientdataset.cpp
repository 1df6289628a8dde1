// The in-memory dataset: records with their baseline values, the change
// log, the current order (index) and the notifications for bound views.
#include "clientdataset.h"

#include "amount.h"
#include "dataerror.h"
#include "datasethelpers.h"

#include <algorithm>
#include <set>

namespace tallyon {
namespace {

/// The names of a field list like "classes;ini_index".
std::vector<std::string_view> splitNames(std::string_view list)
{
    // Splits on ';', trims each part and drops empty parts, so "a; ;b;" gives {"a", "b"}. The
    // views point into the caller's list, which must outlive the result.
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t semi = list.find(';');
        const std::string_view part = trimBlanks(list.substr(0, semi));
        if (!part.empty())
            out.push_back(part);
        if (semi == std::string_view::npos)
            break;
        // Skips the separator itself; the loop ends once no ';' remains, after the last part has
        // been handled.
        list.remove_prefix(semi + 1);
    }
    return out;
}

// Maps each listed name to its field position; with fields {id, classes, ini_index},
// "classes;ini_index" gives {1, 2}. Throws DataError for an unknown name or an empty list, so
// several callers use it only to validate and drop the result.
std::vector<int> resolveIn(const std::vector<FieldDef> &fields, std::string_view fieldNames)
{
    std::vector<int> cols;
    for (const std::string_view name : splitNames(fieldNames)) {
        int found = -1;
        // The `found < 0` test stops the scan at the first matching field.
        for (std::size_t i = 0; i < fields.size() && found < 0; ++i)
            if (sameName(fields[i].name, name))
                found = static_cast<int>(i);
        if (found < 0)
            throw DataError("Field '" + std::string(name) + "' not found");
        cols.push_back(found);
    }
    if (cols.empty())
        throw DataError("No field names given");
    return cols;
}

// Rows are equal only when they have the same length and compareValues reports 0 for every
// position.
bool sameValues(const Row &a, const Row &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (compareValues(a[i], b[i]) != 0)
            return false;
    return true;
}

// The ordering of the key set in appendPacket: two values that compareValues reports as 0 count as
// one key.
struct ValueLess {
    bool operator()(const Value &a, const Value &b) const { return compareValues(a, b) < 0; }
};

} // namespace

// --- opening and closing ---------------------------------------------------

void ClientDataSet::loadPacket(const DataPacket &packet)
{
    // Duplicate names are checked pair by pair before any member changes, so a rejected packet
    // leaves the open dataset as it was.
    for (std::size_t i = 0; i < packet.fields.size(); ++i)
        for (std::size_t j = i + 1; j < packet.fields.size(); ++j)
            if (sameName(packet.fields[i].name, packet.fields[j].name))
                throw DataError("Duplicate field name '" + packet.fields[j].name + "'");
    // The active index is resolved against the new fields before loading. rebuildView below would
    // throw on a missing indexed field only after the records had already been replaced.
    if (const IndexDef *ix = activeIndex())
        resolveIn(packet.fields, ix->fieldNames);

    m_fields = packet.fields;
    m_records.clear();
    m_records.reserve(packet.rows.size());
    for (const Row &row : packet.rows) {
        Record r;
        r.values = row;
        // Short rows are padded with default Values and long rows are cut to the field count, so
        // every record has one value per field.
        r.values.resize(m_fields.size());
        // The loaded values become the baseline that delta, oldValueAt and cancelUpdates compare
        // against.
        r.original = r.values;
        m_records.push_back(std::move(r));
    }
    m_buffer.clear();
    m_pendingInsert.reset();
    m_endOfData = false;
    // The change sequence restarts at 1 because the log is empty; a changeSeq of 0 means the
    // record has no change logged.
    m_nextSeq = 1;
    m_row = -1;
    rebuildView(std::nullopt);
    resetCursor();
    setState(DataSetState::Browse);
    // A Reset tells bound views to read everything again.
    notifyData({DataChange::Reset});
}

// Goes through loadPacket, so duplicate names and the active index are checked just as for a
// loaded packet.
void ClientDataSet::createDataSet(const std::vector<FieldDef> &fields)
{
    DataPacket p;
    p.fields = fields;
    loadPacket(p);
}

// Clears fields and records, but the index definitions, aggregates, read-only flag and observers
// stay and apply when the dataset is opened again.
void ClientDataSet::close()
{
    m_fields.clear();
    m_records.clear();
    m_view.clear();
    m_buffer.clear();
    m_pendingInsert.reset();
    m_endOfData = false;
    m_row = -1;
    m_bof = m_eof = true;
    setState(DataSetState::Inactive);
    notifyData({DataChange::Reset});
}

int ClientDataSet::appendPacket(const DataPacket &packet, bool endOfData)
{
    // On a closed dataset the first packet opens it, the same as loadPacket.
    if (!isActive()) {
        loadPacket(packet);
        m_endOfData = endOfData;
        return recordCount();
    }
    // Fields must match by name and order, not by type.
    bool same = packet.fields.size() == m_fields.size();
    for (std::size_t i = 0; same && i < m_fields.size(); ++i)
        same = sameName(packet.fields[i].name, m_fields[i].name);
    if (!same)
        throw DataError("The rows to append do not have the fields of the dataset");
    // A pending edit is posted before rows are added.
    checkBrowseMode();

    // The first autoIncrement field serves as the key. A row whose non-null key is already present
    // is skipped. The set grows as rows are taken, so duplicates within the packet are dropped
    // too: with existing keys {1, 2}, a packet keyed 2, 3, 3 adds one row. Rows with a null key
    // are always added.
    int keyCol = -1;
    for (std::size_t i = 0; i < m_fields.size() && keyCol < 0; ++i)
        if (m_fields[i].autoIncrement)
            keyCol = static_cast<int>(i);
    std::set<Value, ValueLess> keys;
    if (keyCol >= 0)
        for (const Record &r : m_records)
            keys.insert(r.values[static_cast<std::size_t>(keyCol)]);

    // The current record is kept by its index in m_records, not by its row, so the cursor stays on
    // it after a re-sort.
    const std::optional<std::size_t> keep = m_row >= 0 ? std::optional(currentRecord()) : std::nullopt;
    const int before = recordCount();
    int added = 0;
    for (const Row &row : packet.rows) {
        Record r;
        r.values = row;
        r.values.resize(m_fields.size());
        if (keyCol >= 0) {
            const Value &key = r.values[static_cast<std::size_t>(keyCol)];
            if (!tallyon::isNull(key) && !keys.insert(key).second)
                continue;
        }
        // Appended rows are taken as stored: their baseline equals their values and they get no
        // change sequence.
        r.original = r.values;
        m_records.push_back(std::move(r));
        ++added;
    }
    // endOfData is recorded even when every row was a duplicate.
    m_endOfData = endOfData;
    if (added == 0)
        return 0;
    rebuildView(keep);
    // Only an empty dataset moves its cursor to the first new row.
    if (before == 0)
        resetCursor();
    // Under an index the new rows may land anywhere, so views get a Reset. Without one they fill
    // rows before..before+added-1 at the end of the view.
    if (activeIndex())
        notifyData({DataChange::Reset});
    else
        notifyData({DataChange::RowsInserted, before, added});
    return added;
}

DataPacket ClientDataSet::packet() const
{
    // Rows come in the current view order, current values only. Deleted records are already
    // outside the view, and an unposted insert is skipped.
    DataPacket p;
    p.fields = m_fields;
    for (const std::size_t rec : m_view)
        if (!m_pendingInsert || rec != *m_pendingInsert)
            p.rows.push_back(m_records[rec].values);
    return p;
}

// --- fields ------------------------------------------------------------------

int ClientDataSet::fieldIndex(std::string_view name) const
{
    // Returns -1 instead of throwing, also when the dataset is closed and has no fields.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (sameName(m_fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

int ClientDataSet::fieldNo(std::string_view name) const
{
    // Unlike fieldIndex, this throws both when the dataset is closed and when the name is unknown.
    requireActive();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataError("Field '" + std::string(name) + "' not found");
    return i;
}

const FieldDef &ClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DataError("Field index " + std::to_string(index) + " out of range");
    return m_fields[static_cast<std::size_t>(index)];
}

void ClientDataSet::setFieldReadOnly(std::string_view name, bool readOnly)
{
    // Changes the stored field definition; the flag lasts until the next loadPacket replaces the
    // fields.
    m_fields[static_cast<std::size_t>(fieldNo(name))].readOnly = readOnly;
}

void ClientDataSet::setReadOnly(bool readOnly)
{
    // Going read-only discards a pending edit or insert rather than posting it.
    if (readOnly && isEditing())
        cancel();
    m_readOnly = readOnly;
}

// --- navigation ------------------------------------------------------------------

void ClientDataSet::first()
{
    requireActive();
    checkBrowseMode();
    resetCursor();
    scrolled();
}

void ClientDataSet::last()
{
    requireActive();
    checkBrowseMode();
    // On an empty dataset this leaves m_row at -1 with both flags true.
    m_row = recordCount() - 1;
    m_eof = true;
    m_bof = isEmpty();
    scrolled();
}

void ClientDataSet::next()
{
    requireActive();
    checkBrowseMode();
    // At the last row the cursor stays put and only eof is set; Scrolled is still sent.
    if (m_row + 1 < recordCount()) {
        ++m_row;
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
    scrolled();
}

void ClientDataSet::prior()
{
    requireActive();
    checkBrowseMode();
    // At the first row the cursor stays put and only bof is set.
    if (m_row > 0) {
        --m_row;
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
    scrolled();
}

void ClientDataSet::moveTo(int row)
{
    requireActive();
    checkBrowseMode();
    if (isEmpty()) {
        m_row = -1;
        m_bof = m_eof = true;
    } else {
        // Out-of-range rows are clamped: with 5 rows, 99 goes to 4 and -3 to 0.
        m_row = std::clamp(row, 0, recordCount() - 1);
        m_bof = m_eof = false;
    }
    scrolled();
}

bool ClientDataSet::locate(std::string_view fieldNames, const std::vector<Value> &values)
{
    requireActive();
    // Names and value count are checked before a pending edit is posted, so a malformed call
    // throws without posting.
    const std::vector<int> cols = resolveIn(m_fields, fieldNames);
    if (cols.size() != values.size())
        throw DataError("Locate needs one value per field");
    checkBrowseMode();
    std::vector<Value> wanted;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // Each wanted value is converted to its field's type first, so the comparison happens in
        // that type.
        const auto v = convertToFieldType(m_fields[static_cast<std::size_t>(cols[i])].type, values[i]);
        if (!v)
            return false; // a value the field cannot hold matches no record
        wanted.push_back(*v);
    }
    // Linear scan in view order; the first match wins. With no match the cursor stays where it
    // was.
    for (int row = 0; row < recordCount(); ++row) {
        const Row &r = rowValues(row);
        bool match = true;
        for (std::size_t i = 0; i < cols.size() && match; ++i) {
            const Value &have = r[static_cast<std::size_t>(cols[i])];
            // A null matches only a null. The isNull test comes first, so a null and a non-null
            // never match, whatever compareValues reports.
            match = tallyon::isNull(have) == tallyon::isNull(wanted[i]) && compareValues(have, wanted[i]) == 0;
        }
        if (match) {
            m_row = row;
            m_bof = m_eof = false;
            scrolled();
            return true;
        }
    }
    return false;
}

// --- editing ------------------------------------------------------------------

void ClientDataSet::append()
{
    requireActive();
    requireWritable();
    checkBrowseMode();
    // Remembered so that cancel can return to this row.
    m_rowBeforeInsert = m_row;
    Record r;
    r.values = Row(m_fields.size());
    r.status = RecordStatus::Inserted;
    // The new record goes to the end of m_records and is marked pending. rebuildView then places
    // it last in the view whatever the index, and the cursor lands on it.
    m_records.push_back(std::move(r));
    m_pendingInsert = m_records.size() - 1;
    // Edits go to the buffer; the record's own values stay empty until post.
    m_buffer = m_records.back().values;
    rebuildView(m_pendingInsert);
    m_bof = m_eof = false;
    notifyData({DataChange::RowsInserted, m_row, 1});
    setState(DataSetState::Insert);
}

void ClientDataSet::edit()
{
    requireActive();
    // A second edit is a no-op, so a buffer with edits in it is not overwritten.
    if (isEditing())
        return;
    requireWritable();
    requireRecord();
    m_buffer = m_records[currentRecord()].values;
    setState(DataSetState::Edit);
}

void ClientDataSet::post()
{
    if (!isEditing())
        return;
    const std::size_t rec = currentRecord();
    Record &r = m_records[rec];
    // A posted insert takes the next sequence number now and keeps its Inserted status.
    if (m_state == DataSetState::Insert) {
        r.values = std::move(m_buffer);
        r.changeSeq = m_nextSeq++;
        m_pendingInsert.reset();
    } else if (!sameValues(r.values, m_buffer)) {
        r.values = std::move(m_buffer);
        // The first change to an Unchanged record fixes its place in the log; later edits keep
        // that number. An Inserted record stays Inserted.
        if (r.status == RecordStatus::Unchanged) {
            r.status = RecordStatus::Modified;
            r.changeSeq = m_nextSeq++;
        } else if (r.status == RecordStatus::Modified && sameValues(r.values, r.original)) {
            // Edited back to what is stored: nothing left to save.
            r.status = RecordStatus::Unchanged;
            r.changeSeq = 0;
        }
    }
    m_buffer.clear();
    const int oldRow = m_row;
    // Posting may re-sort the record under an index. If its row moved, views get a Reset instead
    // of a RowChanged. Posted is always sent last.
    rebuildView(rec);
    setState(DataSetState::Browse);
    if (m_row == oldRow)
        notifyData({DataChange::RowChanged, m_row});
    else
        notifyData({DataChange::Reset});
    notifyData({DataChange::Posted, m_row});
}

void ClientDataSet::cancel()
{
    if (!isEditing())
        return;
    m_buffer.clear();
    // Cancelling an insert removes the record entirely and returns the cursor to the row it was
    // on, clamped. If the dataset was empty before (row -1), the clamp gives 0 when records
    // remain, and -1 otherwise.
    if (m_state == DataSetState::Insert) {
        const int row = m_row;
        eraseRecord(*m_pendingInsert);
        m_pendingInsert.reset();
        rebuildView(std::nullopt);
        m_row = isEmpty() ? -1 : std::clamp(m_rowBeforeInsert, 0, recordCount() - 1);
        m_bof = m_eof = isEmpty();
        setState(DataSetState::Browse);
        notifyData({DataChange::RowRemoved, row});
        return;
    }
    // Cancelling an edit only drops the buffer; the record's values were never touched.
    setState(DataSetState::Browse);
    notifyData({DataChange::RowChanged, m_row});
}

void ClientDataSet::checkBrowseMode()
{
    // Leaving edit or insert state posts; it never cancels.
    if (isEditing())
        post();
}

void ClientDataSet::deleteRecord()
{
    requireActive();
    requireWritable();
    // Deleting while inserting is a cancel.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    requireRecord();
    // A pending edit is discarded, not posted, before the record is deleted.
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        setState(DataSetState::Browse);
    }
    const int row = m_row;
    const std::size_t rec = currentRecord();
    Record &r = m_records[rec];
    // A posted insert that was never saved is removed outright. A loaded record is only marked
    // deleted, which hides it from the view but keeps it for delta.
    if (r.status == RecordStatus::Inserted) {
        eraseRecord(rec); // never stored: nothing to tell the database
    } else {
        r.deleted = true;
        // A record modified before its deletion keeps its earlier sequence, so its place in the
        // log does not change.
        if (r.changeSeq == 0)
            r.changeSeq = m_nextSeq++;
    }
    rebuildView(std::nullopt);
    // The cursor keeps its row, which now shows the next record, or the new last row: deleting row
    // 4 of 5 leaves the cursor on row 3.
    m_row = isEmpty() ? -1 : std::min(row, recordCount() - 1);
    m_bof = m_eof = isEmpty();
    notifyData({DataChange::RowRemoved, row});
    scrolled();
}

// --- the current record ------------------------------------------------------------

Value ClientDataSet::value(int field) const
{
    requireActive();
    // Called only for its range check, which throws for a bad field index.
    this->field(field);
    if (m_row < 0)
        return {};
    const std::size_t f = static_cast<std::size_t>(field);
    // While editing, the buffer is read, so unposted edits are visible through value().
    return isEditing() ? m_buffer[f] : m_records[currentRecord()].values[f];
}

Value ClientDataSet::oldValue(std::string_view field) const
{
    const int f = fieldNo(field);
    return m_row < 0 ? Value{} : oldValueAt(m_row, f);
}

std::string ClientDataSet::asText(std::string_view field) const
{
    const int f = fieldNo(field);
    return fieldText(m_fields[static_cast<std::size_t>(f)], value(f));
}

double ClientDataSet::asDouble(std::string_view field) const { return valueToDouble(value(field)); }

std::int64_t ClientDataSet::asInt(std::string_view field) const { return valueToInt(value(field)); }

bool ClientDataSet::asBool(std::string_view field) const
{
    // Gives false for a null value or one that cannot convert to Boolean.
    const auto b = convertToFieldType(FieldType::Boolean, value(field));
    return b && !tallyon::isNull(*b) && std::get<bool>(*b);
}

bool ClientDataSet::isNull(std::string_view field) const { return tallyon::isNull(value(field)); }

void ClientDataSet::setValue(int field, const Value &v)
{
    requireActive();
    const FieldDef &def = this->field(field);
    // setValue does not call edit; the caller must have started edit or insert.
    if (!isEditing())
        throw DataError("The dataset is not in edit or insert state");
    if (def.readOnly)
        throw DataError("Field '" + def.name + "' cannot be modified");
    const std::optional<Value> converted = convertToFieldType(def.type, v);
    if (!converted)
        throw DataError("'" + valueToText(v) + "' is not a valid value for field '" + def.name + "'");
    // Only the buffer changes. The RowChanged event carries the field index so a view can repaint
    // one cell.
    m_buffer[static_cast<std::size_t>(field)] = *converted;
    notifyData({DataChange::RowChanged, m_row, 0, field});
}

// --- access by position -----------------------------------------------------------

const Row &ClientDataSet::rowValues(int row) const
{
    // Maps a view row to its record through m_view and returns the record's stored values, never
    // the edit buffer.
    if (row < 0 || row >= recordCount())
        throw DataError("Row " + std::to_string(row) + " out of range");
    return m_records[m_view[static_cast<std::size_t>(row)]].values;
}

Value ClientDataSet::valueAt(int row, int field) const
{
    const Row &r = rowValues(row);
    this->field(field);
    const std::size_t f = static_cast<std::size_t>(field);
    // Only the current row, and only while editing, shows the buffer.
    return row == m_row && isEditing() ? m_buffer[f] : r[f];
}

Value ClientDataSet::oldValueAt(int row, int field) const
{
    rowValues(row);
    this->field(field);
    const Record &r = m_records[m_view[static_cast<std::size_t>(row)]];
    // An inserted record has no stored value, so its old value is null.
    return r.status == RecordStatus::Inserted ? Value{} : r.original[static_cast<std::size_t>(field)];
}

RecordStatus ClientDataSet::statusAt(int row) const
{
    rowValues(row);
    return m_records[m_view[static_cast<std::size_t>(row)]].status;
}

void ClientDataSet::setValueAt(int row, int field, const Value &v)
{
    // Moving to another row posts any pending edit there first. The dataset is left in edit state;
    // the caller posts.
    rowValues(row);
    if (row != m_row)
        moveTo(row);
    edit();
    setValue(field, v);
}

bool ClientDataSet::canModify(int field) const
{
    // Never throws and does not look at the editing state, only at activity, the read-only flags
    // and the field range.
    return isActive() && !m_readOnly && field >= 0 && field < fieldCount()
        && !m_fields[static_cast<std::size_t>(field)].readOnly;
}

// --- change log ----------------------------------------------------------------------

int ClientDataSet::changeCount() const
{
    // Counts logged records, deleted ones included. A pending insert is not counted until it is
    // posted, and a record edited back to its baseline has sequence 0.
    return static_cast<int>(
        std::count_if(m_records.begin(), m_records.end(), [](const Record &r) { return r.changeSeq != 0; }));
}

DataPacket ClientDataSet::delta() const
{
    DataPacket d;
    d.fields = m_fields;
    std::vector<const Record *> changed;
    for (const Record &r : m_records)
        if (r.changeSeq != 0)
            changed.push_back(&r);
    // Sorting by sequence lists changes in the order they were first made. A record modified (seq
    // 1) and later deleted appears once, as a Delete, ahead of an insert posted in between (seq
    // 2).
    std::sort(changed.begin(), changed.end(), [](const Record *a, const Record *b) { return a->changeSeq < b->changeSeq; });
    for (const Record *r : changed) {
        ChangeRecord c;
        // Inserted records are erased rather than marked deleted, so a Delete always refers to a
        // loaded record and carries its baseline.
        if (r->deleted) {
            c.kind = ChangeKind::Delete;
            c.oldValues = r->original;
        } else if (r->status == RecordStatus::Inserted) {
            c.kind = ChangeKind::Insert;
            for (const Value &v : r->values)
                c.newValues.push_back(tallyon::isNull(v) ? std::nullopt : std::optional<Value>(v));
        } else {
            c.kind = ChangeKind::Modify;
            c.oldValues = r->original;
            for (std::size_t i = 0; i < r->values.size(); ++i) {
                // A Modify carries a new value only for changed fields, with nullopt for the rest,
                // together with the full old row.
                const bool same = compareValues(r->values[i], r->original[i]) == 0;
                c.newValues.push_back(same ? std::nullopt : std::optional<Value>(r->values[i]));
            }
        }
        d.changes.push_back(std::move(c));
    }
    return d;
}

void ClientDataSet::mergeChangeLog()
{
    if (!isActive())
        return;
    // The pending edit is posted first so that it becomes part of the merged baseline.
    checkBrowseMode();
    const std::optional<std::size_t> keep = m_row >= 0 ? std::optional(currentRecord()) : std::nullopt;
    std::size_t keepIndex = keep.value_or(0);
    bool any = false;
    // Walks backwards so that erasing a record never shifts an index not yet visited.
    for (std::size_t i = m_records.size(); i-- > 0;) {
        if (m_records[i].deleted) {
            eraseRecord(i);
            // The kept record moves down one place for each erased record before it. It is never
            // erased itself, because deleted records are outside the view.
            if (keep && i < keepIndex)
                --keepIndex;
            any = true;
        }
    }
    for (Record &r : m_records) {
        // Anything logged or not Unchanged means the values seen by views may now differ in
        // status; one RowChanged with row -1 is sent then.
        any = any || r.changeSeq != 0 || r.status != RecordStatus::Unchanged;
        r.original = r.values;
        r.status = RecordStatus::Unchanged;
        r.changeSeq = 0;
    }
    m_nextSeq = 1;
    rebuildView(keep ? std::optional(keepIndex) : std::nullopt);
    if (any)
        notifyData({DataChange::RowChanged, -1});
}

void ClientDataSet::cancelUpdates()
{
    if (!isActive())
        return;
    // A pending edit or insert is cancelled, not posted.
    cancel();
    const std::optional<std::size_t> keep = m_row >= 0 ? std::optional(currentRecord()) : std::nullopt;
    std::optional<std::size_t> keepIndex = keep;
    for (std::size_t i = m_records.size(); i-- > 0;) {
        Record &r = m_records[i];
        if (r.status == RecordStatus::Inserted) {
            eraseRecord(i);
            // If the cursor was on a removed insert it is clamped to its old row below; otherwise
            // it follows its record.
            if (keepIndex && *keepIndex == i)
                keepIndex.reset();
            else if (keepIndex && i < *keepIndex)
                --*keepIndex;
            continue;
        }
        // Only logged or deleted records take their baseline back; the others already hold it.
        if (r.changeSeq != 0 || r.deleted)
            r.values = r.original;
        r.status = RecordStatus::Unchanged;
        r.deleted = false;
        r.changeSeq = 0;
    }
    m_nextSeq = 1;
    const int oldRow = m_row;
    rebuildView(keepIndex);
    if (!keepIndex)
        m_row = isEmpty() ? -1 : std::clamp(oldRow, 0, recordCount() - 1);
    // After a cancelUpdates both bof and eof are true only when nothing is left.
    m_bof = m_eof = isEmpty();
    notifyData({DataChange::Reset});
}

void ClientDataSet::clearRecordChangeMark()
{
    requireActive();
    // Does nothing without a current record or during an insert. The record's values become its
    // baseline without being undone.
    if (m_row < 0 || m_state == DataSetState::Insert)
        return;
    Record &r = m_records[currentRecord()];
    // The baseline comes from the record's values, not the edit buffer, so edits still in the
    // buffer are logged later against this baseline.
    r.original = r.values;
    r.status = RecordStatus::Unchanged;
    r.deleted = false;
    r.changeSeq = 0;
    notifyData({DataChange::RowChanged, m_row});
}

void ClientDataSet::refreshRecord(const Row &stored)
{
    requireActive();
    requireRecord();
    // The size and type checks run before a pending edit is posted, so a row that does not fit
    // throws with the edit still open.
    if (stored.size() != m_fields.size())
        throw DataError("The stored row has " + std::to_string(stored.size()) + " values for "
                        + std::to_string(m_fields.size()) + " fields.");
    Row converted;
    converted.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::optional<Value> v = convertToFieldType(m_fields[i].type, stored[i]);
        if (!v)
            throw DataError("The stored value of field " + m_fields[i].name + " does not fit its type.");
        converted.push_back(std::move(*v));
    }
    checkBrowseMode();
    Record &r = m_records[currentRecord()];
    // Fields the operator left alone take the stored values, and changed fields keep the
    // operator's. Original {1, "A", 5}, values {1, "B", 5} and stored {1, "A", 7} give values {1,
    // "B", 7} against baseline {1, "A", 7}, still Modified. Had the stored row held "B", values
    // would equal the baseline, and the record becomes Unchanged.
    if (r.status == RecordStatus::Modified) {
        // Unsaved changes of the operator stay pending against the new baseline.
        for (std::size_t i = 0; i < converted.size(); ++i)
            if (compareValues(r.values[i], r.original[i]) == 0)
                r.values[i] = converted[i];
        r.original = std::move(converted);
        if (sameValues(r.values, r.original)) {
            r.status = RecordStatus::Unchanged;
            r.changeSeq = 0;
        }
    } else {
        // For an Unchanged or Inserted record the stored row replaces both sets of values, so an
        // inserted record now counts as stored.
        r.values = converted;
        r.original = std::move(converted);
        r.status = RecordStatus::Unchanged;
        r.changeSeq = 0;
    }
    r.deleted = false;
    const int oldRow = m_row;
    // If the refreshed values move the record under an index, views get a Reset.
    rebuildView(currentRecord());
    if (m_row == oldRow)
        notifyData({DataChange::RowChanged, m_row});
    else
        notifyData({DataChange::Reset});
}

// --- indexes --------------------------------------------------------------------------

void ClientDataSet::addIndex(const std::string &name, std::string_view fieldNames, bool descending)
{
    // Field names are checked only when the dataset is open; otherwise the check happens when the
    // index becomes active or a packet is loaded.
    if (isActive())
        resolveIn(m_fields, fieldNames);
    IndexDef def{name, std::string(fieldNames), descending};
    // A same-named definition is replaced, and the view is re-sorted only when that index is the
    // active named one. A new definition is stored but not activated.
    for (IndexDef &ix : m_indexes) {
        if (sameName(ix.name, name)) {
            ix = def;
            if (sameName(m_indexName, name) && isActive()) {
                checkBrowseMode();
                rebuildView(m_row >= 0 ? std::optional(currentRecord()) : std::nullopt);
                notifyData({DataChange::Reset});
            }
            return;
        }
    }
    m_indexes.push_back(std::move(def));
}

void ClientDataSet::setIndexName(std::string_view name)
{
    // An empty name switches the named order off. Unknown names throw before anything changes.
    std::string chosen;
    if (!name.empty()) {
        const auto it = std::find_if(m_indexes.begin(), m_indexes.end(),
                                     [&](const IndexDef &ix) { return sameName(ix.name, name); });
        if (it == m_indexes.end())
            throw DataError("Index '" + std::string(name) + "' not found");
        if (isActive())
            resolveIn(m_fields, it->fieldNames);
        chosen = it->name;
    }
    // Only one index is active at a time: the ad hoc field index is dropped here, and activeIndex
    // would prefer it otherwise.
    m_fieldIndex.reset();
    m_indexName = chosen;
    if (isActive()) {
        checkBrowseMode();
        rebuildView(m_row >= 0 ? std::optional(currentRecord()) : std::nullopt);
        notifyData({DataChange::Reset});
    }
}

void ClientDataSet::setIndexFieldNames(std::string_view fieldNames)
{
    // A blank list drops the ad hoc order. The order it sets is always ascending, and it clears
    // any named index.
    if (trimBlanks(fieldNames).empty()) {
        m_fieldIndex.reset();
    } else {
        if (isActive())
            resolveIn(m_fields, fieldNames);
        m_fieldIndex = IndexDef{{}, std::string(fieldNames), false};
    }
    m_indexName.clear();
    if (isActive()) {
        checkBrowseMode();
        rebuildView(m_row >= 0 ? std::optional(currentRecord()) : std::nullopt);
        notifyData({DataChange::Reset});
    }
}

// --- aggregates -----------------------------------------------------------------------

void ClientDataSet::addAggregate(const std::string &name, std::string_view expression)
{
    // Accepts only function(field): "  SUM( amount ) " gives function "sum" and field "amount".
    // ASCII capitals are lowered so the function is matched case-insensitively.
    const std::string_view e = trimBlanks(expression);
    const std::size_t open = e.find('(');
    if (open == std::string_view::npos || e.empty() || e.back() != ')')
        throw DataError("Unsupported aggregate expression '" + std::string(expression) + "'");
    std::string function(trimBlanks(e.substr(0, open)));
    for (char &c : function)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // The field is not resolved here; an unknown field throws later, from aggregateValue.
    const std::string_view fieldName = trimBlanks(e.substr(open + 1, e.size() - open - 2));
    const bool known = function == "max" || function == "min" || function == "sum" || function == "count"
        || function == "avg";
    // Nested calls, argument lists and empty fields are rejected.
    if (!known || fieldName.empty() || fieldName.find_first_of("(),;") != std::string_view::npos)
        throw DataError("Unsupported aggregate expression '" + std::string(expression) + "'");
    Aggregate agg{name, function, std::string(fieldName)};
    for (Aggregate &a : m_aggregates)
        if (sameName(a.name, name)) {
            a = agg;
            return;
        }
    m_aggregates.push_back(std::move(agg));
}

Value ClientDataSet::aggregateValue(std::string_view name) const
{
    const auto it = std::find_if(m_aggregates.begin(), m_aggregates.end(),
                                 [&](const Aggregate &a) { return sameName(a.name, name); });
    if (it == m_aggregates.end())
        throw DataError("Aggregate '" + std::string(name) + "' not found");
    // An unknown aggregate throws even on a closed dataset; a known one gives null there.
    if (!isActive())
        return {};
    const std::size_t col = static_cast<std::size_t>(fieldNo(it->field));
    std::int64_t count = 0;
    amount::Sum sum; // sums of the screens' datasets are amounts
    Value best;
    // The view is scanned, so deleted records never count, and nulls are skipped for every
    // function.
    for (const std::size_t rec : m_view) {
        const Value &v = m_records[rec].values[col];
        if (tallyon::isNull(v))
            continue;
        ++count;
        // Each value is added to the amount sum whatever the function; max and min simply ignore
        // it.
        sum.add(valueToDouble(v));
        // best tracks the largest value for "max" and the smallest for every other function.
        if (tallyon::isNull(best) || (it->function == "max" ? compareValues(v, best) > 0 : compareValues(v, best) < 0))
            best = v;
    }
    // count gives 0 when no value is set; the other functions give null then.
    if (it->function == "count")
        return Value{count};
    if (count == 0)
        return {};
    if (it->function == "sum")
        return Value{sum.value()};
    // The average is rounded with amount::round.
    if (it->function == "avg")
        return Value{amount::round(sum.value() / static_cast<double>(count))};
    return best;
}

Value ClientDataSet::maxValue(std::string_view field) const
{
    // Like a max aggregate without a definition: null when the view is empty or all its values are
    // null. Throws when closed or the field is unknown.
    const std::size_t col = static_cast<std::size_t>(fieldNo(field));
    Value best;
    for (const std::size_t rec : m_view) {
        const Value &v = m_records[rec].values[col];
        if (!tallyon::isNull(v) && (tallyon::isNull(best) || compareValues(v, best) > 0))
            best = v;
    }
    return best;
}

// --- notifications ----------------------------------------------------------------------

int ClientDataSet::addStateObserver(StateObserver observer)
{
    // State and data observers draw ids from one counter, so one id passed to removeObserver finds
    // either kind.
    m_stateObservers.emplace_back(m_nextObserverId, std::move(observer));
    return m_nextObserverId++;
}

int ClientDataSet::addDataObserver(DataObserver observer)
{
    m_dataObservers.emplace_back(m_nextObserverId, std::move(observer));
    return m_nextObserverId++;
}

void ClientDataSet::removeObserver(int id)
{
    // An unknown id removes nothing.
    std::erase_if(m_stateObservers, [id](const auto &o) { return o.first == id; });
    std::erase_if(m_dataObservers, [id](const auto &o) { return o.first == id; });
}

void ClientDataSet::disableControls()
{
    // Calls nest; the state is remembered only at the outermost call.
    if (m_disabled++ == 0)
        m_stateWhenDisabled = m_state;
}

void ClientDataSet::enableControls()
{
    // An unmatched call is ignored, and only the outermost call acts. State observers hear only if
    // the state differs from when controls were disabled. A Reset is always sent, because data
    // events were held back meanwhile.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_state != m_stateWhenDisabled) {
        const auto observers = m_stateObservers;
        for (const auto &o : observers)
            o.second(m_state);
    }
    notifyData({DataChange::Reset});
}

// --- internals --------------------------------------------------------------------------

void ClientDataSet::requireActive() const
{
    if (!isActive())
        throw DataError("The dataset is not open");
}

void ClientDataSet::requireRecord() const
{
    if (m_row < 0)
        throw DataError("The dataset is empty");
}

void ClientDataSet::requireWritable() const
{
    if (m_readOnly)
        throw DataError("The dataset is read-only");
}

const ClientDataSet::IndexDef *ClientDataSet::activeIndex() const
{
    // The ad hoc field index wins over a named one. A name with no matching definition gives no
    // order at all.
    if (m_fieldIndex)
        return &*m_fieldIndex;
    if (m_indexName.empty())
        return nullptr;
    for (const IndexDef &ix : m_indexes)
        if (sameName(ix.name, m_indexName))
            return &ix;
    return nullptr;
}

void ClientDataSet::rebuildView(std::optional<std::size_t> keepRecord)
{
    // The view lists records that are neither deleted nor a pending insert, in m_records order.
    m_view.clear();
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (!m_records[i].deleted && (!m_pendingInsert || *m_pendingInsert != i))
            m_view.push_back(i);
    if (const IndexDef *ix = activeIndex()) {
        // Throws DataError when the active index names a field that is missing.
        const std::vector<int> cols = resolveIn(m_fields, ix->fieldNames);
        const bool desc = ix->descending;
        // stable_sort keeps load order among equal keys. Descending reverses each column's
        // comparison, and full ties return false as a strict ordering needs.
        std::stable_sort(m_view.begin(), m_view.end(), [&](std::size_t a, std::size_t b) {
            for (const int c : cols) {
                const std::size_t col = static_cast<std::size_t>(c);
                const int r = compareValues(m_records[a].values[col], m_records[b].values[col]);
                if (r != 0)
                    return desc ? r > 0 : r < 0;
            }
            return false;
        });
    }
    // A record being inserted shows at the end until it is posted.
    if (m_pendingInsert)
        m_view.push_back(*m_pendingInsert);
    // The cursor follows keepRecord to its new row when the record is still in the view.
    if (keepRecord) {
        const auto it = std::find(m_view.begin(), m_view.end(), *keepRecord);
        if (it != m_view.end()) {
            m_row = static_cast<int>(it - m_view.begin());
            return;
        }
    }
    // Otherwise the old row is clamped: row 7 with 5 rows becomes 4, and -1 on a non-empty view
    // becomes 0.
    m_row = isEmpty() ? -1 : std::clamp(m_row, 0, recordCount() - 1);
}

void ClientDataSet::eraseRecord(std::size_t index)
{
    // Records after index shift down one place and the pending insert index is adjusted; m_view is
    // not, so callers rebuild it afterwards.
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_pendingInsert && *m_pendingInsert > index)
        --*m_pendingInsert;
}

void ClientDataSet::resetCursor()
{
    // bof is always true here; eof only for an empty dataset.
    m_row = isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = isEmpty();
}

void ClientDataSet::setState(DataSetState s)
{
    // Setting the current state again notifies nobody.
    if (s == m_state)
        return;
    m_state = s;
    // While controls are disabled the state still changes, but observers hear of it only from
    // enableControls.
    if (m_disabled > 0)
        return;
    // Callbacks run on a copy of the list, so an observer may add or remove observers while being
    // called.
    const auto observers = m_stateObservers;
    for (const auto &o : observers)
        o.second(s);
}

void ClientDataSet::notifyData(const DataChangeEvent &e)
{
    // While controls are disabled only Posted and Scrolled events get through.
    if (m_disabled > 0 && e.kind != DataChange::Posted && e.kind != DataChange::Scrolled)
        return;
    const auto observers = m_dataObservers;
    for (const auto &o : observers)
        o.second(e);
}

void ClientDataSet::scrolled()
{
    notifyData({DataChange::Scrolled, m_row});
}

} // namespace tallyon
