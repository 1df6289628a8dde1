// BoundSql: a statement text with ? placeholders and the values for them,
// as the rules of the screens hand it to the data service.
#pragma once

#include "value.h"

#include <string>
#include <vector>

namespace tallyon {

/// A Jet statement with ? placeholders and the values they stand for, in
/// order. A value never becomes part of the text, so it cannot change what
/// the statement does, and one text serves every value.
struct BoundSql {
    std::string text;
    std::vector<Value> values;
};

} // namespace tallyon
