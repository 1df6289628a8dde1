// Helpers around client datasets: value texts and comparisons by field
// type, the one-record copy and report expressions of the receipt, and the
// reset of a record's change mark after saving.
#pragma once

#include "clientdataset.h"
#include "datapacket.h"

#include <memory>
#include <optional>
#include <string>

namespace tallyon {

class DataService;

/// A stored date/time as the system shows it: short date, a blank and the
/// long time, the time left out when it is exactly midnight. Text that is
/// not a date is returned as it is; null gives "".
std::string dateTimeText(const Value &v);

/// The text without leading and trailing blanks and tabs.
std::string_view trimBlanks(std::string_view s);

/// The field's text: numbers in general format, dates as dateTimeText,
/// yes/no as "1"/"0", other values as they are; null gives "".
std::string fieldText(const FieldDef &field, const Value &v);

/// Orders two values: null first, numbers (and yes/no) numerically, texts
/// and bytes bytewise, numbers before texts before bytes. -1, 0 or 1.
int compareValues(const Value &a, const Value &b);

/// Converts a value to a field's type; nullopt when it does not fit (text
/// that is not a number for a number field, and so on). Empty text becomes
/// null for every type but text and long text.
std::optional<Value> convertToFieldType(FieldType type, const Value &v);

/// A one-record copy of the current record of source, for the receipt:
/// null when source is not open; otherwise source's pending edit is posted,
/// and the copy has source's fields without read-only flags and with the
/// autonumber flags removed, and one posted (inserted) record holding the
/// current values. The caller owns the copy.
std::unique_ptr<ClientDataSet> CopyCurrentRecord(ClientDataSet &source);

/// A field value as a report expression: integer and float fields as their
/// text unquoted ("0" for null), yes/no as 是 or 否, every other type
/// (text, dates, autonumbers) as its text in single quotes with inner quotes
/// doubled.
std::string FieldAsExpression(const FieldDef &field, const Value &value);
/// The same for a field of the current record.
std::string FieldAsExpression(const ClientDataSet &dataSet, int field);

/// Makes the current record count as stored (see
/// ClientDataSet::clearRecordChangeMark); nothing when the dataset is
/// closed or empty.
void ClearRecordChangeMark(ClientDataSet &dataSet);

/// Re-reads the row of table whose row_id is key into the current record of
/// dataSet (ClientDataSet::refreshRecord), so that after an insert the
/// record holds what the database holds (key, defaults) and a later change
/// set on it finds the row. Fields are matched by name (case-insensitive);
/// a field the table lacks keeps its value. Throws DataError, leaving the
/// dataset unchanged, when table is not a plain name, the row does not
/// exist, or the query fails.
void RefreshRecord(ClientDataSet &dataSet, DataService &service, std::string_view table, long long key);

} // namespace tallyon
