// Arbitrary bytes from a peer, cut into arbitrary chunks: the frame reader
// and decoder may refuse them, never crash; whatever decodes re-encodes to a
// message that decodes the same.
#include "relaymessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the chunk size, so stream splitting is explored too.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    tallyon::RelayFrameReader reader(4096);
    std::string payload;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        reader.append(bytes.substr(at, chunk));
        for (;;) {
            const auto status = reader.next(payload);
            if (status == tallyon::RelayFrameReader::Status::NeedMore)
                break;
            if (status != tallyon::RelayFrameReader::Status::Frame)
                return 0; // the connection would be closed
            const auto message = tallyon::decodeMessage(payload);
            if (!message)
                return 0;
            // Compared as bytes: a NaN argument never equals itself.
            const std::string encoded = tallyon::encodeMessage(*message);
            const auto again = tallyon::decodeMessage(encoded);
            if (!again || tallyon::encodeMessage(*again) != encoded)
                std::abort();
        }
    }
    return 0;
}
