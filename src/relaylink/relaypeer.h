// RelayPeer: one end of a relay protocol connection over a socket: exported
// objects that the other side calls, and calls to the other side's objects.
#pragma once

#include "relaymessage.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QIODevice;

namespace tallyon {

class RelayPeer;

/// The answer to one incoming call. Copies share the call; the first
/// result() or error() answers it, later ones are ignored. A call that is
/// never answered stays open until the connection ends.
class RelayReply {
public:
    RelayReply(RelayPeer *peer, std::uint32_t callId);
    void result(WireValue value) const;
    void error(std::string message) const;
    bool answered() const { return *m_done; }

private:
    QPointer<RelayPeer> m_peer;
    std::uint32_t m_callId;
    std::shared_ptr<bool> m_done;
};

/// An object that the other side may call by operation name.
class RelayObject {
public:
    virtual ~RelayObject() = default;
    /// Handles one call. Answers through reply, at once or later.
    virtual void call(RelayPeer &peer, const std::string &name, const std::vector<WireValue> &args,
                      const RelayReply &reply) = 0;
};

/// The outcome of an outgoing call.
struct CallOutcome {
    bool ok = false;
    WireValue value;
    std::string error; ///< the other side's message, or ours for a lost link
};

/// A connection speaking the relay protocol on a connected socket (TCP, TLS
/// or local). Sends its Hello at once and expects the other side's Hello
/// first. Incoming calls are taken one per turn of the event loop, in the
/// order they arrived, so they run between other events of the thread.
///
/// A malformed or oversized frame, a missing Hello or a wrong version closes
/// the connection (closed() carries the reason); nothing else is read after
/// it. When the connection ends, open outgoing calls fail and the exported
/// objects are dropped.
class RelayPeer : public QObject {
    Q_OBJECT
public:
    /// Takes the device over (it becomes a child of the peer); it must be
    /// open. maxFrameSize caps both directions.
    explicit RelayPeer(QIODevice *device, QObject *parent = nullptr,
                       std::uint32_t maxFrameSize = relay::kMaxFrameSize);
    ~RelayPeer() override;

    /// The object the other side reaches as id 0.
    void setRootObject(std::shared_ptr<RelayObject> root);
    /// Makes an object callable by the other side; returns its id (never 0).
    std::uint32_t exportObject(std::shared_ptr<RelayObject> object);
    bool hasObject(std::uint32_t id) const { return m_objects.count(id) != 0; }
    std::size_t objectCount() const { return m_objects.size(); }

    using ReplyHandler = std::function<void(const CallOutcome &)>;
    /// Calls an operation of the other side's object. handler runs once:
    /// with the answer, or with a failure when the connection ends, the
    /// message would exceed the frame cap, or timeoutMs (when > 0) passes.
    void call(std::uint32_t objectId, const std::string &name, std::vector<WireValue> args,
              ReplyHandler handler, int timeoutMs = 0);
    /// Tells the other side that its object is no longer referenced.
    void release(std::uint32_t objectId);

    bool isOpen() const { return m_open; }
    QIODevice *device() const { return m_device; }
    /// Ends the connection; pending calls fail with reason.
    void close(const QString &reason = QString());

signals:
    /// The connection has ended (by either side or a protocol error).
    void closed(const QString &reason);

private:
    friend class RelayReply;
    void onReadyRead();
    void processNext();
    void handle(RelayMessage &message);
    void send(const RelayMessage &message);
    void answer(std::uint32_t callId, WireValue value);
    void answerError(std::uint32_t callId, std::string message);
    void failPending(const std::string &reason);
    void finishCall(std::uint32_t callId, CallOutcome outcome);

    QIODevice *m_device;
    RelayFrameReader m_reader;
    std::uint32_t m_maxFrameSize;
    bool m_open = true;
    bool m_helloSeen = false;
    bool m_scheduled = false;
    std::deque<RelayMessage> m_incoming;
    std::map<std::uint32_t, std::shared_ptr<RelayObject>> m_objects;
    std::uint32_t m_nextObjectId = 1;
    std::map<std::uint32_t, ReplyHandler> m_pending;
    std::uint32_t m_nextCallId = 1;
};

} // namespace tallyon
