// The ini file: Chinese names kept as written, untouched content kept,
// lookups as the usual ini readers do them, and lines that cannot break.
#include "inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

namespace tallyon {
namespace {

// Section name shared by the save, load and lookup calls below, so they all use exactly the same
// section text.
const QString kSystem = QStringLiteral("系统");

// Saving writes the section header and then the keys in the order they were set, with LF line ends
// and no quoting or escaping of the Chinese text; loading the saved file must give the value back
// unchanged.
TEST(IniFile, WritesChineseNamesAsPlainUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tallyon.ini"));
    IniFile ini;
    ini.setValue(kSystem, QStringLiteral("当前版本"), QStringLiteral("0"));
    ini.setValue(kSystem, QStringLiteral("宽度"), QStringLiteral("1024"));
    ASSERT_TRUE(ini.save(path));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, so an added BOM, a space around '=', CRLF line
    // ends or a trailing blank line would all fail here.
    EXPECT_EQ(f.readAll().toStdString(), "[系统]\n当前版本=0\n宽度=1024\n");

    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.value(kSystem, QStringLiteral("宽度")), QStringLiteral("1024"));
}

TEST(IniFile, IsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tallyon.ini"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is made readable by others first, so the check below shows that save removes
    // that bit rather than only choosing a mode for a new file.
    old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    old.close();
    IniFile ini;
    ini.setValue(QStringLiteral("Relay"), QStringLiteral("Token"), QStringLiteral("secret"));
    ASSERT_TRUE(ini.save(path));
    // QFile::permissions reports the current user's bits alongside the owner bits, so those are
    // masked out; what is left must be exactly owner read and owner write.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Each case loads the file, sets the version and saves, then compares the file's inode and mode
// with the previous state: unchanged text must leave the file alone, changed text replaces it, and
// mode 0640 survives both.
TEST(IniFile, IsWrittenOnlyWhenItsTextChangesAndKeepsItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tallyon.ini"));
    const QByteArray text = "[系统]\n当前版本=1.5\n宽度=1024\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The mode is set with chmod so that the expected 0640 is known exactly; the check at the end
    // of each case needs that value after both the untouched save and the rewritten save.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    // what labels the failure output; rewritten says whether the save must produce a new inode.
    struct Case {
        const char *what;
        const char *version; ///< the value written back
        bool rewritten;
    };
    const Case cases[] = {
        {"the same version again, as every start does", "1.5", false},
        {"a new version", "2", true},
    };
    for (const Case &c : cases) {
        IniFile ini;
        // Each case starts from a fresh IniFile read from disk, so the second case sees the file
        // as the first case left it.
        ASSERT_TRUE(ini.load(path));
        ini.setValue(kSystem, QStringLiteral("当前版本"), QString::fromUtf8(c.version));
        ASSERT_TRUE(ini.save(path)) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        // An untouched file keeps its inode; a written one is replaced whole.
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten) << c.what;
        EXPECT_EQ(after.st_mode & 0777, 0640u) << c.what;
        IniFile back;
        ASSERT_TRUE(back.load(path));
        EXPECT_EQ(back.value(kSystem, QStringLiteral("当前版本")), QString::fromUtf8(c.version)) << c.what;
        // The next case compares against the file as this case left it. For example, case one
        // leaves the inode unchanged, and case two must then change it.
        before = after;
    }
}

// The input has CRLF ends, a comment, spaces around '=', a blank line and a line that is not an
// entry. Untouched lines come out verbatim apart from LF ends, and only the edited entry is
// rewritten as key=value.
TEST(IniFile, ChangesOnlyWhatIsSetAndKeepsTheRest)
{
    const QString text = QStringLiteral("; shop PC\r\n"
                                        "[系统]\r\n"
                                        "当前版本 = 1.5\r\n"
                                        "\r\n"
                                        "[relay]\r\n"
                                        "host=127.0.0.1\r\n"
                                        "not an entry\r\n");
    // fromText parses the text in memory, so this test never touches the disk.
    IniFile ini = IniFile::fromText(text);
    ini.setValue(kSystem, QStringLiteral("当前版本"), QStringLiteral("2"));
    ini.setValue(kSystem, QStringLiteral("宽度"), QStringLiteral("1024"));
    ini.setValue(QStringLiteral("relay"), QStringLiteral("port"), QStringLiteral("2211"));
    ini.setValue(QStringLiteral("新节"), QStringLiteral("键"), QStringLiteral("值"));
    // 宽度 is added after the section's last entry and before its blank line. port goes after the
    // non-entry line that ends [relay]. The new section is added at the end, after a blank line.
    EXPECT_EQ(ini.toText().toStdString(), "; shop PC\n"
                                          "[系统]\n"
                                          "当前版本=2\n"
                                          "宽度=1024\n"
                                          "\n"
                                          "[relay]\n"
                                          "host=127.0.0.1\n"
                                          "not an entry\n"
                                          "port=2211\n"
                                          "\n"
                                          "[新节]\n"
                                          "键=值\n");
}

// The leading BOM is skipped. Section and key names match case-insensitively, and values lose
// surrounding spaces and quotes. A line starting with # is a comment. A second [relay] section
// adds nothing to lookups.
TEST(IniFile, LooksUpAsIniReadersDo)
{
    const IniFile ini = IniFile::fromText(QStringLiteral("\xFEFF[Relay]\n"
                                                         "Host = \"example.org\" \n"
                                                         "host=second\n"
                                                         "empty=\n"
                                                         "# comment=1\n"
                                                         "[relay]\n"
                                                         "port=1\n"));
    // Host and host are the same key here, and the first one in the file wins. Its value
    // `"example.org" ` loses the trailing space and the quotes.
    EXPECT_EQ(ini.value(QStringLiteral("RELAY"), QStringLiteral("host")), QStringLiteral("example.org"));
    // An entry with nothing after '=' yields an empty string, not nullopt, so "present but empty"
    // differs from "absent".
    EXPECT_EQ(ini.value(QStringLiteral("relay"), QStringLiteral("empty")), QString());
    EXPECT_EQ(ini.value(QStringLiteral("relay"), QStringLiteral("# comment")), std::nullopt);
    // The first section of a name wins, as with the usual readers.
    EXPECT_EQ(ini.value(QStringLiteral("relay"), QStringLiteral("port")), std::nullopt);
    EXPECT_EQ(ini.value(QStringLiteral("none"), QStringLiteral("host")), std::nullopt);
    // Only one section is listed, spelled as first written, although [relay] appears again. keys()
    // below keeps duplicate keys in file order and leaves out the comment line.
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Relay")}));
    EXPECT_EQ(ini.keys(QStringLiteral("relay")),
              (QStringList{QStringLiteral("Host"), QStringLiteral("host"), QStringLiteral("empty")}));
}

// Each case would break the line structure: a '=' in the key, an empty key, CR or LF in any part,
// a ']' in the section name, or a key starting with '[' or ';', which would read as a header or a
// comment.
TEST(IniFile, RefusesNamesAndValuesThatWouldBreakLines)
{
    struct Case {
        const char *section;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"系统", "a=b", "1"}, {"系统", "", "1"},        {"系统", "k\nx", "1"}, {"系统", "k", "1\n[x]"},
        {"a]b", "k", "1"},    {"a\rb", "k", "1"},       {"系统", "[k", "1"},   {"系统", ";k", "1"},
    };
    for (const Case &c : cases) {
        IniFile ini;
        EXPECT_THROW(ini.setValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value)),
                     std::invalid_argument)
            << c.section << " / " << c.key;
        // An empty document after the throw shows that setValue added nothing, not even the
        // section header, before refusing.
        EXPECT_EQ(ini.toText(), QString());
    }
}

TEST(IniFile, RemovesAKeyAndSavesOverAnOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    IniFile ini = IniFile::fromText(QStringLiteral("[s]\na=1\nb=2\na=3\n"));
    // remove matches the key case-insensitively and drops every entry of that name, here both a=1
    // and a=3, returning true. The second call finds none and returns false.
    EXPECT_TRUE(ini.remove(QStringLiteral("s"), QStringLiteral("A")));
    EXPECT_FALSE(ini.remove(QStringLiteral("s"), QStringLiteral("a")));
    ASSERT_TRUE(ini.save(path));
    // A second save over the file this save has just written must also succeed.
    ASSERT_TRUE(ini.save(path));
    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.toText(), QStringLiteral("[s]\nb=2\n"));
    // A missing file makes load return false. A save into a folder that does not exist returns
    // false rather than creating the folder.
    EXPECT_FALSE(back.load(dir.filePath(QStringLiteral("missing.ini"))));
    EXPECT_FALSE(ini.save(dir.filePath(QStringLiteral("no/such/folder.ini"))));
}

} // namespace
} // namespace tallyon
