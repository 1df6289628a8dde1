// Encoding of relay protocol messages: round trips, the exact bytes of a
// frame, refusal of malformed payloads, and the frame reader's cap.
#include "relaymessage.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace tallyon {
namespace {

// One message of each type, and each value kind: object refs, text, bytes, no arguments, the
// largest call id, the smallest int64, a double, UTF-8 text, a boolean, no value (monostate),
// empty bytes, an error and a release.
std::vector<RelayMessage> sampleMessages()
{
    return {
        RelayMessage::hello(),
        RelayMessage::call(1, 0, "regRDM", {ObjectRef{7}, std::string("token")}),
        RelayMessage::call(42, 3, "UpdateDelta", {std::string("wxuser"), Bytes{std::string("\0\1\2\xff", 4)}}),
        RelayMessage::call(0xFFFFFFFFu, 9, "hellword", {}),
        RelayMessage::result(5, std::int64_t{-1}),
        RelayMessage::result(6, std::numeric_limits<std::int64_t>::min()),
        RelayMessage::result(7, 0.1),
        RelayMessage::result(8, std::string("会员卡管理")),
        RelayMessage::result(9, true),
        RelayMessage::result(10, std::monostate{}),
        RelayMessage::result(11, Bytes{}),
        RelayMessage::error(12, "no such table: wxVIP"),
        RelayMessage::release(4),
    };
}

TEST(RelayMessage, RoundTripsEveryTypeAndValue)
{
    for (const RelayMessage &m : sampleMessages()) {
        // decodeMessage returns nullopt when it refuses a payload, so an empty optional here means
        // a valid message failed to read back.
        const std::optional<RelayMessage> back = decodeMessage(encodeMessage(m));
        ASSERT_TRUE(back.has_value()) << static_cast<int>(m.type);
        EXPECT_EQ(*back, m);
    }
}

TEST(RelayMessage, FrameBytesAreAsDocumented)
{
    const std::optional<std::string> frame = encodeFrame(RelayMessage::call(1, 0, "hellword", {std::int64_t{2}}));
    ASSERT_TRUE(frame);
    // A frame is a four-byte big-endian length followed by the payload. The length is 30 = 1 + 4 +
    // 4 + (2 + 8) + 2 + 9.
    const std::string expected = std::string("\0\0\0\x1e", 4)            // payload length 30
                                 + std::string("\x02", 1)                // Call
                                 + std::string("\0\0\0\x01", 4)          // call id 1
                                 + std::string("\0\0\0\0", 4)            // object 0
                                 + std::string("\0\x08", 2) + "hellword" // name
                                 + std::string("\0\x01", 2)              // one argument
                                 + std::string("\x01\0\0\0\0\0\0\0\x02", 9); // integer 2
    EXPECT_EQ(*frame, expected);
}

TEST(RelayMessage, RefusesMalformedPayloads)
{
    // This valid call is the base for the truncated-argument and extra-byte cases.
    const std::string call = encodeMessage(RelayMessage::call(1, 0, "query", {std::string("x")}));
    struct Case {
        const char *what;
        std::string payload;
    };
    // Each payload breaks exactly one rule, and the decoder must refuse it rather than return a
    // partial message. In the oversized-text case, the decoder must not read past the end of the
    // payload.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"unknown type", std::string("\x09", 1)},
        {"bad magic", std::string("\x01XXXX\0\x01", 7)},
        {"hello cut short", std::string("\x01TLYR\0", 6)},
        {"call cut in the argument", call.substr(0, call.size() - 1)},
        {"bytes left over", call + "x"},
        {"empty name", std::string("\x02\0\0\0\1\0\0\0\0\0\0\0\0", 13)},
        {"too many arguments", std::string("\x02\0\0\0\1\0\0\0\0\0\1q\0\x41", 14)},
        {"unknown value tag", std::string("\x03\0\0\0\1\x07", 6)},
        {"boolean not 0 or 1", std::string("\x03\0\0\0\1\x04\x02", 7)},
        {"text longer than the payload", std::string("\x03\0\0\0\1\x03\xff\xff\xff\xff", 10)},
        {"error text cut", std::string("\x04\0\0\0\1\0\0\0\x05" "ab", 11)},
        {"release cut", std::string("\x05\0\0", 3)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(decodeMessage(c.payload).has_value()) << c.what;
}

TEST(RelayMessage, FrameOverTheCapIsNotEncoded)
{
    // The 2000-byte payload exceeds a cap of 1000, so no frame is made; under a cap of 4000 it is
    // encoded.
    const RelayMessage big = RelayMessage::result(1, Bytes{std::string(2000, 'x')});
    EXPECT_FALSE(encodeFrame(big, 1000).has_value());
    EXPECT_TRUE(encodeFrame(big, 4000).has_value());
}

TEST(RelayFrameReader, CutsFramesOutOfPiecesAndStopsAtTheCap)
{
    std::string stream;
    for (const RelayMessage &m : sampleMessages())
        stream += *encodeFrame(m);

    // Fed one byte at a time, every frame still comes out whole and in order.
    RelayFrameReader reader;
    std::vector<RelayMessage> got;
    std::string payload;
    // After each single byte the inner loop drains every complete frame. A buffered count of zero
    // at the end means no partial frame is left over.
    for (char c : stream) {
        reader.append(std::string_view(&c, 1));
        while (reader.next(payload) == RelayFrameReader::Status::Frame)
            got.push_back(*decodeMessage(payload));
    }
    EXPECT_EQ(got, sampleMessages());
    EXPECT_EQ(reader.buffered(), 0u);

    RelayFrameReader capped(100);
    // The cap is checked against the announced length (101 > 100) before any payload has arrived.
    capped.append(std::string("\0\0\0\x65", 4)); // 101 bytes announced
    EXPECT_EQ(capped.next(payload), RelayFrameReader::Status::Oversized);
    capped.append(*encodeFrame(RelayMessage::hello()));
    EXPECT_EQ(capped.next(payload), RelayFrameReader::Status::Oversized) << "a broken stream stays broken";

    RelayFrameReader empty;
    empty.append(std::string("\0\0\0\0", 4));
    // A zero-length frame is reported as Empty, not as a frame with an empty payload.
    EXPECT_EQ(empty.next(payload), RelayFrameReader::Status::Empty);
}

// Random damage to valid frames must never crash or read out of bounds
// (run under the sanitizers in a debug build); whatever still decodes
// must encode back to the same payload.
TEST(RelayMessage, SurvivesRandomDamage)
{
    // A fixed seed makes any failing round reproducible.
    std::mt19937 rng(20240521);
    std::vector<std::string> payloads;
    for (const RelayMessage &m : sampleMessages())
        payloads.push_back(encodeMessage(m));
    for (int round = 0; round < 20000; ++round) {
        std::string p = payloads[rng() % payloads.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Each edit overwrites one byte, erases one to three bytes (erase clamps at the end of the
        // string) or inserts a random byte. Editing stops if the payload becomes empty.
        for (int e = 0; e < edits && !p.empty(); ++e) {
            const std::size_t at = rng() % p.size();
            switch (rng() % 3) {
            case 0: p[at] = static_cast<char>(rng()); break;
            case 1: p.erase(at, 1 + rng() % 3); break;
            case 2: p.insert(at, 1, static_cast<char>(rng())); break;
            }
        }
        // A payload that still decodes must re-encode to the same bytes, so each message has
        // exactly one encoding.
        if (const std::optional<RelayMessage> m = decodeMessage(p)) {
            // NaN bit patterns compare unequal, so compare bytes, not values.
            EXPECT_EQ(encodeMessage(*m), p);
        }
    }
}

} // namespace
} // namespace tallyon
