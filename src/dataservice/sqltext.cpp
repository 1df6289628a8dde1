// Quoting of statement texts.
#include "sqltext.h"

namespace tallyon {

namespace {

// Copies the text, writing each quote character twice: doubled("a'b", '\'') gives a''b. The
// reserve leaves room for the two enclosing quotes that the callers add.
std::string doubled(std::string_view text, char quote)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out;
}

} // namespace

std::string sqlTextLiteral(std::string_view text)
{
    return '\'' + doubled(text, '\'') + '\'';
}

std::string sqlIdentifier(std::string_view name)
{
    return '"' + doubled(name, '"') + '"';
}

} // namespace tallyon
