// Fuzz target: arbitrary bytes as a data packet. Decoding may refuse the
// bytes with DataError; it must never crash or read out of bounds, and the
// format is canonical: whatever it accepts encodes back to the same bytes.
#include "dataerror.h"
#include "datapacket.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    tallyon::DataPacket packet;
    try {
        packet = tallyon::decodePacket(bytes);
    } catch (const tallyon::DataError &) {
        return 0;
    }
    if (tallyon::encodePacket(packet) != bytes)
        __builtin_trap();
    return 0;
}
