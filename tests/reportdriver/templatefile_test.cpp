// Template files on disk: a save that would not load leaves the old
// template in place, one backup is kept, a folder that cannot be written
// gives a clear message, and a damaged template is replaced by the shipped
// copy with the damaged one kept aside.
#include "readonlyfolder.h"
#include "reporterror.h"
#include "templatefile.h"
#include "templateio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallyon;
using namespace tallyon::report;

namespace {

QString shipped(const char *name)
{
    return QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + QString::fromUtf8(name);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// ASSERT_TRUE inside a void helper only returns from this helper when it fails, so the calling
// test keeps running after a failed open.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Runs f and returns the message of the ReportError it throws, or a marker text when nothing was
// thrown; exceptions of any other type propagate and fail the test.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ReportError &e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

// Fixture: each test gets a fresh temporary folder, a target path inside it, and the bytes of the
// shipped receipt template to use as known-good content.
class TemplateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("小票.frf"));
        receipt = readAll(shipped("小票.frf"));
    }
    // Lists everything in the folder, hidden entries and subfolders included, so a leftover
    // temporary file, backup or directory shows up in the equality checks; QDir's default name
    // order keeps the expected lists stable.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    QString path;
    QByteArray receipt;
};

TEST_F(TemplateFileTest, ReplaceWritesAndKeepsThePreviousVersionAsTheOneBackup)
{
    // First write to a path where no file exists yet, so there is nothing to back up.
    replaceTemplateFile(receipt, path);
    EXPECT_EQ(readAll(path), receipt);
    EXPECT_EQ(files(), QStringList{QStringLiteral("小票.frf")}) << "a new file has no backup";

    // Reading, renaming and writing again gives a second valid template whose bytes differ from
    // the first.
    ReportTemplate t = readTemplate(receipt);
    t.properties.name = QStringLiteral("第二版");
    const QByteArray second = writeTemplate(t);
    replaceTemplateFile(second, path);
    EXPECT_EQ(readAll(path), second);
    // The backup holds whatever was in place before the latest replace.
    EXPECT_EQ(readAll(templateBackupPath(path)), receipt);

    t.properties.name = QStringLiteral("第三版");
    const QByteArray third = writeTemplate(t);
    replaceTemplateFile(third, path);
    EXPECT_EQ(readAll(path), third);
    // After the third write the backup now holds the second version and the first is gone, so at
    // most one .bak sits beside the template.
    EXPECT_EQ(readAll(templateBackupPath(path)), second) << "one backup: the version before";
    EXPECT_EQ(files(), (QStringList{QStringLiteral("小票.frf"), QStringLiteral("小票.frf.bak")}));
}

TEST_F(TemplateFileTest, AResultThatWouldNotLoadLeavesTheOldTemplateInPlace)
{
    // The receipt page with 60 and 30 of side margins is expected to be refused because the
    // margins exceed the paper.
    ReportTemplate wide = readTemplate(receipt);
    wide.pages[0].marginLeft = 60;
    wide.pages[0].marginRight = 30;
    // A 200-high page header is put first among the bands and is expected to leave no room on the
    // page.
    ReportTemplate tall = readTemplate(receipt);
    Band header;
    header.type = BandType::PageHeader;
    header.height = 200;
    tall.pages[0].bands.insert(tall.pages[0].bands.begin(), header);
    // Changing only the format version attribute turns the good file into one claiming a newer
    // format.
    QByteArray future = receipt;
    future.replace("version=\"1\"", "version=\"7\"");
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    // Each case pairs bytes that must not be saved with a fragment that the error has to contain,
    // in addition to the common "not saved" fragment.
    const Case cases[] = {
        {"empty", QByteArray(), "空"},
        {"truncated", receipt.left(receipt.size() / 2), "不完整"},
        {"future version", future, "版本"},
        {"not a template", QByteArray("FRF\x02\x00garbage", 12), "不是本程序的报表模板"},
        {"margins over the paper", writeTemplate(wide), "页边距大于纸张"},
        {"page header fills the page", writeTemplate(tall), "占满了整页"},
    };
    // Puts a good template in place first, so every refused replace can be checked against it.
    replaceTemplateFile(receipt, path);
    for (const Case &c : cases) {
        const std::string error = errorOf([&] { replaceTemplateFile(c.bytes, path); });
        EXPECT_NE(error.find("没有保存"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A refused replace leaves the old bytes and creates neither a backup nor a temporary
        // file.
        EXPECT_EQ(readAll(path), receipt) << c.what;
        EXPECT_EQ(files(), QStringList{QStringLiteral("小票.frf")}) << c.what << ": no backup, no temporary file";
    }
}

TEST_F(TemplateFileTest, AFailingWriteGivesAClearMessageAndLosesNothing)
{
    replaceTemplateFile(receipt, path);
    ReportTemplate t = readTemplate(receipt);
    t.properties.name = QStringLiteral("改过");
    const QByteArray changed = writeTemplate(t);
    {
        // The ReadOnlyFolder exists only inside this block, so the checks after it run once it has
        // been destroyed.
        test::ReadOnlyFolder locked(dir.path());
        const std::string error = errorOf([&] { replaceTemplateFile(changed, path); });
        // The message has to name the missing write permission and also say that the original
        // template is unchanged.
        EXPECT_NE(error.find("没有写权限"), std::string::npos) << error;
        EXPECT_NE(error.find("原来的模板没有改动"), std::string::npos) << error;
    }
    EXPECT_EQ(readAll(path), receipt);
    EXPECT_EQ(files(), QStringList{QStringLiteral("小票.frf")});

    // A folder where the template should be, and a folder that is missing.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("目录.frf")));
    // A directory sitting at the target name and a parent folder that does not exist each give a
    // message about the folder.
    EXPECT_NE(errorOf([&] { replaceTemplateFile(changed, dir.filePath(QStringLiteral("目录.frf"))); }).find("文件夹"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { replaceTemplateFile(changed, dir.filePath(QStringLiteral("无/小票.frf"))); }).find("文件夹不存在"),
              std::string::npos);
    // Neither failure wrote a file; the only new entry is the directory the test made itself.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("小票.frf"), QStringLiteral("目录.frf")}));
}

TEST_F(TemplateFileTest, RestorePutsTheShippedCopyBackAndKeepsTheDamagedOneAside)
{
    // The first 300 bytes of the receipt, a cut copy that is expected not to load.
    const QByteArray damaged = receipt.left(300);
    struct Case {
        const char *what;
        std::function<void()> prepare;
        bool aside;
    };
    // aside says whether restore must return the path of a kept-aside entry; when no file exists
    // there is nothing to keep, and in the last case a directory occupies the template path.
    const Case cases[] = {
        {"damaged file", [&] { writeAll(path, damaged); }, true},
        {"empty file", [&] { writeAll(path, QByteArray()); }, true},
        {"missing file", [] {}, false},
        {"folder in its way", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, true},
    };
    // Each case runs in its own numbered subfolder, with path reassigned to it, so the two-entry
    // count is not disturbed by earlier cases.
    int n = 0;
    for (const Case &c : cases) {
        const QString folder = dir.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        path = QDir(folder).filePath(QStringLiteral("小票.frf"));
        c.prepare();
        // Records the earlier content only when a regular file is there; for a directory or a
        // missing file it stays empty.
        const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();
        const QString aside = restoreTemplateFile(shipped("小票.frf"), path);
        EXPECT_EQ(readAll(path), receipt) << c.what;
        EXPECT_EQ(!aside.isEmpty(), c.aside) << c.what;
        if (c.aside) {
            // The kept-aside name is the template path plus a damage suffix, so it stays next to
            // the template.
            EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".损坏-"))) << c.what << aside.toStdString();
            // In the directory case the aside entry is itself a directory, so contents are
            // compared only when it is a file.
            if (QFileInfo(aside).isFile()) {
                EXPECT_EQ(readAll(aside), before) << c.what;
            }
            // The folder holds exactly the restored template and the kept-aside entry.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
                << c.what << ": the template and the one kept aside";
        }
    }
}

TEST_F(TemplateFileTest, RestoreThatCannotWorkLeavesTheDamagedFileWhereItWas)
{
    const QByteArray damaged = receipt.left(300);
    writeAll(path, damaged);
    // Three restores that cannot work: the shipped copy is missing, it does not load, or the
    // folder cannot be written.
    EXPECT_NE(errorOf([&] { restoreTemplateFile(dir.filePath(QStringLiteral("没有.frf")), path); }).find("没有找到默认模板"),
              std::string::npos);
    const QString bad = dir.filePath(QStringLiteral("坏的默认.frf"));
    // A bare start of the root element, which cannot load as a template.
    writeAll(bad, "<tallyon-report");
    EXPECT_NE(errorOf([&] { restoreTemplateFile(bad, path); }).find("无法加载"), std::string::npos);
    // Removes the bad source so that the final listing shows only the damaged target.
    QFile::remove(bad);
    {
        test::ReadOnlyFolder locked(dir.path());
        EXPECT_NE(errorOf([&] { restoreTemplateFile(shipped("小票.frf"), path); }).find("没有写权限"), std::string::npos);
    }
    // None of the failed restores moved, replaced or removed the damaged file.
    EXPECT_EQ(readAll(path), damaged);
    EXPECT_EQ(files(), QStringList{QStringLiteral("小票.frf")});
}

} // namespace
