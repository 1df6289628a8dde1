// The table behind each catalog.
#include "tvti1.h"

namespace tallyon {

const char *catalogTableName(Catalog catalog)
{
    switch (catalog) {
    case Catalog::Items:
        return "wxNotes";
    case Catalog::MemberClasses:
        return "wxVIPclass";
    }
    return "wxNotes";
}

} // namespace tallyon
