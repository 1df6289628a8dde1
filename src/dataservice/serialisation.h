// Text forms of query results for the web pages: JSON, the XML rowset
// form, and the percent-encoding applied to both.
#pragma once

#include "datapacket.h"

#include <string>
#include <string_view>

namespace tallyon {

/// JSON array of row objects; "" (not "[]") when there are no rows.
std::string DatasetToJson(const DataPacket &result);
/// Rendering of one value by its field type (the JSON value text).
std::string FieldToJsonValue(const FieldDef &field, const Value &value);
/// The XML rowset document (schema and rows), UTF-8.
std::string RecordsetToXml(const DataPacket &result);
/// Encodes the reserved bytes as %XX (upper-case hexadecimal).
std::string PercentEncode(std::string_view text);

} // namespace tallyon
