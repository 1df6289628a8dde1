// Binary encoding of data packets. Little-endian, length-prefixed; every
// read is bounds-checked so that a damaged packet fails with a message.
#include "datapacket.h"

#include "dataerror.h"

#include <cstring>

namespace tallyon {
namespace {

// The four bytes every packet starts with, checked by Reader::magic before anything else is read.
constexpr char kMagic[4] = {'T', 'D', 'P', 'K'};
// The one format version decodePacket accepts; any other version byte fails.
constexpr std::uint8_t kVersion = 1;

// One tag byte precedes each value, and the decoder rejects any byte outside these.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagInt = 1,
    TagDouble = 2,
    TagText = 3,
    TagBool = 4,
    TagBytes = 5,
    TagUnchanged = 6, // only in the new values of a change record
};

// Appends to one growing buffer, with every integer little-endian.
class Writer {
public:
    void u8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // A byte string is its length as u32 followed by the bytes, so an empty string is four zero
    // bytes.
    void bytes(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        m_out.append(s);
    }
    // Each value is its tag byte followed by a payload: 8 bytes for an integer or a double, one
    // byte 0 or 1 for a bool, a length-prefixed string for text and bytes, and nothing for null.
    void value(const Value &v)
    {
        struct Visitor {
            Writer &w;
            void operator()(std::monostate) const { w.u8(TagNull); }
            void operator()(std::int64_t i) const
            {
                w.u8(TagInt);
                w.u64(static_cast<std::uint64_t>(i));
            }
            void operator()(double d) const
            {
                w.u8(TagDouble);
                // The double travels as its raw bit pattern, so it comes back bit for bit,
                // including NaN and the sign of zero.
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                w.u64(bits);
            }
            void operator()(const std::string &s) const
            {
                w.u8(TagText);
                w.bytes(s);
            }
            void operator()(bool b) const
            {
                w.u8(TagBool);
                w.u8(b ? 1 : 0);
            }
            void operator()(const Bytes &b) const
            {
                w.u8(TagBytes);
                w.bytes(b.data);
            }
        };
        std::visit(Visitor{*this}, v);
    }
    // Moves the buffer out, so it is called once, at the end of encoding.
    std::string take() { return std::move(m_out); }
    // Appends without a length prefix; used only for the magic bytes.
    void raw(std::string_view s) { m_out.append(s); }

private:
    std::string m_out;
};

// Reads forward from m_pos through a view it does not own, so the bytes must outlive the reader.
// Every read calls need first and fails instead of running past the end.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    // Every decoding failure is a DataError of kind Other, with the reason appended to a fixed
    // prefix.
    [[noreturn]] static void fail(const char *what)
    {
        throw DataError(std::string("Invalid data packet: ") + what);
    }
    void need(std::size_t n) const
    {
        // m_pos never passes m_in.size(), so this subtraction cannot wrap.
        if (m_in.size() - m_pos < n)
            fail("truncated");
    }
    std::uint8_t u8()
    {
        need(1);
        return static_cast<std::uint8_t>(m_in[m_pos++]);
    }
    std::uint32_t u32()
    {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<std::uint8_t>(m_in[m_pos + i])) << (8 * i);
        m_pos += 4;
        return v;
    }
    std::uint64_t u64()
    {
        need(8);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(static_cast<std::uint8_t>(m_in[m_pos + i])) << (8 * i);
        m_pos += 8;
        return v;
    }
    std::string bytes()
    {
        const std::uint32_t n = u32();
        // Guards a length larger than what remains: a length of 100 with 10 bytes left fails as
        // truncated.
        need(n);
        std::string s(m_in.substr(m_pos, n));
        m_pos += n;
        return s;
    }
    /// A count of items that each take at least minBytes, checked against
    /// what is left so a forged count cannot make us allocate gigabytes.
    std::uint32_t count(std::size_t minBytes)
    {
        const std::uint32_t n = u32();
        // With 50 bytes left and minBytes 10, any count above 5 fails. A minBytes of 0 skips the
        // test.
        if (minBytes && n > (m_in.size() - m_pos) / minBytes)
            fail("count exceeds the packet size");
        return n;
    }
    // Returns nullopt only for the unchanged marker, and only when allowUnchanged is true. Every
    // other path returns a value or throws, so callers passing false may dereference the result.
    std::optional<Value> value(bool allowUnchanged)
    {
        switch (u8()) {
        case TagNull: return Value{};
        case TagInt: return Value{static_cast<std::int64_t>(u64())};
        case TagDouble: {
            const std::uint64_t bits = u64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value{d};
        }
        case TagText: return Value{bytes()};
        case TagBool: {
            const std::uint8_t b = u8();
            // Only 0 and 1 are accepted, the two bytes the writer produces.
            if (b > 1)
                fail("bad yes/no value");
            return Value{b == 1};
        }
        case TagBytes: return Value{Bytes{bytes()}};
        case TagUnchanged:
            if (!allowUnchanged)
                fail("unchanged marker outside a change record");
            return std::nullopt;
        // fail never returns, so no value is needed after it.
        default: fail("unknown value tag");
        }
    }
    bool atEnd() const { return m_pos == m_in.size(); }
    // Compares the start of the input, so it must be the first read.
    void magic()
    {
        need(sizeof kMagic);
        if (std::memcmp(m_in.data(), kMagic, sizeof kMagic) != 0)
            fail("not a data packet");
        m_pos += sizeof kMagic;
    }

private:
    std::string_view m_in;
    std::size_t m_pos = 0;
};

// Accepts the FieldType values 1 to 7.
bool validType(std::uint8_t t) { return t >= 1 && t <= 7; }

} // namespace

// A linear search where the first field that sameName accepts wins, so with duplicate names the
// later ones are never found; -1 when none matches.
int DataPacket::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// The layout is magic, version, then the fields (name, type, size, flag byte), then the row count
// and rows, then the change count and change records. decodePacket reads them back in the same
// order.
std::string encodePacket(const DataPacket &p)
{
    Writer w;
    w.raw(std::string_view(kMagic, sizeof kMagic));
    w.u8(kVersion);
    w.u32(static_cast<std::uint32_t>(p.fields.size()));
    for (const FieldDef &f : p.fields) {
        w.bytes(f.name);
        w.u8(static_cast<std::uint8_t>(f.type));
        w.u32(f.size);
        // Bit 1 is autoIncrement and bit 2 is readOnly; the decoder rejects any other bit.
        w.u8(static_cast<std::uint8_t>((f.autoIncrement ? 1 : 0) | (f.readOnly ? 2 : 0)));
    }
    w.u32(static_cast<std::uint32_t>(p.rows.size()));
    for (const Row &r : p.rows)
        for (std::size_t i = 0; i < p.fields.size(); ++i)
            w.value(i < r.size() ? r[i] : Value{});
    w.u32(static_cast<std::uint32_t>(p.changes.size()));
    for (const ChangeRecord &c : p.changes) {
        w.u8(static_cast<std::uint8_t>(c.kind));
        // An insert has no old values and a delete no new ones; the kind byte tells the decoder
        // which sets follow.
        const bool hasOld = c.kind != ChangeKind::Insert;
        if (hasOld)
            for (std::size_t i = 0; i < p.fields.size(); ++i)
                w.value(i < c.oldValues.size() ? c.oldValues[i] : Value{});
        if (c.kind != ChangeKind::Delete)
            for (std::size_t i = 0; i < p.fields.size(); ++i) {
                // A nullopt or missing new value is sent as the unchanged marker. With two fields
                // and newValues {nullopt, 5}, the output is byte 6, then tag 1 and the eight bytes
                // of 5.
                if (i < c.newValues.size() && c.newValues[i])
                    w.value(*c.newValues[i]);
                else
                    w.u8(TagUnchanged);
            }
    }
    return w.take();
}

DataPacket decodePacket(std::string_view bytes)
{
    Reader r(bytes);
    r.magic();
    if (r.u8() != kVersion)
        Reader::fail("unsupported version");
    DataPacket p;
    // Each field takes at least 10 bytes: a 4-byte name length, the type, a 4-byte size and the
    // flags.
    const std::uint32_t nf = r.count(10);
    p.fields.reserve(nf);
    for (std::uint32_t i = 0; i < nf; ++i) {
        FieldDef f;
        f.name = r.bytes();
        const std::uint8_t t = r.u8();
        if (!validType(t))
            Reader::fail("unknown field type");
        f.type = static_cast<FieldType>(t);
        f.size = r.u32();
        const std::uint8_t flags = r.u8();
        if (flags & ~3u)
            Reader::fail("unknown field flags");
        f.autoIncrement = flags & 1;
        f.readOnly = flags & 2;
        p.fields.push_back(std::move(f));
    }
    // Each row takes at least one tag byte per field, so nf is the minimum row size. With nf zero
    // the count goes unchecked, which the next test covers.
    const std::uint32_t nr = r.count(nf);
    // Without this check, a packet with no fields could claim billions of empty rows and reserve
    // for them.
    if (nf == 0 && nr != 0)
        Reader::fail("rows without fields");
    p.rows.reserve(nr);
    for (std::uint32_t i = 0; i < nr; ++i) {
        Row row;
        row.reserve(nf);
        for (std::uint32_t j = 0; j < nf; ++j)
            row.push_back(*r.value(false));
        p.rows.push_back(std::move(row));
    }
    // Each change record takes at least its kind byte.
    const std::uint32_t nc = r.count(1);
    p.changes.reserve(nc);
    for (std::uint32_t i = 0; i < nc; ++i) {
        ChangeRecord c;
        const std::uint8_t k = r.u8();
        if (k < 1 || k > 3)
            Reader::fail("unknown change kind");
        c.kind = static_cast<ChangeKind>(k);
        if (c.kind != ChangeKind::Insert)
            for (std::uint32_t j = 0; j < nf; ++j)
                c.oldValues.push_back(*r.value(false));
        if (c.kind != ChangeKind::Delete)
            for (std::uint32_t j = 0; j < nf; ++j)
                c.newValues.push_back(r.value(true));
        p.changes.push_back(std::move(c));
    }
    // The packet must be consumed exactly; any bytes after the last change record fail.
    if (!r.atEnd())
        Reader::fail("trailing bytes");
    return p;
}

} // namespace tallyon
