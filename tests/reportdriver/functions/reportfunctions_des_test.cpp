// DES of the report functions: the same hexadecimal text as the program's
// encode and as the QR links of tallyon-sql, with the link key setting as
// the default key.
#include "functiontest.h"

#include "encode.h"
#include "qrlink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tallyon::report::test {
namespace {

std::string runTool(const std::string &arguments)
{
    const std::string command = std::string(TALLYON_SQL_TOOL) + " " + arguments;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class ReportDes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { libraryRegistry(); }
};

TEST_F(ReportDes, EqualsTheProgramsEncode)
{
    struct Case {
        const char *text; // UTF-8
        const char *key;  // nullptr: no key argument
    };
    const Case cases[] = {
        {"abc", nullptr},
        {"", nullptr},
        {"mchid=0123ABCD&accesscode=1", nullptr},
        {"会员张三", nullptr},
        {"1234", "a-much-longer-key"},
        {"abcd", ""},
        {"exactly8", "k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VariableContext context;
        context.variables.insert(QStringLiteral("t"), ReportValue::text(QString::fromUtf8(c.text)));
        context.variables.insert(QStringLiteral("k"), ReportValue::text(QString::fromUtf8(c.key ? c.key : "")));
        const QString call = c.key ? QStringLiteral("DES(t, k)") : QStringLiteral("DES(t)");
        const std::string expected = encode(c.text, c.key ? c.key : "kv3tq7");
        EXPECT_EQ(evaluate(call, context).toText().toStdString(), expected);
    }
    // "str=" and three letters: 7 bytes, one block.
    EXPECT_EQ(evaluate(QStringLiteral("LENGTH(DES('abc'))")).toInt(), 16);
}

TEST_F(ReportDes, EqualsTheQrLinkOfTallyonSql)
{
    // The link's plaintext is "mchid=" + mchid + "&accesscode=" + code. DES
    // encrypts "str=" + its text in independent 8-byte blocks, so four
    // letters before that plaintext fill the first block with "str=" and the
    // rest must be exactly the link's ciphertext.
    const std::string mchid = runTool("--mchid");
    ASSERT_EQ(mchid.size(), 8u) << mchid;
    const std::string code = "-1";
    const std::string link = runTool("--qrlink " + code + " --landing http://shop.test");
    const std::string prefix = "http://shop.test/?str=";
    ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
    const std::string linkHex = link.substr(prefix.size());

    VariableContext context;
    context.variables.insert(QStringLiteral("t"),
                             ReportValue::text(QString::fromStdString("abcdmchid=" + mchid + "&accesscode=" + code)));
    const std::string des = evaluate(QStringLiteral("DES(t)"), context).toText().toStdString();
    ASSERT_EQ(des.size(), linkHex.size() + 16);
    EXPECT_EQ(des.substr(16), linkHex);
    EXPECT_EQ(des.substr(0, 16), DesEncryptHex("str=abcd", kQrLinkKey));
}

TEST_F(ReportDes, KeySettingOfTheRunAppliesWhenNoKeyIsWritten)
{
    VariableContext shop;
    shop.key = QStringLiteral("shopkey9");
    EXPECT_EQ(evaluate(QStringLiteral("DES('abc')"), shop).toText().toStdString(), encode("abc", "shopkey9"));
    // A key written in the template wins, even an empty one.
    EXPECT_EQ(evaluate(QStringLiteral("DES('abc', 'other')"), shop).toText().toStdString(), encode("abc", "other"));
    EXPECT_EQ(evaluate(QStringLiteral("DES('abc', '')"), shop).toText().toStdString(), encode("abc", ""));
    // The key belongs to the run: another run at the same time keeps the shared one.
    VariableContext other;
    EXPECT_EQ(evaluate(QStringLiteral("DES('abc')"), other).toText().toStdString(), encode("abc", "kv3tq7"));
}

TEST_F(ReportDes, TextEndsAtAZeroCharacterAsAtTheProgramsBoundary)
{
    // encode takes zero-terminated texts, so a zero character ends them.
    EXPECT_EQ(evaluate(QStringLiteral("DES('ab' + CHR(0) + 'cd')")).toText().toStdString(), encode("ab", "kv3tq7"));
    EXPECT_EQ(evaluate(QStringLiteral("DES(CHR(0))")).toText().toStdString(), encode("", "kv3tq7"));
}

} // namespace
} // namespace tallyon::report::test
