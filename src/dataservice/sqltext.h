// Quoting of values and names that go into statement texts. In-process
// callers bind their values (DataService's overloads with values); these
// are for the texts that must carry a value themselves (the translator's
// literals, the landing page's statements through the relay, which take
// SQL text) and for table and column names, which cannot be bound.
#pragma once

#include <string>
#include <string_view>

namespace tallyon {

/// text as a text literal: in single quotes, every single quote inside
/// doubled ("a'b" gives 'a''b').
std::string sqlTextLiteral(std::string_view text);

/// name as an identifier: in double quotes, every double quote inside
/// doubled.
std::string sqlIdentifier(std::string_view name);

} // namespace tallyon
