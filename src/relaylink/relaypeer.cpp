// RelayPeer: framing on a socket, the Hello exchange, the queue of incoming
// messages and the bookkeeping of calls in both directions.
#include "relaypeer.h"

#include <QAbstractSocket>
#include <QLocalSocket>
#include <QTimer>

#include <exception>

namespace tallyon {
namespace {
// More waiting messages than this means the other side floods us faster
// than calls can run; the connection is dropped rather than queueing forever.
constexpr std::size_t kMaxQueuedMessages = 4096;
} // namespace

// Copies share m_done through the shared_ptr; m_peer is a QPointer, so a reply that outlives its
// peer sends nothing.
RelayReply::RelayReply(RelayPeer *peer, std::uint32_t callId)
    : m_peer(peer), m_callId(callId), m_done(std::make_shared<bool>(false))
{
}

void RelayReply::result(WireValue value) const
{
    // Only the first answer on any copy gets through; the flag is set before sending, so even a
    // reply whose peer is gone counts as answered.
    if (*m_done)
        return;
    *m_done = true;
    if (m_peer)
        m_peer->answer(m_callId, std::move(value));
}

void RelayReply::error(std::string message) const
{
    if (*m_done)
        return;
    *m_done = true;
    if (m_peer)
        m_peer->answerError(m_callId, std::move(message));
}

RelayPeer::RelayPeer(QIODevice *device, QObject *parent, std::uint32_t maxFrameSize)
    : QObject(parent), m_device(device), m_reader(maxFrameSize), m_maxFrameSize(maxFrameSize)
{
    // The device becomes a child of the peer and is deleted with it.
    m_device->setParent(this);
    connect(m_device, &QIODevice::readyRead, this, &RelayPeer::onReadyRead);
    // Only the two socket types get a disconnected hookup; any other QIODevice ends only through
    // close() or a protocol error.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        connect(socket, &QAbstractSocket::disconnected, this, [this] { close(QStringLiteral("connection closed")); });
    else if (auto *local = qobject_cast<QLocalSocket *>(m_device))
        connect(local, &QLocalSocket::disconnected, this, [this] { close(QStringLiteral("connection closed")); });
    // Our Hello goes out before anything is read; the other side's Hello is checked as the first
    // frame in onReadyRead.
    send(RelayMessage::hello());
    // Bytes may have arrived before the peer was made.
    if (m_device->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &RelayPeer::onReadyRead);
}

RelayPeer::~RelayPeer()
{
    // Only a still-open peer fails its pending calls here, and it does so without emitting
    // closed(); disconnecting first keeps the device, deleted later as a child, from signalling
    // into a half-destroyed peer.
    if (m_open) {
        m_open = false;
        m_device->disconnect(this);
        failPending("connection closed");
    }
}

void RelayPeer::setRootObject(std::shared_ptr<RelayObject> root) { m_objects[0] = std::move(root); }

std::uint32_t RelayPeer::exportObject(std::shared_ptr<RelayObject> object)
{
    // Ids start at 1, leaving 0 to the root object.
    const std::uint32_t id = m_nextObjectId++;
    m_objects[id] = std::move(object);
    return id;
}

void RelayPeer::call(std::uint32_t objectId, const std::string &name, std::vector<WireValue> args,
                     ReplyHandler handler, int timeoutMs)
{
    // On a closed link the handler runs at once, before call() returns.
    if (!m_open) {
        handler(CallOutcome{false, {}, "connection closed"});
        return;
    }
    const std::uint32_t id = m_nextCallId++;
    const std::optional<std::string> frame =
        encodeFrame(RelayMessage::call(id, objectId, name, std::move(args)), m_maxFrameSize);
    // An oversized call also fails at once; its id is spent and nothing is written.
    if (!frame) {
        handler(CallOutcome{false, {}, "the call is larger than the frame size limit"});
        return;
    }
    m_pending.emplace(id, std::move(handler));
    m_device->write(frame->data(), static_cast<qint64>(frame->size()));
    // The timer has the peer as context and dies with it; whichever of answer and timeout comes
    // second finds no entry in finishCall and is dropped.
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, this, [this, id] { finishCall(id, CallOutcome{false, {}, "timeout"}); });
}

void RelayPeer::release(std::uint32_t objectId) { send(RelayMessage::release(objectId)); }

void RelayPeer::close(const QString &reason)
{
    if (!m_open)
        return;
    // Clearing m_open first makes re-entrant close(), send() or call() during the steps below
    // return early.
    m_open = false;
    m_incoming.clear();
    m_device->disconnect(this);
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->abort();
    else if (auto *local = qobject_cast<QLocalSocket *>(m_device))
        local->abort();
    else
        m_device->close();
    failPending("connection closed");
    // Objects go after the pending calls: a reply handler may still look at them.
    m_objects.clear();
    emit closed(reason);
}

void RelayPeer::onReadyRead()
{
    if (!m_open)
        return;
    // The reader keeps a partial frame across calls, so bytes split over several readyRead signals
    // still form one frame.
    const QByteArray data = m_device->readAll();
    m_reader.append(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    std::string payload;
    for (;;) {
        switch (m_reader.next(payload)) {
        case RelayFrameReader::Status::NeedMore:
            // Messages are only queued here; handling waits for a zero-time timer, and m_scheduled
            // keeps at most one such timer pending.
            if (!m_incoming.empty() && !m_scheduled) {
                m_scheduled = true;
                QTimer::singleShot(0, this, &RelayPeer::processNext);
            }
            return;
        case RelayFrameReader::Status::Oversized:
            close(QStringLiteral("frame larger than the size limit"));
            return;
        case RelayFrameReader::Status::Empty:
            close(QStringLiteral("empty frame"));
            return;
        case RelayFrameReader::Status::Frame:
            break;
        }
        std::optional<RelayMessage> message = decodeMessage(payload);
        if (!message) {
            close(QStringLiteral("malformed frame"));
            return;
        }
        // The first frame must be a Hello of our protocol version; it is consumed, not queued.
        if (!m_helloSeen) {
            if (message->type != MessageType::Hello || message->version != relay::kProtocolVersion) {
                close(QStringLiteral("protocol version mismatch"));
                return;
            }
            m_helloSeen = true;
            continue;
        }
        if (message->type == MessageType::Hello) {
            close(QStringLiteral("unexpected hello"));
            return;
        }
        // With 4096 messages already waiting, the 4097th closes the link.
        if (m_incoming.size() >= kMaxQueuedMessages) {
            close(QStringLiteral("too many waiting messages"));
            return;
        }
        m_incoming.push_back(std::move(*message));
    }
}

void RelayPeer::processNext()
{
    m_scheduled = false;
    if (!m_open || m_incoming.empty())
        return;
    // The message is taken off the queue before handling because a call may close the peer, which
    // clears m_incoming.
    RelayMessage message = std::move(m_incoming.front());
    m_incoming.pop_front();
    handle(message);
    // One message per turn: the next is scheduled only after this one returns, so other events run
    // between calls.
    if (m_open && !m_incoming.empty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &RelayPeer::processNext);
    }
}

void RelayPeer::handle(RelayMessage &message)
{
    switch (message.type) {
    case MessageType::Call: {
        const RelayReply reply(this, message.callId);
        const auto it = m_objects.find(message.objectId);
        if (it == m_objects.end()) {
            reply.error("Unknown object " + std::to_string(message.objectId));
            return;
        }
        // Keep the object alive through the call even if it is released meanwhile.
        const std::shared_ptr<RelayObject> object = it->second;
        // An exception from the object becomes an error answer; if the object had already
        // answered, the reply ignores it.
        try {
            object->call(*this, message.name, message.args, reply);
        } catch (const std::exception &e) {
            reply.error(e.what());
        } catch (...) {
            reply.error("unknown error");
        }
        return;
    }
    case MessageType::Result:
        finishCall(message.callId, CallOutcome{true, std::move(message.value), {}});
        return;
    case MessageType::Error:
        finishCall(message.callId, CallOutcome{false, {}, std::move(message.message)});
        return;
    case MessageType::Release:
        // Object 0 can't be released, so the root survives; an unknown id is a no-op.
        if (message.objectId != 0)
            m_objects.erase(message.objectId);
        return;
    case MessageType::Hello:
        return;
    }
}

void RelayPeer::send(const RelayMessage &message)
{
    if (!m_open)
        return;
    if (const std::optional<std::string> frame = encodeFrame(message, m_maxFrameSize))
        m_device->write(frame->data(), static_cast<qint64>(frame->size()));
}

void RelayPeer::answer(std::uint32_t callId, WireValue value)
{
    if (!m_open)
        return;
    const std::optional<std::string> frame = encodeFrame(RelayMessage::result(callId, std::move(value)), m_maxFrameSize);
    // A result too large to frame is turned into an error answer for the same call, so the caller
    // still gets one answer.
    if (!frame) {
        answerError(callId, "the result is larger than the frame size limit");
        return;
    }
    m_device->write(frame->data(), static_cast<qint64>(frame->size()));
}

void RelayPeer::answerError(std::uint32_t callId, std::string message)
{
    // An error text is ours or the engine's and short; cut it rather than
    // fail if it ever is not.
    if (message.size() > 4096)
        message.resize(4096);
    send(RelayMessage::error(callId, std::move(message)));
}

void RelayPeer::failPending(const std::string &reason)
{
    // Swapping the map out first means a handler that calls back into the peer sees no pending
    // calls and can't disturb this loop.
    std::map<std::uint32_t, ReplyHandler> pending;
    pending.swap(m_pending);
    for (auto &[id, handler] : pending)
        handler(CallOutcome{false, {}, reason});
}

void RelayPeer::finishCall(std::uint32_t callId, CallOutcome outcome)
{
    const auto it = m_pending.find(callId);
    // An answer to a call that timed out, or to none we made, is dropped.
    if (it == m_pending.end())
        return;
    // The handler is moved out and its entry erased before it runs, so it runs once even if it
    // makes new calls or closes the peer.
    ReplyHandler handler = std::move(it->second);
    m_pending.erase(it);
    handler(outcome);
}

} // namespace tallyon
