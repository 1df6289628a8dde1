// The program's side of the location rule: QStandardPaths and the tools'
// own reading of the XDG variables agree, and the About box names the files
// of the run it is given.
#include "datalocation.h"
#include "programlocation.h"
#include "tfmabout.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tallyon {
namespace {

// These tests check three things. standardBaseDirs and location::baseDirsFromEnvironment must give
// the same dataHome, configHome and configDirs for several settings of HOME and the XDG variables,
// including unset ones and non-ASCII paths. aboutFacts must turn a location and an optional server
// string into the texts the About box shows, with any password value masked as ***. TfmAbout must
// show those texts in read-only named fields and be accepted through btnOK.
TEST(ProgramLocation, QStandardPathsAndTheToolsAgreeOnTheFolders)
{
    struct Case {
        const char *home, *dataHome, *configHome, *configDirs; // nullptr: unset
    };
    const std::vector<Case> cases = {
        {"/home/shop", nullptr, nullptr, nullptr},
        {"/home/shop", "/srv/data", "/srv/config", "/etc/shop:/etc/xdg"},
        {"/home/王", "/data/用户", nullptr, "/opt/etc"},
    };
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    for (const Case &c : cases) {
        // A nullptr in a case removes the variable, so the first case leaves only HOME set and
        // tests both readers' fallbacks.
        auto set = [](const char *name, const char *value) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        set("HOME", c.home);
        set("XDG_DATA_HOME", c.dataHome);
        set("XDG_CONFIG_HOME", c.configHome);
        set("XDG_CONFIG_DIRS", c.configDirs);
        const location::BaseDirs qt = standardBaseDirs();
        const location::BaseDirs tools = location::baseDirsFromEnvironment();
        // Streaming c.home tells which case failed.
        EXPECT_EQ(qt.dataHome, tools.dataHome) << c.home;
        EXPECT_EQ(qt.configHome, tools.configHome) << c.home;
        EXPECT_EQ(qt.configDirs, tools.configDirs) << c.home;
    }
    qputenv("XDG_CONFIG_HOME", saved);
}

// Builds an Installed location with a fixed ini path; the setting file is empty unless given, and
// the third About case passes one so the kind text can name it.
location::Location installedAt(const std::string &data, const std::string &setting = {})
{
    location::Location where;
    where.mode = location::Mode::Installed;
    where.dataDir = data;
    where.iniFile = "/home/shop/.config/tallyon/tallyon.ini";
    where.settingFile = setting;
    return where;
}

TEST(AboutFacts, NameTheRunsFilesAndKeepServerPasswordsOut)
{
    location::Location folder;
    folder.dataDir = "/work/build/bin";
    folder.iniFile = "/work/build/bin/tallyon.ini";
    struct Case {
        location::Location where;
        QString server;
        QString kind, database, dataDir, templateDir;
    };
    // When the server string is empty, the database is dataDir plus /allDATA.db. With a server
    // string it becomes the server text after a PostgreSQL label, with the password value replaced
    // by ***, including a quoted value with spaces and spaces around the equals sign. The template
    // folder is always dataDir plus /template.
    const std::vector<Case> cases = {
        {folder, {}, QStringLiteral("程序文件夹"), QStringLiteral("/work/build/bin/allDATA.db"),
         QStringLiteral("/work/build/bin"), QStringLiteral("/work/build/bin/template")},
        {installedAt("/home/shop/.local/share/tallyon"), {}, QStringLiteral("用户数据文件夹"),
         QStringLiteral("/home/shop/.local/share/tallyon/allDATA.db"), QStringLiteral("/home/shop/.local/share/tallyon"),
         QStringLiteral("/home/shop/.local/share/tallyon/template")},
        {installedAt("/var/lib/tallyon", "/etc/xdg/tallyon/tallyon.ini"), {},
         QStringLiteral("公共数据文件夹(由 /etc/xdg/tallyon/tallyon.ini 指定)"), QStringLiteral("/var/lib/tallyon/allDATA.db"),
         QStringLiteral("/var/lib/tallyon"), QStringLiteral("/var/lib/tallyon/template")},
        {installedAt("/home/shop/.local/share/tallyon"), QStringLiteral("host=db.shop user=till password = 's3 cret' dbname=shop"),
         QStringLiteral("用户数据文件夹"), QStringLiteral("PostgreSQL 服务器 host=db.shop user=till password=*** dbname=shop"),
         QStringLiteral("/home/shop/.local/share/tallyon"), QStringLiteral("/home/shop/.local/share/tallyon/template")},
        {installedAt("/home/shop/.local/share/tallyon"), QStringLiteral("host=db password=plain"),
         QStringLiteral("用户数据文件夹"), QStringLiteral("PostgreSQL 服务器 host=db password=***"),
         QStringLiteral("/home/shop/.local/share/tallyon"), QStringLiteral("/home/shop/.local/share/tallyon/template")},
    };
    for (const Case &c : cases) {
        const AboutFacts facts = aboutFacts(c.where, c.server);
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.database, c.database);
        EXPECT_EQ(facts.dataDir, c.dataDir);
        EXPECT_EQ(facts.templateDir, c.templateDir);
        // The ini file is passed through unchanged from the location.
        EXPECT_EQ(facts.iniFile, QString::fromStdString(c.where.iniFile));
    }
}

TEST(TfmAbout, ShowsTheFactsAndClosesWithOk)
{
    const AboutFacts facts = aboutFacts(installedAt("/home/shop/.local/share/tallyon"));
    TfmAbout box(facts);
    box.show();
    // Each object name is paired with the fact its read-only field must show.
    const std::vector<std::pair<const char *, QString>> fields = {
        {"edtKind", facts.kind},         {"edtDataDir", facts.dataDir},         {"edtDatabase", facts.database},
        {"edtIniFile", facts.iniFile},   {"edtTemplateDir", facts.templateDir},
    };
    for (const auto &[name, text] : fields) {
        auto *edit = box.findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_EQ(edit->text(), text) << name;
        EXPECT_TRUE(edit->isReadOnly()) << name;
    }
    auto *ok = box.findChild<QPushButton *>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    // The click must hide the box and set the result to Accepted, without exec().
    ok->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

} // namespace
} // namespace tallyon
