// Statements of any backend, and the one finishing of their results into
// data packets: column types from values, text widths and the conversion of
// each cell to its column's type.
#include "statement.h"

#include "backend.h"

#include <algorithm>

namespace tallyon {
namespace {

std::uint32_t charCount(const std::string &s)
{
    std::uint32_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

/// A cell as its column's type says: numbers of a yes/no column become
/// yes/no, whole numbers of a floating column floating, whole floating
/// values of an integer column integers, and numbers and yes/no of a text
/// or date column their text. Null and bytes stay as they are.
Value convert(const Value &v, FieldType type)
{
    struct Visitor {
        FieldType type;
        Value operator()(std::monostate) const { return Value{}; }
        Value operator()(std::int64_t i) const
        {
            switch (type) {
            case FieldType::Boolean: return Value{i != 0};
            case FieldType::Float: return Value{static_cast<double>(i)};
            case FieldType::Text:
            case FieldType::Memo:
            case FieldType::DateTime: return Value{valueToText(Value{i})};
            default: return Value{i};
            }
        }
        Value operator()(double d) const
        {
            switch (type) {
            case FieldType::Boolean: return Value{d != 0};
            case FieldType::Integer:
                if (d == static_cast<double>(static_cast<std::int64_t>(d)))
                    return Value{static_cast<std::int64_t>(d)};
                return Value{d};
            case FieldType::Text:
            case FieldType::Memo:
            case FieldType::DateTime: return Value{formatGeneral(d)};
            default: return Value{d};
            }
        }
        Value operator()(const std::string &s) const { return Value{s}; }
        Value operator()(bool b) const
        {
            switch (type) {
            case FieldType::Text:
            case FieldType::Memo:
            case FieldType::DateTime: return Value{valueToText(Value{b})};
            default: return Value{b};
            }
        }
        Value operator()(const Bytes &b) const { return Value{b}; }
    };
    return std::visit(Visitor{type}, v);
}

/// The type of a computed column by its values: text when any is text or
/// none is a number or bytes, else bytes, else floating when any is.
FieldType typeOfValues(const std::vector<Row> &rows, std::size_t c)
{
    bool anyText = false, anyFloat = false, anyInt = false, anyBlob = false;
    for (const Row &r : rows) {
        std::visit(
            [&](const auto &x) {
                using T = std::decay_t<decltype(x)>;
                anyText = anyText || std::is_same_v<T, std::string>;
                anyFloat = anyFloat || std::is_same_v<T, double>;
                anyInt = anyInt || std::is_same_v<T, std::int64_t>;
                anyBlob = anyBlob || std::is_same_v<T, Bytes>;
            },
            r[c]);
    }
    if (anyText || (!anyInt && !anyFloat && !anyBlob))
        return FieldType::Text;
    if (anyBlob)
        return FieldType::Blob;
    return anyFloat ? FieldType::Float : FieldType::Integer;
}

} // namespace

void settlePacket(DataPacket &p, const std::vector<bool> &declared, const std::vector<bool> &typedColumns)
{
    for (std::size_t c = 0; c < p.fields.size(); ++c) {
        FieldDef &f = p.fields[c];
        if (!typedColumns[c])
            f.type = typeOfValues(p.rows, c);
        if (!declared[c] && f.type == FieldType::Text) {
            std::uint32_t longest = 0;
            for (const Row &r : p.rows)
                if (const auto *s = std::get_if<std::string>(&r[c]))
                    longest = std::max(longest, charCount(*s));
            f.size = std::max<std::uint32_t>(longest, 255);
        }
        if (f.type == FieldType::Text && f.size == 0)
            f.size = 255;
        if (f.type != FieldType::Blob)
            for (Row &r : p.rows)
                r[c] = convert(r[c], f.type);
    }
}

Statement::Statement(std::unique_ptr<Cursor> cursor) : m_cursor(std::move(cursor)) {}
Statement::~Statement() = default;
Statement::Statement(Statement &&other) noexcept = default;

void Statement::bind(int index, const Value &v) { m_cursor->bind(index, v); }
bool Statement::step() { return m_cursor->step(); }
int Statement::run() { return m_cursor->run(); }
Value Statement::column(int i) const { return m_cursor->column(i); }
DataPacket Statement::readAll() { return m_cursor->readAll(); }

} // namespace tallyon
