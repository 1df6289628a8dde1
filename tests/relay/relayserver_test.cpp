// The reference relay's parts on their own: reading QR links, the tokens
// file, HTTP request parsing, and the texts it sends into a shop's SQL.
#include "httprequest.h"
#include "landingpages.h"
#include "landingserver.h"
#include "linkcipher.h"
#include "qrlink.h"
#include "tokenstore.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tallyon::relayserver {
namespace {

TEST(LinkCipher, ReadsTheLinksTheProgramBuilds)
{
    // Round-trips each code shape the program makes: 1, -1, 0 and six-digit codes without a
    // leading zero.
    for (const char *code : {"1", "-1", "0", "123456", "999998"}) {
        const std::string hex = DesEncryptHex(linkPlaintext("3A7F01C2", code), kQrLinkKey);
        const std::optional<LinkRequest> link = readLink(hex, kQrLinkKey);
        ASSERT_TRUE(link) << code;
        EXPECT_EQ(link->mchid, "3A7F01C2");
        EXPECT_EQ(link->code, code);
    }
    // Exactly one block: no padding to remove, and a last byte below 8 in
    // the text is not mistaken for padding when it is not repeated.
    EXPECT_EQ(decryptLinkParameter(DesEncryptHex("abcdef\x01\x02", kQrLinkKey), kQrLinkKey), "abcdef\x01\x02");
    EXPECT_EQ(decryptLinkParameter(DesEncryptHex("12345678", kQrLinkKey), kQrLinkKey), "12345678");
}

TEST(LinkCipher, RefusesWhatTheProgramNeverMakes)
{
    struct Case {
        const char *what;
        std::string hex;
    };
    const auto enc = [](const std::string &plain) { return DesEncryptHex(plain, kQrLinkKey); };
    // Every case must be refused: wrong length or digits, another key, a merchant id that is not
    // eight upper-case hex digits, code 2, five digits, a leading zero, SQL text, or an extra
    // field.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"odd digits", enc("mchid=3A7F01C2&accesscode=1").substr(1)},
        {"not whole blocks", enc("mchid=3A7F01C2&accesscode=1").substr(0, 20)},
        {"not hexadecimal", "ZZ" + enc("mchid=3A7F01C2&accesscode=1").substr(2)},
        {"far too long", std::string(528, 'A')},
        {"another key", DesEncryptHex("mchid=3A7F01C2&accesscode=1", "secret!!")},
        {"lower-case mchid", enc("mchid=3a7f01c2&accesscode=1")},
        {"short mchid", enc("mchid=3A7F01&accesscode=1")},
        {"code 2", enc("mchid=3A7F01C2&accesscode=2")},
        {"five digits", enc("mchid=3A7F01C2&accesscode=12345")},
        {"leading zero", enc("mchid=3A7F01C2&accesscode=012345")},
        {"SQL in the code", enc("mchid=3A7F01C2&accesscode=1 OR 1=1")},
        {"extra field", enc("mchid=3A7F01C2&accesscode=1&x=y")},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(readLink(c.hex, kQrLinkKey).has_value()) << c.what;
}

TEST(TokenStore, ChecksTokensPerMerchantFromDigestsOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tokens"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# shops\n\n");
        // TokenStore::line writes the entries in the store's own format; the comment and blank
        // lines above must be skipped, which is why size is 3.
        f.write((TokenStore::line(QStringLiteral("3A7F01C2"), QStringLiteral("alpha")) + QStringLiteral("\n")).toUtf8());
        f.write((TokenStore::line(QStringLiteral("3A7F01C2"), QStringLiteral("beta")) + QStringLiteral("\n")).toUtf8());
        f.write((TokenStore::line(QStringLiteral("0000BEEF"), QStringLiteral("gamma")) + QStringLiteral("\n")).toUtf8());
    }
    TokenStore store;
    QString error;
    ASSERT_TRUE(store.load(path, &error)) << error.toStdString();
    EXPECT_EQ(store.size(), 3);
    EXPECT_TRUE(store.accepts(QStringLiteral("3A7F01C2"), QStringLiteral("alpha")));
    // A merchant may hold several tokens, and each one is accepted.
    EXPECT_TRUE(store.accepts(QStringLiteral("3A7F01C2"), QStringLiteral("beta")));
    EXPECT_FALSE(store.accepts(QStringLiteral("3A7F01C2"), QStringLiteral("gamma"))) << "another shop's token";
    EXPECT_FALSE(store.accepts(QStringLiteral("0000BEEF"), QString()));
    EXPECT_FALSE(store.accepts(QStringLiteral("FFFFFFFF"), QStringLiteral("alpha")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds only what line produced, and the token text itself must not appear in it.
    EXPECT_FALSE(file.readAll().contains("alpha")) << "the file holds digests, not tokens";
    file.close();

    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("3A7F01C2 alpha\n");
    file.close();
    TokenStore broken;
    EXPECT_FALSE(broken.load(path, &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral(":6: expected \"MCHID SHA256-HEX\""))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("alpha"))) << "no token text in messages";
}

TEST(HttpRequestParser, ParsesRequestsAndRefusesWhatIsTooBigOrOdd)
{
    {
        HttpRequestParser p;
        // The header is split mid-name; the parser asks for more until the blank line, decodes %43
        // as C and + as a space, and stores header names in lower case.
        EXPECT_EQ(p.feed("GET /?str=AB%43&x=1+2 HTTP/1.1\r\nHo"), HttpRequestParser::Status::NeedMore);
        ASSERT_EQ(p.feed("st: a\r\n\r\n"), HttpRequestParser::Status::Complete);
        EXPECT_EQ(p.request().method, "GET");
        EXPECT_EQ(p.request().path, QStringLiteral("/"));
        EXPECT_EQ(p.request().field(QStringLiteral("str")), QStringLiteral("ABC"));
        EXPECT_EQ(p.request().field(QStringLiteral("x")), QStringLiteral("1 2"));
        EXPECT_EQ(p.request().headers.value("host"), "a");
    }
    {
        HttpRequestParser p;
        const QByteArray body = "sid=s1&name=%E7%8E%8B+%27x&tel=%2B86";
        const QByteArray head = "POST /register HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        // A POST is complete only once Content-Length body bytes have arrived; here the first five
        // are sent with the header and the rest later.
        EXPECT_EQ(p.feed(head + body.left(5)), HttpRequestParser::Status::NeedMore);
        ASSERT_EQ(p.feed(body.mid(5)), HttpRequestParser::Status::Complete);
        EXPECT_EQ(p.request().field(QStringLiteral("name")), QStringLiteral("王 'x"));
        EXPECT_EQ(p.request().field(QStringLiteral("tel")), QStringLiteral("+86"));
    }
    struct Case {
        const char *what;
        QByteArray bytes;
        int status;
    };
    // Each malformed input fails with its own HTTP status: 400 for syntax, 413 for an oversized
    // declared body, 501 for chunked bodies, and 431 once the header grows past the limit even
    // before it ends.
    const std::vector<Case> cases = {
        {"no HTTP version", "GET /\r\n\r\n", 400},
        {"absolute target", "GET http://x/ HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", 400},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 999999\r\n\r\n", 413},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"headers too large", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), 431},
    };
    for (const Case &c : cases) {
        HttpRequestParser p;
        EXPECT_EQ(p.feed(c.bytes), HttpRequestParser::Status::Failed) << c.what;
        EXPECT_EQ(p.errorStatus(), c.status) << c.what;
    }
}

TEST(LandingText, QuotesSqlValuesAndEscapesHtml)
{
    // Each single quote is doubled and the whole value wrapped in quotes: o'x'' becomes
    // 'o''x'''''.
    EXPECT_EQ(LandingSql::quote(QStringLiteral("o'x''")), "'o''x'''''");
    EXPECT_EQ(LandingSql::memberCard(QStringLiteral("a'b")),
              "SELECT TOP 1 cus_name,balances FROM wxVIPcard WHERE wxid='a''b' ORDER BY row_id");
    // An empty phone is inserted as an empty string literal, and the balance starts at 0.
    EXPECT_EQ(LandingSql::insertMember(QStringLiteral("w"), QStringLiteral("张'三"), QString()),
              "INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,balances,regdate)VALUES('w','张''三','',0,Now())");
    // All five HTML specials are escaped, the single quote as &#39;.
    EXPECT_EQ(LandingPages::escape(QStringLiteral("<b a=\"1\">&'")), QStringLiteral("&lt;b a=&quot;1&quot;&gt;&amp;&#39;"));
    EXPECT_TRUE(LandingPages::memberCard(QStringLiteral("<script>"), QStringLiteral("1.00")).contains("&lt;script&gt;"));

    struct Case {
        QString text;
        bool wxid, name, phone;
    };
    // Rules checked case by case: a wxid allows letters, digits, underscore and hyphen up to a
    // length that takes 21 characters but not 65; a name allows quotes and CJK text but not 21
    // characters; a phone allows empty, digits, spaces and hyphens; a newline passes none.
    const std::vector<Case> cases = {
        {QStringLiteral("oW_x-9"), true, true, false},
        {QStringLiteral("o'x"), false, true, false},
        {QStringLiteral("王小明"), false, true, false},
        {QStringLiteral(""), false, false, true},
        {QStringLiteral("138 0000-0000"), false, true, true},
        {QStringLiteral("a\nb"), false, false, false},
        {QString(21, QLatin1Char('x')), true, false, false},
        {QString(65, QLatin1Char('x')), false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LandingInput::isWxid(c.text), c.wxid) << c.text.toStdString();
        EXPECT_EQ(LandingInput::isMemberName(c.text), c.name) << c.text.toStdString();
        EXPECT_EQ(LandingInput::isPhone(c.text), c.phone) << c.text.toStdString();
    }
}

} // namespace
} // namespace tallyon::relayserver
