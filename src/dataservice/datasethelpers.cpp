// Value texts, comparisons and conversions by field type, and the dataset
// helpers of the receipt and of saving.
#include "datasethelpers.h"

#include "dataerror.h"
#include "dataservice.h"
#include "jetdate.h"
#include "statement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tallyon {
namespace {

// Accepts the text only when all of it, blanks and tabs aside, is one finite number: "12.5" gives
// 12.5, while "", "12abc", "inf" and "nan" give nullopt, because strtod must stop at the end and
// the result must be finite.
std::optional<double> parseNumber(std::string_view text)
{
    // A copy is needed because strtod reads up to a terminating NUL, which a string_view does not
    // guarantee.
    const std::string t(trimBlanks(text));
    if (t.empty())
        return std::nullopt;
    char *end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Tries an exact integer read first. Anything from_chars rejects (a decimal point, an exponent, a
// leading '+') falls back to parseNumber and is rounded to the nearest integer, so "12.6" gives
// 13, "1e3" gives 1000 and "+5" gives 5.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    const std::string_view t = trimBlanks(text);
    std::int64_t out = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size())
        return out;
    // The bound keeps the rounded value inside the range of std::int64_t (about 9.22e18), so the
    // cast after llround cannot overflow.
    if (const auto d = parseNumber(t); d && std::fabs(*d) < 9.2e18)
        return static_cast<std::int64_t>(std::llround(*d));
    return std::nullopt;
}

bool isNumeric(const Value &v)
{
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) || std::holds_alternative<bool>(v);
}

// The kind order compareValues sorts by first: null 0, numbers and yes/no 1, text 2, anything else
// 3.
int rank(const Value &v)
{
    if (isNull(v))
        return 0;
    if (isNumeric(v))
        return 1;
    if (std::holds_alternative<std::string>(v))
        return 2;
    return 3;
}

// Needs only operator<, so it serves ranks, integers, doubles and strings alike.
template <typename T> int threeWay(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

// Only spaces and tabs are trimmed, not line breaks. The result points into s's storage, so the
// caller must keep that text alive.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}


// Any value is turned into text first, so a non-text value whose text reads as a date is formatted
// too. A parsed date is rewritten in the storage form (or the date part alone), which normalises
// '/' separators and pads fields to two digits.
std::string dateTimeText(const Value &v)
{
    if (isNull(v))
        return {};
    const std::string text = valueToText(v);
    const auto dt = parseJetDate(text);
    if (!dt)
        return text;
    return dt->hasTime() ? formatStorage(*dt) : formatDate(*dt);
}

// Only double values in number fields use the general format. Integers and every other type go
// through valueToText.
std::string fieldText(const FieldDef &field, const Value &v)
{
    if (isNull(v))
        return {};
    switch (field.type) {
    case FieldType::DateTime: return dateTimeText(v);
    case FieldType::Float:
    case FieldType::Integer:
        if (const auto *d = std::get_if<double>(&v))
            return formatGeneral(*d);
        break;
    default: break;
    }
    return valueToText(v);
}

// Orders by kind rank first and compares within a kind only when both ranks match. Two integers
// compare exactly. A mixed integer/double pair compares as doubles, which can lose precision
// beyond 2^53.
int compareValues(const Value &a, const Value &b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return threeWay(ra, rb);
    switch (ra) {
    case 0: return 0;
    case 1: {
        const auto *ia = std::get_if<std::int64_t>(&a);
        const auto *ib = std::get_if<std::int64_t>(&b);
        if (ia && ib)
            return threeWay(*ia, *ib);
        return threeWay(valueToDouble(a), valueToDouble(b));
    }
    case 2: return threeWay(std::get<std::string>(a), std::get<std::string>(b));
    default: return threeWay(std::get<Bytes>(a).data, std::get<Bytes>(b).data);
    }
}

// Returns nullopt when the value cannot fit, and a null Value for null input or blank text in
// non-text fields.
std::optional<Value> convertToFieldType(FieldType type, const Value &v)
{
    if (isNull(v))
        return v;
    const auto *text = std::get_if<std::string>(&v);
    // Text that is only blanks becomes null for number, yes/no and date fields. Text, Memo and
    // Blob keep it as it is.
    if (text && type != FieldType::Text && type != FieldType::Memo && type != FieldType::Blob
        && trimBlanks(*text).empty())
        return Value{};
    switch (type) {
    case FieldType::Integer:
        if (std::holds_alternative<std::int64_t>(v))
            return v;
        if (const auto *d = std::get_if<double>(&v)) {
            // Non-finite doubles and those outside the int64 range are refused rather than
            // clamped. Others round to nearest, halves away from zero, so 2.5 gives 3.
            if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
                return std::nullopt;
            return Value{static_cast<std::int64_t>(std::llround(*d))};
        }
        if (const auto *b = std::get_if<bool>(&v))
            return Value{std::int64_t{*b ? 1 : 0}};
        if (text) {
            if (const auto i = parseInteger(*text))
                return Value{*i};
        }
        return std::nullopt;
    case FieldType::Float:
        if (text) {
            if (const auto d = parseNumber(*text))
                return Value{*d};
            return std::nullopt;
        }
        if (isNumeric(v))
            return Value{valueToDouble(v)};
        return std::nullopt;
    case FieldType::Boolean:
        if (std::holds_alternative<bool>(v))
            return v;
        // Any nonzero number means true.
        if (isNumeric(v))
            return Value{valueToDouble(v) != 0};
        if (text) {
            const std::string_view t = trimBlanks(*text);
            // Only "1"/"0", true/false in any letter case, and 是/否 are accepted. Other words such
            // as "yes" are refused.
            if (t == "1" || sameName(t, "true") || t == "是")
                return Value{true};
            if (t == "0" || sameName(t, "false") || t == "否")
                return Value{false};
        }
        return std::nullopt;
    case FieldType::DateTime:
        // Dates are stored as text in the storage form, whatever separator the input used.
        if (text) {
            if (const auto dt = parseJetDate(*text))
                return Value{formatStorage(*dt)};
            return std::nullopt;
        }
        if (isNumeric(v)) {
            // A number is a date serial, as the engine converts it.
            if (const auto dt = fromSerial(valueToDouble(v)))
                return Value{formatStorage(*dt)};
        }
        return std::nullopt;
    case FieldType::Text:
    case FieldType::Memo:
        if (text)
            return v;
        // Doubles use the same general format as fieldText, so a number written into a text field
        // reads as it is shown.
        if (const auto *d = std::get_if<double>(&v))
            return Value{formatGeneral(*d)};
        return Value{valueToText(v)};
    case FieldType::Blob:
        if (std::holds_alternative<Bytes>(v))
            return v;
        // Any non-bytes value is stored as the bytes of its text.
        return Value{Bytes{valueToText(v)}};
    }
    // Reached only for a FieldType outside the cases listed above.
    return std::nullopt;
}

std::unique_ptr<ClientDataSet> CopyCurrentRecord(ClientDataSet &source)
{
    if (!source.isActive())
        return nullptr;
    // Runs before the field list and values are read, so the copy sees the settled current record.
    source.checkBrowseMode();
    std::vector<FieldDef> fields = source.fields();
    for (FieldDef &f : fields) {
        // Clearing the flags lets the copy's setValue write every field, including former
        // read-only and autonumber ones.
        f.readOnly = false;
        f.autoIncrement = false; // an autonumber becomes a plain integer
    }
    auto copy = std::make_unique<ClientDataSet>();
    copy->createDataSet(fields);
    copy->append();
    // Values are copied by index, which lines up because the copy was created from source's own
    // field list in the same order.
    for (int i = 0; i < source.fieldCount(); ++i)
        copy->setValue(i, source.value(i));
    copy->post();
    return copy;
}

std::string FieldAsExpression(const FieldDef &field, const Value &value)
{
    // Number fields go unquoted, with null as "0". Autonumber integers skip this branch and end up
    // quoted.
    if (!field.autoIncrement && (field.type == FieldType::Integer || field.type == FieldType::Float))
        return isNull(value) ? "0" : fieldText(field, value);
    if (field.type == FieldType::Boolean) {
        const auto b = convertToFieldType(FieldType::Boolean, value);
        // A value that does not convert, or converts to null, counts as 否.
        return b && !isNull(*b) && std::get<bool>(*b) ? "是" : "否";
    }
    // A text in a report expression: in single quotes, inner quotes doubled.
    std::string quoted = "'";
    // Doubles each single quote, so O'Neil becomes 'O''Neil'.
    for (const char c : fieldText(field, value)) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted + '\'';
}

std::string FieldAsExpression(const ClientDataSet &dataSet, int field)
{
    return FieldAsExpression(dataSet.field(field), dataSet.value(field));
}

void ClearRecordChangeMark(ClientDataSet &dataSet)
{
    if (dataSet.isActive() && !dataSet.isEmpty())
        dataSet.clearRecordChangeMark();
}

void RefreshRecord(ClientDataSet &dataSet, DataService &service, std::string_view table, long long key)
{
    // The table name comes from the screen's code, never from input; still,
    // only a plain name may become part of the statement.
    const bool plain = !table.empty() && std::all_of(table.begin(), table.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (!plain)
        throw DataError("Not a table name: " + std::string(table));
    const DataPacket row = service.query("SELECT * FROM " + std::string(table) + " WHERE row_id=" + std::to_string(key));
    if (row.rows.empty())
        throw DataError("There is no row with row_id " + std::to_string(key) + " in " + std::string(table) + ".");
    Row stored;
    stored.reserve(static_cast<std::size_t>(dataSet.fieldCount()));
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const std::string &name = dataSet.field(i).name;
        int column = -1;
        // The first column whose name matches wins, and the loop stops there.
        for (std::size_t c = 0; c < row.fields.size() && column < 0; ++c)
            if (sameName(row.fields[c].name, name))
                column = static_cast<int>(c);
        // Values come from the first returned row. stored is built in the dataset's field order,
        // so refreshRecord gets exactly one value per field.
        stored.push_back(column >= 0 ? row.rows.front()[static_cast<std::size_t>(column)] : dataSet.value(i));
    }
    // Called only after every value has been gathered, so a throw above leaves the dataset
    // untouched.
    dataSet.refreshRecord(stored);
}

} // namespace tallyon
