// The local data service server and the registration switches.
#include "datapacket.h"
#include "relaylocalserver.h"
#include "relaypeer.h"
#include "relayregistration.h"
#include "relaytestsupport.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tallyon {
namespace {

using test::waitFor;

// Sends the call and turns the event loop in waitFor until the reply callback has stored the
// outcome. If the wait fails, that is recorded as a test failure and a default-constructed outcome
// is returned.
CallOutcome callAndWait(RelayPeer &peer, std::uint32_t object, const std::string &name, std::vector<WireValue> args)
{
    bool done = false;
    CallOutcome outcome;
    peer.call(object, name, std::move(args), [&](const CallOutcome &o) {
        outcome = o;
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return outcome;
}

// Hands the connected socket to a new RelayPeer, which the caller owns. It gives nullptr when the
// server does not accept within two seconds, so callers must check before use.
RelayPeer *connectClient(const QString &path)
{
    auto *socket = new QLocalSocket;
    socket->connectToServer(path);
    if (!socket->waitForConnected(2000)) {
        delete socket;
        return nullptr;
    }
    return new RelayPeer(socket);
}

TEST(RelayLocalServer, ServesDataServicesToTheSameUserOnAPrivateSocket)
{
    test::ensureCoreApp();
    test::TestDb db;
    std::vector<std::pair<NoticeKind, std::string>> notices;
    // Every notice a data service instance raises is appended here, so the test can count and
    // compare them later.
    const DataServiceFactory factory = db.factory([&](NoticeKind k, const std::string &t) { notices.emplace_back(k, t); });
    QTemporaryDir dir;
    // The socket file lives in a temporary directory, so each run gets its own path and the
    // directory is removed afterwards.
    const QString path = dir.filePath(QStringLiteral("tallyon-MYDM"));

    RelayLocalServer server(factory);
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    // The path must be a socket node whose permission bits are exactly 0600: only the owner can
    // read and write, so other users cannot connect.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::unique_ptr<RelayPeer> client(connectClient(path));
    ASSERT_TRUE(client);
    // Object id 0 addresses the server's root object. CreateInstance answers with an ObjectRef
    // whose id names the new data service instance for the calls that follow.
    const CallOutcome made = callAndWait(*client, 0, "CreateInstance", {});
    ASSERT_TRUE(made.ok) << made.error;
    const std::uint32_t id = std::get<ObjectRef>(made.value).id;

    // execute answers with the count of affected rows: one inserted row gives 1.
    CallOutcome o = callAndWait(*client, id, "execute", {std::string("INSERT INTO wxVIPcard(wxid,cus_name)VALUES('o_1','李')")});
    EXPECT_EQ(o.value, WireValue{std::int64_t{1}});
    o = callAndWait(*client, id, "QUERY", {std::string("SELECT cus_name FROM wxVIPcard WHERE wxid='o_1'")});
    ASSERT_TRUE(o.ok) << o.error;
    // QUERY answers with raw bytes holding an encoded packet. decodePacket turns them back into
    // fields and rows.
    const DataPacket packet = decodePacket(std::get<Bytes>(o.value).data);
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][0], Value{std::string("李")});

    // A failing statement comes back as a failed outcome carrying the engine's text. The link and
    // the instance stay usable.
    o = callAndWait(*client, id, "execute", {std::string("SELECT nonsense FROM nowhere")});
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.empty()) << "the engine's message travels back";

    // The instance's notices go where the program's notices go.
    callAndWait(*client, id, "verifycode", {std::string("-1"), std::string("o_1")});
    // verifycode with "-1" and "o_1" must raise exactly one Identify notice, and that notice
    // carries the second argument.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::pair<NoticeKind, std::string>{NoticeKind::Identify, "o_1"}));

    // The root object answers unknown names with an error rather than ignoring them.
    o = callAndWait(*client, 0, "DeleteEverything", {});
    EXPECT_FALSE(o.ok);

    // A second program cannot take over a socket that answers; a stale
    // socket file of a crashed run is replaced.
    RelayLocalServer second(factory);
    EXPECT_FALSE(second.listen(path));
    // The client and the first server are dropped before the crash is faked.
    client.reset();
    server.close();
    // What a crash leaves: a socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The address was zero-initialised, so the byte after the copied path already terminates it.
    // This only holds while the path is shorter than sun_path.
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    // bind creates the socket file. Closing the descriptor without listen leaves a file that
    // nobody answers on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
    // Here listen has to notice that nothing answers on the old file and take the path over.
    EXPECT_TRUE(second.listen(path)) << second.errorString().toStdString();
}

TEST(RelayRegistration, SwitchesAndThePerUserEntry)
{
    using Switch = RelayRegistration::Switch;
    // Each case pairs an argument list with the switch parse must find. A slash or a single dash
    // is accepted in any case. A double dash, no prefix or an unknown switch gives None. When both
    // switches appear, Unregister results.
    struct Case {
        QStringList args;
        Switch expected;
    };
    const std::vector<Case> cases = {
        {{}, Switch::None},
        {{QStringLiteral("/REGSERVER")}, Switch::Register},
        {{QStringLiteral("-regserver")}, Switch::Register},
        {{QStringLiteral("/UnRegServer")}, Switch::Unregister},
        {{QStringLiteral("--regserver")}, Switch::None},
        {{QStringLiteral("REGSERVER")}, Switch::None},
        {{QStringLiteral("/regserver"), QStringLiteral("-unregserver")}, Switch::Unregister},
        {{QStringLiteral("/embedding")}, Switch::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RelayRegistration::parse(c.args), c.expected) << c.args.join(QLatin1Char(' ')).toStdString();

    // Qt's test mode points the standard locations at test directories, so the real per-user entry
    // is never touched.
    QStandardPaths::setTestModeEnabled(true);
    const QString entry = RelayRegistration::entryPath();
    EXPECT_TRUE(entry.endsWith(QStringLiteral("/tallyon/servers/Tallyon.MYDM.conf")));
    // Any leftover entry from an earlier run is removed, so the checks below read a file written
    // by this run.
    QFile::remove(entry);

    // A registration switch returns exit code 0 instead of nullopt. The entry it writes holds one
    // key=value line for each of ProgID, CLSID, Exec and Socket.
    EXPECT_EQ(RelayRegistration::handleArguments({QStringLiteral("-REGSERVER")}, QStringLiteral("/opt/tallyon/tallyon"),
                                                 QStringLiteral("/run/user/1/tallyon-MYDM")),
              std::optional<int>(0));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.contains(QStringLiteral("ProgID=Tallyon.MYDM\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("CLSID={D66BC9A4-93D5-44FB-A85F-A3371CBAA5A4}\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=/opt/tallyon/tallyon\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Socket=/run/user/1/tallyon-MYDM\n")));

    // Unregistering deletes the entry. A second unregister on the missing file still answers 0.
    EXPECT_EQ(RelayRegistration::handleArguments({QStringLiteral("/unregserver")}, QString(), QString()),
              std::optional<int>(0));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(RelayRegistration::handleArguments({QStringLiteral("/unregserver")}, QString(), QString()),
              std::optional<int>(0))
        << "unregistering twice is no error";

    // Without a switch the program runs on, refreshing the entry quietly.
    EXPECT_EQ(RelayRegistration::handleArguments({}, QStringLiteral("/opt/tallyon/tallyon"), QStringLiteral("/s")),
              std::nullopt);
    EXPECT_TRUE(QFile::exists(entry));
    // The entry written by the refresh is removed, so later runs start without it.
    QFile::remove(entry);
}

} // namespace
} // namespace tallyon
