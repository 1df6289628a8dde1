// RelayPeer over loopback sockets: calls in both directions through object
// references, error answers, and a connection that closes on bad input.
#include "relaypeer.h"
#include "relaytestsupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tallyon {
namespace {

using test::waitFor;

/// A root object for the tests: "echo" answers its first argument, "fail"
/// throws, "later" answers after the event loop has turned, "callBack"
/// calls "name" on the object reference it is given and answers with that.
class TestObject : public RelayObject {
public:
    void call(RelayPeer &peer, const std::string &name, const std::vector<WireValue> &args,
              const RelayReply &reply) override
    {
        // Every call is counted before dispatch, unknown names included. This lets the tests prove
        // whether the object was reached at all.
        ++calls;
        if (name == "echo") {
            reply.result(args.empty() ? WireValue{} : args[0]);
        } else if (name == "fail") {
            // The thrown message becomes the error text of the answer, as the "fail" check expects
            // "it failed".
            throw std::runtime_error("it failed");
        } else if (name == "later") {
            // The reply is copied into the timer lambda so it can still answer after this call has
            // returned.
            QTimer::singleShot(10, [reply] { reply.result(std::string("done")); });
        } else if (name == "callBack") {
            // std::get throws unless the first argument is an ObjectRef.
            const auto ref = std::get<ObjectRef>(args.at(0));
            // The callback goes out over the same peer that delivered this call. A failed callback
            // is answered with an empty value, not an error, which is what the check after release
            // relies on.
            peer.call(ref.id, "echo", {std::string("from the other side")},
                      [reply](const CallOutcome &o) { reply.result(o.ok ? o.value : WireValue{}); });
        } else {
            reply.error("Unknown name: " + name);
        }
    }
    int calls = 0;
};

struct PeerPair {
    // Two peers are joined by a connected socket pair. The destructor deletes both peers.
    PeerPair()
    {
        test::ensureCoreApp();
        auto [a, b] = test::socketPair();
        left = new RelayPeer(a);
        right = new RelayPeer(b);
    }
    ~PeerPair()
    {
        delete left;
        delete right;
    }
    CallOutcome callAndWait(RelayPeer *from, std::uint32_t object, const std::string &name,
                            std::vector<WireValue> args)
    {
        bool done = false;
        CallOutcome outcome;
        from->call(object, name, std::move(args), [&](const CallOutcome &o) {
            outcome = o;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return outcome;
    }
    RelayPeer *left;
    RelayPeer *right;
};

TEST(RelayPeer, CallsAnswersAndErrors)
{
    PeerPair p;
    auto root = std::make_shared<TestObject>();
    // Only the right side serves a root, so calls from the left to id 0 reach this TestObject.
    p.right->setRootObject(root);

    CallOutcome o = p.callAndWait(p.left, 0, "echo", {std::string("会员")});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.value, WireValue{std::string("会员")});

    o = p.callAndWait(p.left, 0, "fail", {});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "it failed");

    o = p.callAndWait(p.left, 0, "later", {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.value, WireValue{std::string("done")});

    // No object 5 exists on the right. The peer answers with an error naming the id, instead of
    // closing.
    o = p.callAndWait(p.left, 5, "echo", {});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "Unknown object 5");
    EXPECT_TRUE(p.left->isOpen()) << "an error answer does not end the link";
}

TEST(RelayPeer, ObjectReferencesLetTheOtherSideCallBack)
{
    PeerPair p;
    p.right->setRootObject(std::make_shared<TestObject>());
    auto mine = std::make_shared<TestObject>();
    // exportObject gives a nonzero id, since 0 addresses the root.
    const std::uint32_t id = p.left->exportObject(mine);
    ASSERT_NE(id, 0u);

    // The left passes a reference to its own object. The right's callBack calls echo on it, so
    // mine->calls becomes 1.
    const CallOutcome o = p.callAndWait(p.left, 0, "callBack", {ObjectRef{id}});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.value, WireValue{std::string("from the other side")});
    EXPECT_EQ(mine->calls, 1);

    // Released objects are gone for the other side.
    p.right->release(id);
    // The release travels to the left, which drops the export. The wait lasts until hasObject
    // turns false.
    ASSERT_TRUE(waitFor([&] { return !p.left->hasObject(id); }));
    const CallOutcome after = p.callAndWait(p.left, 0, "callBack", {ObjectRef{id}});
    // The right's echo on the released id now fails, so TestObject answers with an empty value.
    EXPECT_EQ(after.value, WireValue{}) << "the call back failed";
}

TEST(RelayPeer, OpenCallsFailWhenTheLinkEndsOrTimesOut)
{
    PeerPair p;
    auto root = std::make_shared<TestObject>();
    p.right->setRootObject(root);

    bool timedOut = false;
    // "later" answers after 10 ms; a 1 ms limit gives up first, and the late
    // answer is dropped without harm.
    p.left->call(0, "later", {}, [&](const CallOutcome &o) { timedOut = !o.ok && o.error == "timeout"; }, 1);
    ASSERT_TRUE(waitFor([&] { return timedOut; }));
    // A timeout fails only that call; the link stays open.
    EXPECT_TRUE(p.left->isOpen());

    bool failed = false;
    QString reason;
    // The closed signal carries the reason text, which is checked below.
    QObject::connect(p.left, &RelayPeer::closed, [&](const QString &r) { reason = r; });
    p.left->call(0, "later", {}, [&](const CallOutcome &o) { failed = !o.ok; });
    // Closing the right end makes the left see the link end and fail its pending call.
    p.right->close();
    ASSERT_TRUE(waitFor([&] { return failed; }));
    EXPECT_FALSE(p.left->isOpen());
    EXPECT_EQ(reason, QStringLiteral("connection closed"));
}

TEST(RelayPeer, ClosesOnBadInputWithoutTouchingItsObjects)
{
    struct Case {
        const char *what;
        std::string bytes; // sent after a valid Hello unless noted
        bool withHello;
        const char *reason;
    };
    // Each frame starts with a four-byte big-endian length. "\0\0\0\x03" announces three payload
    // bytes, while "\x7f\0\0\0" announces 0x7f000000 bytes, above the limit. Four zero bytes
    // announce an empty frame.
    const std::vector<Case> cases = {
        {"no hello first", *encodeFrame(RelayMessage::release(1)), false, "protocol version mismatch"},
        {"wrong version", std::string("\0\0\0\x07\x01TLYR\0\x02", 11), false, "protocol version mismatch"},
        {"garbage payload", std::string("\0\0\0\x03\x09zz", 7), true, "malformed frame"},
        {"oversized frame", std::string("\x7f\0\0\0", 4), true, "frame larger than the size limit"},
        {"empty frame", std::string("\0\0\0\0", 4), true, "empty frame"},
        {"second hello", *encodeFrame(RelayMessage::hello()), true, "unexpected hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::ensureCoreApp();
        // raw stays a plain socket, so the test can write arbitrary bytes to the peer's end.
        auto [raw, other] = test::socketPair();
        auto *peer = new RelayPeer(other);
        auto root = std::make_shared<TestObject>();
        peer->setRootObject(root);
        QString reason;
        QObject::connect(peer, &RelayPeer::closed, [&](const QString &r) { reason = r; });
        std::string bytes = c.withHello ? *encodeFrame(RelayMessage::hello()) : std::string();
        bytes += c.bytes;
        // A call after the bad bytes must never run.
        bytes += *encodeFrame(RelayMessage::call(1, 0, "echo", {}));
        // Everything is written at once, so the trailing call is already buffered behind the bad
        // bytes when the peer closes.
        raw->write(bytes.data(), static_cast<qint64>(bytes.size()));
        ASSERT_TRUE(waitFor([&] { return !peer->isOpen(); }));
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        // A count of zero proves the peer stopped reading at the bad frame and never dispatched
        // the call behind it.
        EXPECT_EQ(root->calls, 0);
        EXPECT_TRUE(waitFor([&] { return raw->state() == QAbstractSocket::UnconnectedState; }))
            << "the other end sees the link close";
        // The peer and the raw socket are deleted in each iteration, so every case starts on a
        // fresh pair.
        delete peer;
        delete raw;
    }
}

} // namespace
} // namespace tallyon
