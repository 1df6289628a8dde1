// Fuzz target: arbitrary text through the Jet translator. A text it cannot
// translate fails with DataError; nothing may crash, hang or read out of
// bounds, and the same text always translates the same way.
#include "dataerror.h"
#include "jetsql.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view jet(reinterpret_cast<const char *>(data), size);
    std::string first;
    try {
        first = tallyon::JetSql::translateUncached(jet);
    } catch (const tallyon::DataError &) {
        return 0;
    }
    if (tallyon::JetSql::translateUncached(jet) != first)
        __builtin_trap();
    return 0;
}
