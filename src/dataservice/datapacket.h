// DataPacket: column definitions with rows, or a change set, and their
// versioned binary encoding (docs/datapacket.md).
#pragma once

#include "asciicase.h"

#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyon {

enum class FieldType : std::uint8_t {
    Integer = 1,  ///< whole number
    Float = 2,    ///< floating point (amounts)
    Text = 3,     ///< text with a size in characters
    Memo = 4,     ///< long text
    DateTime = 5, ///< local date and time as 'YYYY-MM-DD HH:MM:SS'
    Boolean = 6,  ///< yes/no
    Blob = 7,     ///< bytes
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    std::uint32_t size = 0; ///< characters for Text, 0 otherwise
    bool autoIncrement = false;
    bool readOnly = false;
    bool operator==(const FieldDef &) const = default;
};

using Row = std::vector<Value>;

enum class ChangeKind : std::uint8_t { Insert = 1, Modify = 2, Delete = 3 };

/// One changed record of a change set. oldValues holds the record as read
/// (empty for an insert); newValues holds, per field, the new value or
/// nullopt where the field was not changed (every field for an insert that
/// has a value).
struct ChangeRecord {
    ChangeKind kind = ChangeKind::Modify;
    Row oldValues;
    std::vector<std::optional<Value>> newValues;
    bool operator==(const ChangeRecord &) const = default;
};

/// A query result (fields + rows) or a change set (fields + changes).
struct DataPacket {
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
    std::vector<ChangeRecord> changes;

    /// Index of the field with that name (case-insensitive for ASCII), or -1.
    int fieldIndex(std::string_view name) const;
    bool operator==(const DataPacket &) const = default;
};

/// Encodes the packet; never fails.
std::string encodePacket(const DataPacket &packet);

/// Decodes bytes made by encodePacket. Throws DataError with a clear message
/// for a truncated, corrupt or foreign packet; never reads out of bounds.
DataPacket decodePacket(std::string_view bytes);


} // namespace tallyon
