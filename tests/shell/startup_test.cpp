// Start-up rules: the ini file on first and later starts, the update
// plugin's answers, and the shop settings with the exact "是" rule.
#include "dataerror.h"
#include "startup.h"
#include "testdb.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// These tests run the start-up functions against real files and a test database. iniFileNameFor
// swaps the program's extension for .ini, and prepareIniFile writes a default file on first start
// but only reads an existing one. formatVersion and parseVersion convert versions to and from
// text, CheckForUpdate is driven through test plugin libraries, and LoadShopSettings fills a
// ShopSettingsRecord from dbSysvalue rows. readAll gives "(missing)" for a file it cannot open, so
// an absent file shows up as a text mismatch.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    // A failed ASSERT here returns only from this helper, not from the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

TEST(StartupIni, FileNameIsTheProgramsPathWithIni)
{
    EXPECT_EQ(iniFileNameFor(QStringLiteral("/opt/shop/tallyon")), QStringLiteral("/opt/shop/tallyon.ini"));
    // Only the last suffix is replaced: shop.d keeps its dot, Tallyon.exe becomes Tallyon.ini, and
    // a name without a suffix gets .ini appended.
    EXPECT_EQ(iniFileNameFor(QStringLiteral("/opt/shop.d/Tallyon.exe")), QStringLiteral("/opt/shop.d/Tallyon.ini"));
}

TEST(StartupIni, FirstStartCreatesTheFileAndTheVersionIsWrittenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tallyon.ini"));
    // On first start the version is 0 and the defaults 1024 and 690 are written;
    // writeCurrentVersion changes only the version line.
    EXPECT_EQ(prepareIniFile(path), 0.0);
    EXPECT_EQ(readAll(path).toStdString(), "[系统]\n当前版本=0\n宽度=1024\n高度=690\n");
    ASSERT_TRUE(writeCurrentVersion(path, 2.5));
    EXPECT_EQ(readAll(path).toStdString(), "[系统]\n当前版本=2.5\n宽度=1024\n高度=690\n");
    EXPECT_EQ(prepareIniFile(path), 2.5);
}

TEST(StartupIni, LaterStartsReadTheVersionAndNeverRewriteTheSize)
{
    struct Case {
        const char *text;
        double version;
    };
    // A version that is not a number, is missing, sits in another section or comes from an empty
    // file reads as 0, and each file's text must stay byte for byte as written.
    const Case cases[] = {
        {"[系统]\n当前版本=3.25\n宽度=800\n", 3.25},
        {"[系统]\n当前版本=abc\n", 0},
        {"[系统]\n宽度=800\n", 0},
        {"[其他]\n当前版本=7\n", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tallyon.ini"));
        writeText(path, QString::fromUtf8(c.text));
        EXPECT_EQ(prepareIniFile(path), c.version) << c.text;
        EXPECT_EQ(readAll(path), QString::fromUtf8(c.text)) << "an existing file is only read";
    }
}

TEST(StartupIni, VersionTextIsTheShortestDecimal)
{
    EXPECT_EQ(formatVersion(0), QStringLiteral("0"));
    EXPECT_EQ(formatVersion(1.1), QStringLiteral("1.1"));
    // Large versions are written without an exponent; parsing trims spaces and refuses a comma as
    // the decimal mark, giving 0.
    EXPECT_EQ(formatVersion(20240101), QStringLiteral("20240101"));
    EXPECT_EQ(parseVersion(QStringLiteral(" 1.1 ")), 1.1);
    EXPECT_EQ(parseVersion(QStringLiteral("1,1")), 0);
}

TEST(UpdateCheck, PluginAnswersAndMissingPieces)
{
    struct Case {
        const char *library;
        bool started;
        double version;
    };
    // Each case starts from version 1.0: the yes plugin sets 2.5 and starts, the no plugin sets
    // 1.25 without starting, and a missing entry point or library leaves 1.0.
    const Case cases[] = {
        {TEST_UPDATE_YES, true, 2.5},
        {TEST_UPDATE_NO, false, 1.25},
        {TEST_UPDATE_NOENTRY, false, 1.0},
        {"/nonexistent/libupdate.so", false, 1.0},
    };
    for (const Case &c : cases) {
        double version = 1.0;
        EXPECT_EQ(CheckForUpdate(QString::fromUtf8(c.library), updateDescriptorUrl(), version), c.started) << c.library;
        EXPECT_EQ(version, c.version) << c.library;
    }
}

class ShopSettingsLoad : public ::testing::Test {
protected:
    void set(const char *key, const char *value)
    {
        // A nullptr value writes SQL NULL instead of a quoted text.
        m_service->execute(std::string("UPDATE dbSysvalue SET ini_value = ") + (value ? "'" + std::string(value) + "'" : "NULL")
                           + " WHERE ini_desc = '" + key + "'");
    }
    test::TestDb m_db;
    std::unique_ptr<DataService> m_service = m_db.open();
};

TEST_F(ShopSettingsLoad, SwitchesAreOnOnlyForExactlyYes)
{
    struct Case {
        const char *value;
        bool on;
    };
    // Only the exact text 是 switches on, and the record starts with the opposite value, so each
    // case proves the load wrote the field.
    const Case cases[] = {{"是", true}, {"否", false}, {"是 ", false}, {"yes", false}, {"", false}, {nullptr, false}};
    for (const Case &c : cases) {
        set("扫码登录", c.value);
        set("微信验证", c.value);
        ShopSettingsRecord s;
        s.ScanLogin = !c.on;
        s.WeChatVerify = !c.on;
        LoadShopSettings(*m_service, s);
        EXPECT_EQ(s.ScanLogin, c.on) << (c.value ? c.value : "NULL");
        EXPECT_EQ(s.WeChatVerify, c.on) << (c.value ? c.value : "NULL");
    }
}

// A NULL text becomes an empty string, while a deleted key leaves its field as it was, as
// CompanyPhone and ScanLogin show.
TEST_F(ShopSettingsLoad, TextsAreReadAndMissingKeysKeepTheirField)
{
    set("企业名称", "小店");
    set("公司地址", nullptr);
    m_service->execute("DELETE FROM dbSysvalue WHERE ini_desc IN ('公司电话', '扫码登录')");
    ShopSettingsRecord s;
    s.CompanyAddress = "old";
    s.CompanyPhone = "kept";
    s.ScanLogin = true;
    LoadShopSettings(*m_service, s);
    EXPECT_EQ(s.CompanyName, "小店");
    EXPECT_EQ(s.CompanyAddress, "");
    EXPECT_EQ(s.CompanyPhone, "kept");
    EXPECT_TRUE(s.ScanLogin);
    EXPECT_FALSE(s.WeChatVerify);
}

TEST(ShopSettingsLoadError, AnUnopenedDatabaseRaisesTheOpeningMessage)
{
    QTemporaryDir empty;
    // A database path inside an empty temporary folder does not open, and the test requires the
    // thrown DataError's text to match openError().
    DataService service(empty.filePath(QStringLiteral("allDATA.db")).toStdString());
    ASSERT_FALSE(service.isOpen());
    ShopSettingsRecord s;
    try {
        LoadShopSettings(service, s);
        FAIL() << "no error";
    } catch (const DataError &e) {
        EXPECT_EQ(std::string(e.what()), service.openError());
    }
}

} // namespace
} // namespace tallyon
