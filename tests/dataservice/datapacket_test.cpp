// Data packets: a round trip keeps every value and flag; damaged bytes fail
// with a message and never crash.
#include "dataerror.h"
#include "datapacket.h"

#include <gtest/gtest.h>

#include <limits>

namespace tallyon {
namespace {

DataPacket sample()
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer, 0, true, true},
                {"cus_name", FieldType::Text, 50, false, false},
                {"balances", FieldType::Float, 0, false, false},
                {"regdate", FieldType::DateTime, 0, false, false},
                {"Column_Visible", FieldType::Boolean, 0, false, false},
                {"descript", FieldType::Memo, 0, false, false},
                {"pic", FieldType::Blob, 0, false, false}};
    p.rows = {{Value{std::int64_t{1}}, Value{std::string("张三")}, Value{12.5}, Value{std::string("2026-12-12 10:00:00")},
               Value{true}, Value{std::string("a\0b", 3)}, Value{Bytes{std::string("\x00\xff", 2)}}},
              {Value{std::numeric_limits<std::int64_t>::min()}, Value{}, Value{-0.0}, Value{}, Value{false}, Value{},
               Value{}}};
    ChangeRecord ins{ChangeKind::Insert, {}, {}};
    ins.newValues = {std::nullopt, Value{std::string("新")}, Value{1.0}, std::nullopt, Value{true}, std::nullopt, std::nullopt};
    ChangeRecord mod{ChangeKind::Modify, p.rows[0], {}};
    mod.newValues = {std::nullopt, Value{}, Value{3.0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    ChangeRecord del{ChangeKind::Delete, p.rows[1], {}};
    p.changes = {ins, mod, del};
    return p;
}

TEST(DataPacket, RoundTripKeepsEverything)
{
    const DataPacket p = sample();
    EXPECT_EQ(decodePacket(encodePacket(p)), p);

    DataPacket empty;
    empty.fields = p.fields;
    EXPECT_EQ(decodePacket(encodePacket(empty)), empty);
    EXPECT_EQ(decodePacket(encodePacket(DataPacket{})), DataPacket{});
}

TEST(DataPacket, EveryTruncationFailsCleanly)
{
    const std::string bytes = encodePacket(sample());
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(decodePacket(std::string_view(bytes).substr(0, n)), DataError) << n;
}

TEST(DataPacket, CorruptBytesFailWithAMessage)
{
    const std::string good = encodePacket(sample());
    auto expectMessage = [](std::string bytes, const char *part) {
        try {
            decodePacket(bytes);
            ADD_FAILURE() << "decoded: " << part;
        } catch (const DataError &e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    };
    expectMessage("XXXX" + good.substr(4), "not a data packet");
    std::string v = good;
    v[4] = 9;
    expectMessage(v, "unsupported version");
    expectMessage(good + "x", "trailing bytes");
    // A forged row count far beyond the bytes present.
    DataPacket one;
    one.fields = {{"a", FieldType::Integer, 0, false, false}};
    std::string forged = encodePacket(one);
    const std::size_t rowCountAt = forged.size() - 8;
    forged[rowCountAt + 3] = '\x7f';
    expectMessage(forged, "count exceeds");
}

// A damaged packet either fails with DataError or decodes to a packet that
// survives its own round trip: re-encoding what was decoded and decoding
// that again gives the same bytes (no half-read value slips through).
TEST(DataPacket, FlippedBytesFailOrDecodeToAStablePacket)
{
    const std::string good = encodePacket(sample());
    int decoded = 0, refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i)
        for (unsigned char x : {0x01, 0x80, 0xff}) {
            std::string bad = good;
            bad[i] = static_cast<char>(static_cast<unsigned char>(bad[i]) ^ x);
            DataPacket p;
            try {
                p = decodePacket(bad);
            } catch (const DataError &) {
                ++refused;
                continue;
            }
            ++decoded;
            const std::string again = encodePacket(p);
            EXPECT_EQ(encodePacket(decodePacket(again)), again) << "byte " << i << " ^ " << int(x);
        }
    // Both outcomes occur: flips in values decode, flips in the structure fail.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST(DataPacket, FieldLookupIgnoresCase)
{
    const DataPacket p = sample();
    EXPECT_EQ(p.fieldIndex("CUS_NAME"), 1);
    EXPECT_EQ(p.fieldIndex("column_visible"), 4);
    EXPECT_EQ(p.fieldIndex("missing"), -1);
}

} // namespace
} // namespace tallyon
