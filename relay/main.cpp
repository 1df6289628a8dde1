// tallyon-relay: the reference relay and landing page. Shops connect to it
// and register their data service; phones open the QR links on its web port.
#include "landingserver.h"
#include "relayhub.h"
#include "relaysettings.h"
#include "tokenstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>

using namespace tallyon::relayserver;

namespace {

int failWith(const QString &text)
{
    // Prints the message on standard error under the program's name and returns the exit status 1,
    // so each check in main can end with return failWith(...).
    std::fprintf(stderr, "tallyon-relay: %s\n", text.toLocal8Bit().constData());
    return 1;
}

bool isLoopback(const QHostAddress &a) { return a.isLoopback(); }

} // namespace

int main(int argc, char *argv[])
{
    // The application object comes first: the parser reads its arguments, and the servers below
    // need the event loop that exec() runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyon-relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference relay and landing page for Tallyon shops."));
    parser.addHelpOption();
    // Both servers default to loopback, which also lets the shop side start without a certificate
    // under the check further down.
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address for shop connections."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port for shop connections."),
                                  QStringLiteral("port"), QStringLiteral("2211"));
    const QCommandLineOption httpListen(QStringLiteral("http-listen"), QStringLiteral("Address of the landing page."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption httpPort(QStringLiteral("http-port"), QStringLiteral("Port of the landing page."),
                                      QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate for TLS."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key for TLS."), QStringLiteral("file"));
    const QCommandLineOption httpTls(QStringLiteral("http-tls"), QStringLiteral("Serve the landing page over TLS too."));
    const QCommandLineOption tokens(QStringLiteral("tokens"), QStringLiteral("File of \"MCHID SHA256\" lines."),
                                    QStringLiteral("file"));
    // The default is the built-in kQrLinkKey read as Latin-1. Whatever value is used is handed to
    // the landing server as its UTF-8 bytes.
    const QCommandLineOption linkKey(QStringLiteral("link-key"), QStringLiteral("Key of the QR link parameter."),
                                     QStringLiteral("text"),
                                     QString::fromLatin1(tallyon::kQrLinkKey.data(), tallyon::kQrLinkKey.size()));
    const QCommandLineOption devIdentity(QStringLiteral("dev-identity"),
                                         QStringLiteral("Offer the development identity form (never in production)."));
    const QCommandLineOption callTimeout(QStringLiteral("call-timeout"), QStringLiteral("Limit of a call into a shop."),
                                         QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption issueToken(QStringLiteral("issue-token"),
                                        QStringLiteral("Make a token for a shop: prints its Token= line for the shop's "
                                                       "tallyon.ini, then its tokens file line."),
                                        QStringLiteral("mchid"));
    const QCommandLineOption tokenLine(QStringLiteral("token-line"),
                                       QStringLiteral("Read a token from standard input and print its tokens file line."),
                                       QStringLiteral("mchid"));
    parser.addOptions({listen, port, httpListen, httpPort, cert, key, httpTls, tokens, linkKey, devIdentity,
                       callTimeout, issueToken, tokenLine});
    // process() prints help and exits on --help, and reports unknown options and exits, before
    // anything below runs.
    parser.process(app);

    static const QRegularExpression mchidShape(QStringLiteral("^[0-9A-F]{8}$"));
    // Token issuing works alone: no tokens file is read and no socket is opened. The output is two
    // lines, the Token= line for the shop and then the tokens file line, and the program ends with
    // status 0.
    if (parser.isSet(issueToken)) {
        const QString mchid = parser.value(issueToken);
        if (!mchidShape.match(mchid).hasMatch())
            return failWith(QStringLiteral("a merchant id is 8 upper-case hexadecimal digits"));
        const QString token = tallyon::RelaySettings::newToken();
        std::printf("Token=%s\n%s\n", token.toLatin1().constData(), TokenStore::line(mchid, token).toUtf8().constData());
        return 0;
    }
    if (parser.isSet(tokenLine)) {
        if (!mchidShape.match(parser.value(tokenLine)).hasMatch())
            return failWith(QStringLiteral("a merchant id is 8 upper-case hexadecimal digits"));
        QTextStream in(stdin);
        // Only the first line of standard input is read; surrounding blanks are dropped, and an
        // empty result is refused.
        const QString token = in.readLine().trimmed();
        if (token.isEmpty())
            return failWith(QStringLiteral("no token on standard input"));
        std::printf("%s\n", TokenStore::line(parser.value(tokenLine), token).toUtf8().constData());
        return 0;
    }

    TokenStore store;
    // Checked before loading, so the relay never starts with an empty store in which no
    // registration could be accepted.
    if (!parser.isSet(tokens))
        return failWith(QStringLiteral("--tokens is required: without it no shop can register"));
    QString error;
    if (!store.load(parser.value(tokens), &error))
        return failWith(error);

    // QHostAddress takes only literal IPv4 or IPv6 addresses; a host name gives a null address and
    // is refused below.
    const QHostAddress shopAddress(parser.value(listen));
    const QHostAddress webAddress(parser.value(httpListen));
    if (shopAddress.isNull() || webAddress.isNull())
        return failWith(QStringLiteral("a listen address is not an IP address"));
    bool okPort = false, okWeb = false, okTimeout = false;
    // Ports are parsed unsigned and capped at 65535. A port of 0 passes and lets the system
    // choose, which the start-up line then shows through port(). The call timeout must be a
    // positive number of milliseconds.
    const uint shopPort = parser.value(port).toUInt(&okPort);
    const uint webPort = parser.value(httpPort).toUInt(&okWeb);
    const int timeout = parser.value(callTimeout).toInt(&okTimeout);
    if (!okPort || !okWeb || shopPort > 65535 || webPort > 65535 || !okTimeout || timeout <= 0)
        return failWith(QStringLiteral("a port or the call timeout is not a valid number"));

    std::optional<QSslConfiguration> tls;
    // Either option starts TLS set-up. If only one is given, the other's value is empty, its file
    // cannot be opened and start-up fails.
    if (parser.isSet(cert) || parser.isSet(key)) {
        QFile certFile(parser.value(cert));
        QFile keyFile(parser.value(key));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("cannot read the certificate or the key"));
        const QList<QSslCertificate> chain = QSslCertificate::fromDevice(&certFile, QSsl::Pem);
        const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        // The key is tried as RSA first. If that gives a null key, the file is rewound, because
        // the first read consumed it, and read again as an EC key.
        QSslKey usedKey = privateKey;
        if (usedKey.isNull()) {
            keyFile.seek(0);
            usedKey = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (chain.isEmpty() || usedKey.isNull())
            return failWith(QStringLiteral("the certificate or the key is not valid PEM"));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(usedKey);
        // Connections need TLS 1.2 or later, and no certificate is requested from the peer; shops
        // are checked by their token when they register.
        config.setProtocol(QSsl::TlsV1_2OrLater);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = config;
    }
    // Shops refuse a relay off loopback without TLS, so such a relay would
    // only ever talk to strangers in the clear.
    if (!isLoopback(shopAddress) && !tls)
        return failWith(QStringLiteral("a relay on a non-loopback address needs --cert and --key"));

    RelayHub::Options hubOptions;
    // This bounds each call the hub makes into a shop, including the username call made during
    // registration.
    hubOptions.callTimeoutMs = timeout;
    RelayHub hub(store, hubOptions);
    if (!hub.listen(shopAddress, static_cast<quint16>(shopPort), tls ? &*tls : nullptr))
        return failWith(QStringLiteral("cannot listen for shops: %1").arg(hub.errorString()));

    LandingServer::Options webOptions;
    webOptions.linkKey = parser.value(linkKey).toStdString();
    webOptions.devIdentity = parser.isSet(devIdentity);
    LandingServer web(hub, webOptions);
    // The landing page reuses the shop side's certificate, and only with --http-tls; --http-tls
    // without --cert and --key leaves it plain HTTP.
    if (!web.listen(webAddress, static_cast<quint16>(webPort), tls && parser.isSet(httpTls) ? &*tls : nullptr))
        return failWith(QStringLiteral("cannot listen for the landing page: %1").arg(web.errorString()));

    // The printed ports come from the listening sockets, so they are the real ones even when 0 was
    // asked for.
    std::fprintf(stderr, "tallyon-relay: shops on %s:%u, landing page on %s:%u%s\n",
                 shopAddress.toString().toLocal8Bit().constData(), hub.port(),
                 webAddress.toString().toLocal8Bit().constData(), web.port(),
                 webOptions.devIdentity ? " (development identity form on)" : "");
    // hub and web live on main's stack, so they stay valid for as long as the event loop runs.
    return QCoreApplication::exec();
}
