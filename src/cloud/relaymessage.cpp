// Byte encoding of relay protocol messages: big-endian integers, tagged
// values, length-prefixed texts. Decoding checks every length before it reads.
#include "relaymessage.h"

#include <bit>
#include <cstring>

namespace tallyon {
namespace {

// These numbers are the tag bytes on the wire, and readValue maps them back one to one, so
// changing one breaks decoding of the other side's messages.
enum class Tag : std::uint8_t { Null = 0, Int = 1, Double = 2, Text = 3, Bool = 4, Bytes = 5, Object = 6 };

void putU8(std::string &out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

void putU16(std::string &out, std::uint16_t v)
{
    putU8(out, static_cast<std::uint8_t>(v >> 8));
    putU8(out, static_cast<std::uint8_t>(v));
}

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void putU32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        putU8(out, static_cast<std::uint8_t>(v >> shift));
}

void putU64(std::string &out, std::uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        putU8(out, static_cast<std::uint8_t>(v >> shift));
}

void putBlob(std::string &out, std::string_view s)
{
    // A four-byte big-endian length, then the raw bytes with no terminator; readBlob reads the
    // same layout.
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

void putShortText(std::string &out, std::string_view s)
{
    // The same layout with a two-byte length; it is used only for call names, which encodeMessage
    // first cuts to relay::kMaxNameLength.
    putU16(out, static_cast<std::uint16_t>(s.size()));
    out.append(s);
}

void putValue(std::string &out, const WireValue &v)
{
    struct Visitor {
        std::string &out;
        void operator()(std::monostate) const { putU8(out, std::uint8_t(Tag::Null)); }
        void operator()(std::int64_t i) const
        {
            putU8(out, std::uint8_t(Tag::Int));
            // A negative integer goes out as its two's complement bit pattern and comes back
            // unchanged through the matching cast in readValue.
            putU64(out, static_cast<std::uint64_t>(i));
        }
        void operator()(double d) const
        {
            putU8(out, std::uint8_t(Tag::Double));
            // The double's bit pattern is sent as an eight-byte integer, so NaN payloads and
            // signed zeros survive the round trip exactly.
            putU64(out, std::bit_cast<std::uint64_t>(d));
        }
        void operator()(const std::string &s) const
        {
            putU8(out, std::uint8_t(Tag::Text));
            putBlob(out, s);
        }
        void operator()(bool b) const
        {
            putU8(out, std::uint8_t(Tag::Bool));
            putU8(out, b ? 1 : 0);
        }
        void operator()(const Bytes &b) const
        {
            putU8(out, std::uint8_t(Tag::Bytes));
            putBlob(out, b.data);
        }
        void operator()(ObjectRef r) const
        {
            putU8(out, std::uint8_t(Tag::Object));
            // Only the object's id is sent, never the object itself.
            putU32(out, r.id);
        }
    };
    std::visit(Visitor{out}, v);
}

/// Reads from a payload; every read fails (returns false) rather than
/// running past the end.
class Cursor {
public:
    explicit Cursor(std::string_view data) : m_data(data) {}

    bool u8(std::uint8_t &v)
    {
        // A read advances m_pos only when it succeeds, so a failed read leaves the cursor where it
        // was.
        if (m_pos + 1 > m_data.size())
            return false;
        v = static_cast<std::uint8_t>(m_data[m_pos++]);
        return true;
    }
    bool u16(std::uint16_t &v)
    {
        std::uint64_t x;
        if (!uint(2, x))
            return false;
        v = static_cast<std::uint16_t>(x);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        std::uint64_t x;
        if (!uint(4, x))
            return false;
        v = static_cast<std::uint32_t>(x);
        return true;
    }
    bool u64(std::uint64_t &v) { return uint(8, v); }
    bool bytes(std::size_t n, std::string &out)
    {
        // Comparing against the remaining count instead of m_pos + n cannot overflow, even for a
        // length of 0xFFFFFFFF read from the wire; m_pos never passes the end, so the subtraction
        // cannot wrap.
        if (n > m_data.size() - m_pos)
            return false;
        out.assign(m_data.substr(m_pos, n));
        m_pos += n;
        return true;
    }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    bool uint(std::size_t n, std::uint64_t &v)
    {
        if (n > m_data.size() - m_pos)
            return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(m_data[m_pos + i]);
        m_pos += n;
        return true;
    }

    std::string_view m_data;
    std::size_t m_pos = 0;
};

bool readBlob(Cursor &c, std::string &out)
{
    std::uint32_t n;
    // The length is checked against the remaining bytes before anything is copied, so a huge
    // declared length fails without allocating.
    return c.u32(n) && c.bytes(n, out);
}

bool readValue(Cursor &c, WireValue &v)
{
    std::uint8_t tag;
    if (!c.u8(tag))
        return false;
    switch (static_cast<Tag>(tag)) {
    case Tag::Null: v = std::monostate{}; return true;
    case Tag::Int: {
        std::uint64_t x;
        if (!c.u64(x))
            return false;
        v = static_cast<std::int64_t>(x);
        return true;
    }
    case Tag::Double: {
        std::uint64_t x;
        if (!c.u64(x))
            return false;
        v = std::bit_cast<double>(x);
        return true;
    }
    case Tag::Text: {
        std::string s;
        if (!readBlob(c, s))
            return false;
        v = std::move(s);
        return true;
    }
    case Tag::Bool: {
        std::uint8_t b;
        // Only 0 and 1 are accepted, so every Bool has exactly one encoding.
        if (!c.u8(b) || b > 1)
            return false;
        v = b == 1;
        return true;
    }
    case Tag::Bytes: {
        Bytes b;
        if (!readBlob(c, b.data))
            return false;
        v = std::move(b);
        return true;
    }
    case Tag::Object: {
        ObjectRef r;
        if (!c.u32(r.id))
            return false;
        v = r;
        return true;
    }
    }
    // Tag bytes outside the enum's values fall out of the switch and fail the read.
    return false;
}

} // namespace

Value toValue(const WireValue &v)
{
    return std::visit(
        [](const auto &x) -> Value {
            using T = std::decay_t<decltype(x)>;
            // Object references have no counterpart in Value and become a default-constructed
            // Value.
            if constexpr (std::is_same_v<T, ObjectRef>)
                return Value{};
            else
                return Value{x};
        },
        v);
}

WireValue toWireValue(const Value &v)
{
    // Every alternative of Value converts directly, so this compiles only while Value's types stay
    // among WireValue's.
    return std::visit([](const auto &x) -> WireValue { return WireValue{x}; }, v);
}

RelayMessage RelayMessage::hello()
{
    RelayMessage m;
    m.type = MessageType::Hello;
    m.version = relay::kProtocolVersion;
    return m;
}

RelayMessage RelayMessage::call(std::uint32_t callId, std::uint32_t objectId, std::string name,
                                std::vector<WireValue> args)
{
    RelayMessage m;
    m.type = MessageType::Call;
    m.callId = callId;
    m.objectId = objectId;
    m.name = std::move(name);
    m.args = std::move(args);
    return m;
}

RelayMessage RelayMessage::result(std::uint32_t callId, WireValue value)
{
    RelayMessage m;
    m.type = MessageType::Result;
    m.callId = callId;
    m.value = std::move(value);
    return m;
}

RelayMessage RelayMessage::error(std::uint32_t callId, std::string message)
{
    RelayMessage m;
    m.type = MessageType::Error;
    m.callId = callId;
    m.message = std::move(message);
    return m;
}

RelayMessage RelayMessage::release(std::uint32_t objectId)
{
    RelayMessage m;
    m.type = MessageType::Release;
    m.objectId = objectId;
    return m;
}

std::string encodeMessage(const RelayMessage &m)
{
    std::string out;
    // The type byte comes first, and each case writes its fields in the order decodeMessage reads
    // them.
    putU8(out, static_cast<std::uint8_t>(m.type));
    switch (m.type) {
    case MessageType::Hello:
        out.append(relay::kMagic);
        putU16(out, m.version);
        break;
    case MessageType::Call:
        putU32(out, m.callId);
        putU32(out, m.objectId);
        // Names over the cap are cut, so the encoder never writes a frame
        // the decoder refuses; no operation has such a name.
        putShortText(out, std::string_view(m.name).substr(0, relay::kMaxNameLength));
        // The count is capped with the same bound as the loop below, so the count written always
        // matches the values that follow.
        putU16(out, static_cast<std::uint16_t>(std::min(m.args.size(), relay::kMaxArgs)));
        for (std::size_t i = 0; i < m.args.size() && i < relay::kMaxArgs; ++i)
            putValue(out, m.args[i]);
        break;
    case MessageType::Result:
        putU32(out, m.callId);
        putValue(out, m.value);
        break;
    case MessageType::Error:
        putU32(out, m.callId);
        putBlob(out, m.message);
        break;
    case MessageType::Release:
        putU32(out, m.objectId);
        break;
    }
    return out;
}

std::optional<std::string> encodeFrame(const RelayMessage &message, std::uint32_t maxFrameSize)
{
    const std::string payload = encodeMessage(message);
    // An oversized payload yields nothing, never a partial frame.
    if (payload.size() > maxFrameSize)
        return std::nullopt;
    std::string frame;
    frame.reserve(relay::kHeaderSize + payload.size());
    // The header is the payload length as four big-endian bytes; RelayFrameReader::next reads it
    // back.
    putU32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

std::optional<RelayMessage> decodeMessage(std::string_view payload)
{
    Cursor c(payload);
    std::uint8_t type;
    if (!c.u8(type))
        return std::nullopt;
    RelayMessage m;
    switch (static_cast<MessageType>(type)) {
    case MessageType::Hello: {
        m.type = MessageType::Hello;
        std::string magic;
        // Hello must carry the exact magic bytes before the version.
        if (!c.bytes(relay::kMagic.size(), magic) || magic != relay::kMagic || !c.u16(m.version))
            return std::nullopt;
        break;
    }
    case MessageType::Call: {
        m.type = MessageType::Call;
        std::uint16_t nameLength, argc;
        if (!c.u32(m.callId) || !c.u32(m.objectId) || !c.u16(nameLength))
            return std::nullopt;
        // A name must be from 1 to relay::kMaxNameLength bytes long.
        if (nameLength == 0 || nameLength > relay::kMaxNameLength || !c.bytes(nameLength, m.name))
            return std::nullopt;
        if (!c.u16(argc) || argc > relay::kMaxArgs)
            return std::nullopt;
        // argc is checked against relay::kMaxArgs before the resize, so a large count in the
        // payload cannot cause a large allocation.
        m.args.resize(argc);
        for (WireValue &v : m.args)
            if (!readValue(c, v))
                return std::nullopt;
        break;
    }
    case MessageType::Result:
        m.type = MessageType::Result;
        if (!c.u32(m.callId) || !readValue(c, m.value))
            return std::nullopt;
        break;
    case MessageType::Error:
        m.type = MessageType::Error;
        if (!c.u32(m.callId) || !readBlob(c, m.message))
            return std::nullopt;
        break;
    case MessageType::Release:
        m.type = MessageType::Release;
        if (!c.u32(m.objectId))
            return std::nullopt;
        break;
    // An unknown type byte fails decoding.
    default:
        return std::nullopt;
    }
    // The payload must be used up exactly; trailing bytes reject the whole message.
    if (!c.atEnd())
        return std::nullopt;
    return m;
}

RelayFrameReader::Status RelayFrameReader::next(std::string &payload)
{
    // Once broken, the reader returns the same status on every later call; the stream does not
    // resynchronise after a bad header.
    if (m_broken)
        return m_brokenStatus;
    if (buffered() < relay::kHeaderSize)
        return Status::NeedMore;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < relay::kHeaderSize; ++i)
        length = (length << 8) | static_cast<std::uint8_t>(m_buffer[m_offset + i]);
    // A zero or oversized length breaks the stream for good and drops the buffered bytes.
    if (length == 0 || length > m_maxFrameSize) {
        m_broken = true;
        m_brokenStatus = length == 0 ? Status::Empty : Status::Oversized;
        m_buffer.clear();
        m_offset = 0;
        return m_brokenStatus;
    }
    // The header stays unconsumed until the whole payload is buffered, so the next call parses it
    // again.
    if (buffered() - relay::kHeaderSize < length)
        return Status::NeedMore;
    payload.assign(m_buffer, m_offset + relay::kHeaderSize, length);
    m_offset += relay::kHeaderSize + length;
    // Compact once the consumed part dominates, so the buffer does not grow
    // with the connection's lifetime.
    if (m_offset > 65536 && m_offset * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    return Status::Frame;
}

} // namespace tallyon
