// Fonts of a prepared report and its memory estimate.
#include "displaylist.h"

namespace tallyon::report {

// Linear search, so each distinct font is stored once. Fonts are only appended, so indices already
// held by DisplayText stay valid. Example: with fonts [A, B], asking for B returns 1, and asking
// for C appends it and returns 2.
int PreparedReport::fontIndex(const FontSpec &font)
{
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i] == font)
            return static_cast<int>(i);
    }
    fonts.push_back(font);
    return static_cast<int>(fonts.size() - 1);
}

std::size_t PreparedReport::memoryUsage() const
{
    std::size_t bytes = sizeof(*this);
    for (const PreparedPage &p : pages) {
        // Capacity, not size, is counted, because reserved but unused command slots still take
        // memory.
        bytes += sizeof(PreparedPage) + p.commands.capacity() * sizeof(DisplayCommand);
        for (const DisplayCommand &c : p.commands) {
            // Only text commands add heap memory for their string characters; other commands count
            // just their variant slot.
            if (const auto *t = std::get_if<DisplayText>(&c))
                bytes += static_cast<std::size_t>(t->text.capacity()) * sizeof(QChar) + 16;
        }
    }
    return bytes;
}

} // namespace tallyon::report
