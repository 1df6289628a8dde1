// TVTI1: one entry of a catalog tree (an item of wxNotes or a member class
// of wxVIPclass), as the tree holds it and hands it to a pick handler.
#pragma once

#include <QString>

namespace tallyon {

/// The two catalogs the tree edits; the table name comes from this choice
/// only, never from text a caller passes.
enum class Catalog {
    Items,         ///< wxNotes: items picked into a bill description
    MemberClasses, ///< wxVIPclass: the class of a member card
};

/// The catalog's table: "wxNotes" or "wxVIPclass".
const char *catalogTableName(Catalog catalog);

/// A catalog entry. A copy is handed to the pick handler.
struct TVTI1 {
    QString RowIdText; ///< row_id as decimal text; empty until the entry is stored
    QString ClassNo;   ///< class_no: three upper-case hex digits per level
    QString EntryName; ///< class_name
    double Price = 0;  ///< price
    QString UnitName;  ///< unit
    int ClassFlag = 0; ///< class_flag: 1 for a group, 0 for a leaf

    bool operator==(const TVTI1 &) const = default;
};

} // namespace tallyon
