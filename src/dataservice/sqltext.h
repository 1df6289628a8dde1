// Quoting of values and names that go into statement texts. Statements bind
// their values wherever they can; these are for the statement texts that
// must carry a value themselves (the screens' search statements, the
// landing page's statements through the relay) and for table and column
// names, which cannot be bound.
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

/// text with every single quote doubled, without the enclosing quotes (for
/// statements that put the quotes around a value themselves, as in
/// "... LIKE '%" + value + "%'").
std::string doubleSingleQuotes(std::string_view text);

} // namespace tallyon
