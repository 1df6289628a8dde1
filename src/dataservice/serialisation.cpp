// Text forms of query results for the web pages: the JSON array of row
// objects, the XML rowset document, and the percent-encoding of both.
#include "serialisation.h"

#include "datasethelpers.h"
#include "jetdate.h"

#include <cmath>

namespace tallyon {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

void appendJsonEscaped(std::string &out, std::string_view text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHexLower[c >> 4];
                out += kHexLower[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

std::string hexOf(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kHexLower[c >> 4];
        out += kHexLower[c & 0xF];
    }
    return out;
}

/// A number as the JSON and XML forms write it. Non-finite values have no
/// JSON form, and text that is not a number reads as 0, so the output always
/// is a number.
std::string numberText(const Value &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    const double d = valueToDouble(v);
    return std::isfinite(d) ? formatGeneral(d) : "0";
}

bool truthOf(const Value &v)
{
    if (const auto *b = std::get_if<bool>(&v))
        return *b;
    return valueToDouble(v) != 0;
}

// --- XML rowset ------------------------------------------------------------

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

/// True when the field name can be used as an attribute name of a row
/// element as it is (an XML name without a namespace prefix).
bool isXmlName(std::string_view name)
{
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!isNameChar(static_cast<unsigned char>(c)))
            return false;
    // Names starting with "xml" are reserved by XML itself.
    return !(name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l');
}

void appendXmlEscaped(std::string &out, std::string_view text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Line breaks and tabs inside an attribute would be read back as
            // blanks; as character references they survive.
            if (c < 0x20) {
                out += "&#";
                out += std::to_string(c);
                out += ';';
            } else {
                out += ch;
            }
        }
    }
}

std::string xmlDateTime(const Value &v)
{
    const std::string text = valueToText(v);
    if (const auto dt = parseJetDate(text)) {
        std::string s = formatStorage(*dt);
        s[10] = 'T';
        return s;
    }
    return text;
}

std::string xmlValue(const FieldDef &field, const Value &v)
{
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::Float: return numberText(v);
    case FieldType::Boolean: return truthOf(v) ? "1" : "0";
    case FieldType::DateTime: return xmlDateTime(v);
    case FieldType::Blob:
        if (const auto *b = std::get_if<Bytes>(&v))
            return hexOf(b->data);
        return hexOf(valueToText(v));
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return valueToText(v);
}

std::string xmlDataType(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Integer:
        return "<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'"
            + std::string(f.autoIncrement ? " rs:maybenull='false'" : "") + "/>";
    case FieldType::Float: return "<s:datatype dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'/>";
    case FieldType::Text:
        return "<s:datatype dt:type='string' dt:maxLength='" + std::to_string(f.size ? f.size : 255) + "'/>";
    case FieldType::Memo: return "<s:datatype dt:type='string' dt:maxLength='2147483647' rs:long='true'/>";
    case FieldType::DateTime:
        return "<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16' rs:scale='0' "
               "rs:precision='0' rs:fixedlength='true'/>";
    case FieldType::Boolean: return "<s:datatype dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'/>";
    case FieldType::Blob: return "<s:datatype dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true'/>";
    }
    return {};
}

} // namespace

std::string FieldToJsonValue(const FieldDef &field, const Value &value)
{
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::Float: return isNull(value) ? "0" : numberText(value);
    case FieldType::Boolean: return isNull(value) ? "0" : (truthOf(value) ? "1" : "0");
    case FieldType::Blob: {
        // A byte string has no number form; hexadecimal text in quotes keeps
        // the JSON valid.
        if (isNull(value))
            return "0";
        const auto *b = std::get_if<Bytes>(&value);
        return "\"" + hexOf(b ? b->data : valueToText(value)) + "\"";
    }
    case FieldType::DateTime:
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    std::string out = "\"";
    appendJsonEscaped(out, field.type == FieldType::DateTime ? dateTimeText(value) : valueToText(value));
    out += '"';
    return out;
}

std::string DatasetToJson(const DataPacket &result)
{
    if (result.rows.empty())
        return {};
    std::string out = "[";
    for (const Row &row : result.rows) {
        std::string rowText;
        for (std::size_t i = 0; i < result.fields.size(); ++i) {
            const FieldDef &f = result.fields[i];
            rowText += rowText.empty() ? "{\"" : ",\"";
            // Names are escaped like values: an alias holding a quote must
            // not break the document.
            appendJsonEscaped(rowText, f.name);
            rowText += "\":";
            rowText += FieldToJsonValue(f, i < row.size() ? row[i] : Value{});
        }
        rowText += '}';
        if (out.size() > 1)
            out += ',';
        out += rowText;
    }
    out += ']';
    return out;
}

std::string RecordsetToXml(const DataPacket &result)
{
    std::string out = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                      "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                      "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                      "\txmlns:z='#RowsetSchema'>\n"
                      "<s:Schema id='RowsetSchema'>\n"
                      "\t<s:ElementType name='row' content='eltOnly'>\n";
    // Attribute names of the rows: the field name when it is a valid XML
    // name, otherwise a generated one with the real name in rs:name.
    std::vector<std::string> attrNames;
    for (std::size_t i = 0; i < result.fields.size(); ++i) {
        const FieldDef &f = result.fields[i];
        const bool plain = isXmlName(f.name);
        attrNames.push_back(plain ? f.name : "c" + std::to_string(i));
        out += "\t\t<s:AttributeType name='";
        appendXmlEscaped(out, attrNames.back());
        out += '\'';
        if (!plain) {
            out += " rs:name='";
            appendXmlEscaped(out, f.name);
            out += '\'';
        }
        out += " rs:number='" + std::to_string(i + 1) + "'";
        if (f.autoIncrement)
            out += " rs:autoincrement='true'";
        else
            out += " rs:nullable='true'";
        if (!f.readOnly)
            out += " rs:write='true'";
        out += ">\n\t\t\t" + xmlDataType(f) + "\n\t\t</s:AttributeType>\n";
    }
    out += "\t\t<s:extends type='rs:rowbase'/>\n"
           "\t</s:ElementType>\n"
           "</s:Schema>\n"
           "<rs:data>\n";
    for (const Row &row : result.rows) {
        out += "\t<z:row";
        for (std::size_t i = 0; i < result.fields.size(); ++i) {
            if (i >= row.size() || isNull(row[i]))
                continue; // a null value is an absent attribute
            out += ' ';
            out += attrNames[i];
            out += "='";
            appendXmlEscaped(out, xmlValue(result.fields[i], row[i]));
            out += '\'';
        }
        out += "/>\n";
    }
    out += "</rs:data>\n</xml>";
    return out;
}

std::string PercentEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool reserved = c == '*' || c == '#' || c == ' ' || c == '%' || c == '<' || c == '>' || c == '+'
            || c == '[' || c == ']';
        if (reserved || c < 0x20 || c > 0x7F) {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace tallyon
