// The location rule: which folders a run uses, and how an installed run's
// data folder is made from the shipped copies (first start, later starts,
// a start killed while copying, a folder that cannot be used).
#include "datalocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace tallyon::location;

// Gives an empty string for a missing file, so a check on a file that was never made fails on its
// contents rather than throwing.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &p, const std::string &text)
{
    // Makes the parent folders first, so a test can name a deep path such as
    // etc1/tallyon/tallyon.ini in one call.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

unsigned modeOf(const fs::path &p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps only the permission bits, so results compare with 0700, 0600 and 0660. A failed stat
    // leaves the zeroed struct and gives 0.
    return st.st_mode & 07777;
}

// Each test gets a temporary root, and BaseDirs point into it, so locate and prepare touch no real
// home or system folder. etc1 is searched before etc2.
class Location : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "tallyon-location-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        m_root = tmpl;
        m_dirs.dataHome = (m_root / "home/.local/share").string();
        m_dirs.configHome = (m_root / "home/.config").string();
        m_dirs.configDirs = {(m_root / "etc1").string(), (m_root / "etc2").string()};
    }
    void TearDown() override { fs::remove_all(m_root); }

    /// An installed tree: prefix/bin/tallyon and prefix/share/tallyon with a
    /// shipped database (of a few KB, so a cut copy is clearly short) and two templates.
    fs::path install()
    {
        // The program sits in prefix/bin and the shipped tree in prefix/share/tallyon, the layout
        // that gives an Installed run.
        const fs::path prefix = m_root / "usr";
        writeFile(prefix / "bin/tallyon", "program");
        writeFile(shipped() / "def/allDATA.db", shippedDatabase());
        writeFile(shipped() / "shipped-template/小票.frf", "receipt v1");
        writeFile(shipped() / "shipped-template/default.frf", "default v1");
        return prefix / "bin/tallyon";
    }
    fs::path shipped() const { return m_root / "usr/share/tallyon"; }
    static std::string shippedDatabase()
    {
        // A header-like prefix plus 5000 letters, about 5 KB, so a copy cut at 1000 bytes can
        // never equal it.
        std::string s = "SQLite format 3";
        for (int i = 0; i < 5000; ++i)
            s += static_cast<char>('a' + i % 26);
        return s;
    }
    // The private data folder of an installed run when no system setting names a common one.
    fs::path userData() const { return fs::path(m_dirs.dataHome) / "tallyon"; }

    fs::path m_root;
    BaseDirs m_dirs;
};

TEST_F(Location, EachLayoutGivesItsFolders)
{
    struct Case {
        const char *name;
        std::vector<const char *> files; // relative to the root
        const char *program;
        Mode mode;
        const char *dataDir, *libraryDir, *iniFile;
    };
    // installedLibraryDir is relative, so joined to usr/ it matches the root-relative paths of the
    // cases.
    const std::string installedLib = std::string("usr/") + installedLibraryDir();
    // A run is Installed only when share/tallyon/def/allDATA.db exists under the prefix and no
    // def/allDATA.db lies beside the program. Every other layout, even an empty one, is a
    // ProgramFolder run.
    const std::vector<Case> cases = {
        {"build program folder", {"bin/def/allDATA.db"}, "bin/tallyon", Mode::ProgramFolder, "bin", "bin", "bin/tallyon.ini"},
        {"shop's own file only", {"bin/allDATA.db"}, "bin/tallyon", Mode::ProgramFolder, "bin", "bin", "bin/tallyon.ini"},
        {"installed", {"usr/share/tallyon/def/allDATA.db"}, "usr/bin/tallyon", Mode::Installed,
         "home/.local/share/tallyon", installedLib.c_str(), "home/.config/tallyon/tallyon.ini"},
        {"a database beside the program wins over the shipped tree",
         {"usr/share/tallyon/def/allDATA.db", "usr/bin/def/allDATA.db"}, "usr/bin/tallyon", Mode::ProgramFolder,
         "usr/bin", "usr/bin", "usr/bin/tallyon.ini"},
        {"share folder without its database", {"usr/share/tallyon/shipped-template/a.frf"}, "usr/bin/tallyon",
         Mode::ProgramFolder, "usr/bin", "usr/bin", "usr/bin/tallyon.ini"},
        {"nothing at all", {}, "bin/tallyon", Mode::ProgramFolder, "bin", "bin", "bin/tallyon.ini"},
    };
    for (const Case &c : cases) {
        // Every case starts from an empty bin and usr, so files from an earlier case cannot choose
        // the layout.
        fs::remove_all(m_root / "bin");
        fs::remove_all(m_root / "usr");
        for (const char *f : c.files)
            writeFile(m_root / f, "x");
        const tallyon::location::Location where = locate((m_root / c.program).string(), m_dirs);
        EXPECT_EQ(where.mode, c.mode) << c.name;
        EXPECT_EQ(where.dataDir, (m_root / c.dataDir).string()) << c.name;
        EXPECT_EQ(where.libraryDir, (m_root / c.libraryDir).string()) << c.name;
        EXPECT_EQ(where.iniFile, (m_root / c.iniFile).string()) << c.name;
        // No system setting file exists in these cases, so no run uses a common folder.
        EXPECT_FALSE(where.commonFolder()) << c.name;
        // databasePath is dataDir/allDATA.db in every layout: the build case expects
        // bin/allDATA.db although only bin/def/allDATA.db exists.
        EXPECT_EQ(where.databasePath(), (m_root / c.dataDir / "allDATA.db").string()) << c.name;
    }
}

TEST_F(Location, TheFirstSystemSettingThatNamesAFolderGivesTheCommonFolder)
{
    const fs::path program = install();
    struct Case {
        const char *name;
        const char *etc1, *etc2; // nullptr: no file
        const char *expected;    // nullptr: the user's own folder
        const char *settingIn;
    };
    // The cases show the parsing rules. The key counts only in section [数据], quotes and spaces
    // around the value are dropped, and a byte order mark and comment lines are passed over. A
    // trailing slash stays, and an empty value names neither a folder nor a setting file.
    const std::vector<Case> cases = {
        {"no setting files", nullptr, nullptr, nullptr, nullptr},
        {"second folder names it", nullptr, "[数据]\n文件夹=/var/lib/tallyon\n", "/var/lib/tallyon", "etc2"},
        {"first folder wins", "[数据]\n文件夹 = \"/srv/shop\"\n", "[数据]\n文件夹=/var/lib/tallyon\n", "/srv/shop", "etc1"},
        {"a file without the key is passed over", "; shared PC\n[系统]\n文件夹=/wrong\n",
         "\xEF\xBB\xBF[数据]\n# the shop's folder\n文件夹=/var/lib/tallyon/\n", "/var/lib/tallyon/", "etc2"},
        {"an empty value names nothing", "[数据]\n文件夹=\n", nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Both setting folders are cleared for each case, so only this case's files are read.
        fs::remove_all(m_root / "etc1");
        fs::remove_all(m_root / "etc2");
        if (c.etc1)
            writeFile(m_root / "etc1/tallyon/tallyon.ini", c.etc1);
        if (c.etc2)
            writeFile(m_root / "etc2/tallyon/tallyon.ini", c.etc2);
        const tallyon::location::Location where = locate(program.string(), m_dirs);
        EXPECT_EQ(where.mode, Mode::Installed) << c.name;
        // The expected folder is compared after lexically_normal, which keeps the trailing slash
        // of /var/lib/tallyon/.
        EXPECT_EQ(where.dataDir, c.expected ? fs::path(c.expected).lexically_normal().string() : userData().string())
            << c.name;
        // settingFile names the file that gave the folder, and is empty when none did.
        EXPECT_EQ(where.settingFile, c.settingIn ? (m_root / c.settingIn / "tallyon/tallyon.ini").string() : "")
            << c.name;
        EXPECT_TRUE(where.settingError.empty()) << c.name;
        // The ini file stays the user's own either way.
        EXPECT_EQ(where.iniFile, (m_root / "home/.config/tallyon/tallyon.ini").string()) << c.name;
    }
}

TEST_F(Location, ARelativeCommonFolderIsRefusedWithTheSettingFilesName)
{
    const fs::path program = install();
    writeFile(m_root / "etc1/tallyon/tallyon.ini", "[数据]\n文件夹=shop\n");
    const tallyon::location::Location where = locate(program.string(), m_dirs);
    // The relative value is refused by prepare, whose message names the setting file it came from.
    const std::string problem = prepare(where);
    EXPECT_NE(problem.find((m_root / "etc1/tallyon/tallyon.ini").string()), std::string::npos) << problem;
    EXPECT_NE(problem.find("不是绝对路径"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(m_root / "home")) << "nothing is made before the setting is right";
}

TEST_F(Location, TheFirstStartMakesThePrivateDataFolderFromTheShippedCopies)
{
    const tallyon::location::Location where = locate(install().string(), m_dirs);
    ASSERT_EQ(prepare(where), "");
    EXPECT_EQ(readFile(userData() / "allDATA.db"), shippedDatabase());
    EXPECT_EQ(readFile(userData() / "template/小票.frf"), "receipt v1");
    EXPECT_EQ(readFile(userData() / "template/default.frf"), "default v1");
    // Shipped templates are copied into template/, while shipped-template is a link back to the
    // shipped folder, not a copy.
    EXPECT_EQ(fs::read_symlink(userData() / "shipped-template"), shipped() / "shipped-template");
    EXPECT_TRUE(fs::is_directory(m_root / "home/.config/tallyon"));
    // The private folder is 0700 and the database 0600, so only the user can read the shop's data.
    EXPECT_EQ(modeOf(userData()), 0700u);
    EXPECT_EQ(modeOf(userData() / "allDATA.db"), 0600u);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(userData()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // A listing of exactly these three names shows that no .part copy was left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"allDATA.db", "shipped-template", "template"})) << "no temporary file left";
}

TEST_F(Location, ACommonFolderGetsFilesTheGroupCanWrite)
{
    const fs::path program = install();
    writeFile(m_root / "etc1/tallyon/tallyon.ini", "[数据]\n文件夹=" + (m_root / "var/lib/tallyon").string() + "\n");
    fs::create_directories(m_root / "var/lib/tallyon");
    const tallyon::location::Location where = locate(program.string(), m_dirs);
    ASSERT_EQ(prepare(where), "");
    EXPECT_EQ(readFile(m_root / "var/lib/tallyon/allDATA.db"), shippedDatabase());
    // A common folder gets 0660, so the group can write the database, and the user's private
    // folder is not made.
    EXPECT_EQ(modeOf(m_root / "var/lib/tallyon/allDATA.db"), 0660u);
    EXPECT_FALSE(fs::exists(userData()));
}

TEST_F(Location, ANewerPackageReachesTemplatesNobodyChangedAndNothingElse)
{
    const tallyon::location::Location where = locate(install().string(), m_dirs);
    ASSERT_EQ(prepare(where), "");
    // A template added between starts is placed by the next start, so it is on record as placed.
    writeFile(shipped() / "shipped-template/会员汇总表.frf", "members v1");
    ASSERT_EQ(prepare(where), "");
    writeFile(userData() / "allDATA.db", "the shop's data");
    writeFile(userData() / "template/小票.frf", "receipt as the shop changed it");
    // The shop deletes this placed copy, and the newer package brings it back.
    fs::remove(userData() / "template/会员汇总表.frf");
    // A template from before the record of placed copies: kept as it is.
    writeFile(userData() / "template/旧模板.frf", "old, placed long ago");
    // 旧模板 was written by hand and never placed by prepare, so the shipped v2 does not replace it.
    writeFile(shipped() / "shipped-template/旧模板.frf", "old v2");
    // The newer package.
    writeFile(shipped() / "shipped-template/小票.frf", "receipt v2");
    writeFile(shipped() / "shipped-template/default.frf", "default v2");
    writeFile(shipped() / "shipped-template/会员汇总表.frf", "members v2");
    writeFile(shipped() / "shipped-template/新模板.frf", "new one");

    ASSERT_EQ(prepare(where), "");
    // The database is copied on the first start only, and later starts never overwrite it.
    EXPECT_EQ(readFile(userData() / "allDATA.db"), "the shop's data");
    EXPECT_EQ(readFile(userData() / "template/小票.frf"), "receipt as the shop changed it");
    // default.frf was left as placed, so v2 replaces it. 小票.frf was changed by the shop, so v2
    // skips it.
    EXPECT_EQ(readFile(userData() / "template/default.frf"), "default v2");
    EXPECT_EQ(readFile(userData() / "template/会员汇总表.frf"), "members v2");
    EXPECT_EQ(readFile(userData() / "template/旧模板.frf"), "old, placed long ago");
    EXPECT_EQ(readFile(userData() / "template/新模板.frf"), "new one");

    // Once the shop edits the updated one, the next package leaves it alone.
    writeFile(userData() / "template/default.frf", "default as the shop changed it");
    writeFile(shipped() / "shipped-template/default.frf", "default v3");
    ASSERT_EQ(prepare(where), "");
    EXPECT_EQ(readFile(userData() / "template/default.frf"), "default as the shop changed it");
}

TEST_F(Location, AStartKilledWhileCopyingIsCompletedByTheNextStart)
{
    const tallyon::location::Location where = locate(install().string(), m_dirs);
    // What a start killed half-way leaves: cut copies under temporary names
    // of a process that is gone (pid 999999999 never runs); the real names
    // are absent because a copy gets its name only when complete.
    const std::string cut = shippedDatabase().substr(0, 1000);
    // A temporary name is the target name, a process id and .part.
    writeFile(userData() / "allDATA.db.999999999.part", cut);
    writeFile(userData() / "template/default.frf.999999999.part", "def");
    // A copy under way in a live process (our parent) is left alone.
    const std::string live = "allDATA.db." + std::to_string(::getppid()) + ".part";
    writeFile(userData() / live, cut);

    ASSERT_EQ(prepare(where), "");
    // The dead process's cut copies are thrown away and the full copies made again.
    EXPECT_EQ(readFile(userData() / "allDATA.db"), shippedDatabase());
    EXPECT_EQ(readFile(userData() / "template/default.frf"), "default v1");
    EXPECT_FALSE(fs::exists(userData() / "allDATA.db.999999999.part"));
    EXPECT_FALSE(fs::exists(userData() / "template/default.frf.999999999.part"));
    EXPECT_TRUE(fs::exists(userData() / live));
}

TEST_F(Location, AFolderThatCannotBeMadeIsReportedAndNothingChanges)
{
    const fs::path program = install();
    // A file where the data folder's parent should be: refused for root too.
    writeFile(m_root / "blocked", "a file");
    m_dirs.dataHome = (m_root / "blocked/share").string();
    const tallyon::location::Location where = locate(program.string(), m_dirs);
    const std::string problem = prepare(where);
    // The message names the data folder and says a file of the same name is in the way.
    EXPECT_NE(problem.find("无法使用数据文件夹 " + (m_root / "blocked/share/tallyon").string()), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("同名的文件"), std::string::npos) << problem;
    // The blocking file keeps its contents.
    EXPECT_EQ(readFile(m_root / "blocked"), "a file");
}

TEST_F(Location, AReadOnlyHomeIsReportedAndItsDatabaseKept)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere; the package test runs this as a plain user";
    const tallyon::location::Location where = locate(install().string(), m_dirs);
    ASSERT_EQ(prepare(where), "");
    writeFile(userData() / "allDATA.db", "the shop's data");
    // Removing template/ gives prepare something it must write.
    fs::remove_all(userData() / "template");
    // With read and execute only, the folder can be listed but nothing can be made in it.
    fs::permissions(userData(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string problem = prepare(where);
    // Write permission is restored before the checks so that TearDown can remove the folder.
    fs::permissions(userData(), fs::perms::owner_all);
    EXPECT_NE(problem.find("没有写入权限"), std::string::npos) << problem;
    // The failed prepare leaves the shop's database as it was.
    EXPECT_EQ(readFile(userData() / "allDATA.db"), "the shop's data");
}

TEST_F(Location, AProgramFolderNeedsNoPreparation)
{
    writeFile(m_root / "bin/def/allDATA.db", "x");
    const tallyon::location::Location where = locate((m_root / "bin/tallyon").string(), m_dirs);
    // A program-folder run is used as it is: prepare reports nothing and makes no home folders.
    EXPECT_EQ(prepare(where), "");
    EXPECT_FALSE(fs::exists(m_root / "home"));
}

// Each case sets HOME to /h and sets or unsets the three XDG variables before reading them.
TEST(BaseDirs, FollowTheXdgVariablesAndTheirDefaults)
{
    struct Case {
        const char *dataHome, *configHome, *configDirs; // nullptr: unset
        const char *wantData, *wantConfig;
        std::vector<std::string> wantDirs;
    };
    // Unset, empty or relative values fall back to the defaults under HOME. XDG_CONFIG_DIRS is
    // split on ':' with relative and empty entries dropped, and /etc/xdg is used when none remain:
    // rel:/y:: gives /y, and only/relative gives /etc/xdg.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, "/h/.local/share", "/h/.config", {"/etc/xdg"}},
        {"/d", "/c", "/x:/y", "/d", "/c", {"/x", "/y"}},
        {"rel/data", "", "rel:/y::", "/h/.local/share", "/h/.config", {"/y"}},
        {nullptr, nullptr, "only/relative", "/h/.local/share", "/h/.config", {"/etc/xdg"}},
    };
    for (const Case &c : cases) {
        ::setenv("HOME", "/h", 1);
        auto set = [](const char *name, const char *value) {
            // nullptr unsets the variable, so the default path is tested.
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        set("XDG_DATA_HOME", c.dataHome);
        set("XDG_CONFIG_HOME", c.configHome);
        set("XDG_CONFIG_DIRS", c.configDirs);
        const BaseDirs dirs = baseDirsFromEnvironment();
        EXPECT_EQ(dirs.dataHome, c.wantData);
        EXPECT_EQ(dirs.configHome, c.wantConfig);
        EXPECT_EQ(dirs.configDirs, c.wantDirs);
    }
}

} // namespace
