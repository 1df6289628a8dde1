// The messages of the relay protocol and their byte encoding
// (docs/relay-protocol.md). No Qt: the relay, the shop and the fuzz target
// share this code.
#pragma once

#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallyon {

/// A reference to an object exported by the peer that sent it. Calls to the
/// object go back to that peer, addressed by this id; 0 is the peer's root.
struct ObjectRef {
    std::uint32_t id = 0;
    bool operator==(const ObjectRef &) const = default;
};

/// A value as it travels: a data service Value or an object reference.
using WireValue = std::variant<std::monostate, std::int64_t, double, std::string, bool, Bytes, ObjectRef>;

/// The value without object references (a reference becomes null).
Value toValue(const WireValue &v);
WireValue toWireValue(const Value &v);

enum class MessageType : std::uint8_t {
    Hello = 1,   ///< first frame each side sends: magic and version
    Call = 2,    ///< call an operation of an object by name
    Result = 3,  ///< successful answer to a call
    Error = 4,   ///< failed answer to a call, with the message text
    Release = 5, ///< the sender drops its reference to an object
};

/// One protocol message. Which fields matter depends on type.
struct RelayMessage {
    MessageType type = MessageType::Hello;
    std::uint16_t version = 0;      ///< Hello
    std::uint32_t callId = 0;       ///< Call, Result, Error
    std::uint32_t objectId = 0;     ///< Call (target), Release
    std::string name;               ///< Call: operation name
    std::vector<WireValue> args;    ///< Call
    WireValue value;                ///< Result
    std::string message;            ///< Error

    bool operator==(const RelayMessage &) const = default;

    static RelayMessage hello();
    static RelayMessage call(std::uint32_t callId, std::uint32_t objectId, std::string name,
                             std::vector<WireValue> args);
    static RelayMessage result(std::uint32_t callId, WireValue value);
    static RelayMessage error(std::uint32_t callId, std::string message);
    static RelayMessage release(std::uint32_t objectId);
};

namespace relay {
inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::string_view kMagic = "TLYR";
/// Largest payload of one frame. A data packet larger than this cannot be
/// sent; the answering side replies with an error instead.
inline constexpr std::uint32_t kMaxFrameSize = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxArgs = 64;
inline constexpr std::size_t kHeaderSize = 4;
} // namespace relay

/// The payload of a message (no length prefix). Never fails.
std::string encodeMessage(const RelayMessage &message);

/// The whole frame: 4-byte big-endian payload length, then the payload.
/// Returns nullopt when the payload would exceed the frame size cap.
std::optional<std::string> encodeFrame(const RelayMessage &message,
                                       std::uint32_t maxFrameSize = relay::kMaxFrameSize);

/// Decodes one payload. Returns nullopt for anything malformed: an unknown
/// type or tag, a truncated field, a name or argument list over its cap, a
/// bad magic, or bytes left over. Never reads out of bounds.
std::optional<RelayMessage> decodeMessage(std::string_view payload);

/// Cuts frames out of a byte stream as it arrives.
class RelayFrameReader {
public:
    explicit RelayFrameReader(std::uint32_t maxFrameSize = relay::kMaxFrameSize)
        : m_maxFrameSize(maxFrameSize) {}

    enum class Status { NeedMore, Frame, Oversized, Empty };

    /// Appends received bytes.
    void append(std::string_view bytes) { m_buffer.append(bytes); }
    /// Takes the next complete payload into payload. Oversized (a length
    /// over the cap) and Empty (a zero length) are fatal for the stream:
    /// the caller closes the connection; the reader stays in that state.
    Status next(std::string &payload);
    std::size_t buffered() const { return m_buffer.size() - m_offset; }

private:
    std::uint32_t m_maxFrameSize;
    std::string m_buffer;
    std::size_t m_offset = 0;
    bool m_broken = false;
    Status m_brokenStatus = Status::NeedMore;
};

} // namespace tallyon
