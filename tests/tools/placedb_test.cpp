// The build places the default database in the program folder, and never
// over one the program has written to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;

class PlaceDefaultDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the trailing X's of this writable buffer in place, so m_dir takes the
        // name of the folder it actually created; a null return fails the setup.
        std::string tmpl = (fs::temp_directory_path() / "tallyon-place-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Stands in for the build's output. Each call overwrites pristine.db, so a later place() sees
    // the newer content.
    void build(const std::string &content) { std::ofstream(m_dir / "pristine.db") << content; }
    void place()
    {
        // placed.db stays in this test's folder between calls, so each later place() runs against
        // whatever the earlier runs left there. The script's output is discarded, and a nonzero
        // exit fails the test.
        const std::string cmd = std::string(TALLYON_CMAKE) + " -DPRISTINE=" + (m_dir / "pristine.db").string()
            + " -DTARGET=" + target().string() + " -DPLACED=" + (m_dir / "placed.db").string() + " -P "
            + TALLYON_PLACE_SCRIPT + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Nothing here creates bin/def before the first place(), so the first test depends on the
    // script making that folder.
    fs::path target() const { return m_dir / "bin" / "def" / "allDATA.db"; }
    // Yields an empty string if the target is missing, so a comparison fails instead of throwing.
    std::string read() const
    {
        std::ifstream in(target());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string &content) const { std::ofstream(target()) << content; }

    fs::path m_dir;
};

// v1 is placed; v2 replaces it because the copy was never written to; after write(), v3 leaves the
// shop's content alone.
TEST_F(PlaceDefaultDb, ReplacesOnlyAnUntouchedCopy)
{
    build("v1");
    place();
    EXPECT_EQ(read(), "v1");

    build("v2"); // a rebuild with a new schema, the shop never ran
    place();
    EXPECT_EQ(read(), "v2");

    write("v2 with the shop's data"); // the program wrote to it
    build("v3");
    place();
    EXPECT_EQ(read(), "v2 with the shop's data");
}

// The target exists before any place() has run, so the script has no record of placing it and must
// keep it.
TEST_F(PlaceDefaultDb, KeepsAFileItDidNotPlace)
{
    fs::create_directories(target().parent_path());
    write("copied in by the shop");
    build("v1");
    place();
    EXPECT_EQ(read(), "copied in by the shop");
}

// The shipped report templates: a read-only copy always current, and the
// shop's copy following a new shipped one only while the shop has not
// changed it.
class PlaceTemplates : public PlaceDefaultDb {
protected:
    void ship(const std::string &name, const std::string &content)
    {
        fs::create_directories(m_dir / "src");
        std::ofstream(m_dir / "src" / name) << content;
    }
    void placeTemplates()
    {
        std::string sources;
        for (const auto &e : fs::directory_iterator(m_dir / "src"))
            sources += (sources.empty() ? "" : ";") + e.path().string();
        // SOURCES is a semicolon-joined CMake list, quoted so the shell passes it as one argument;
        // stderr is discarded too.
        const std::string cmd = std::string(TALLYON_CMAKE) + " \"-DSOURCES=" + sources + "\" -DSHIPPED="
            + (m_dir / "shipped").string() + " -DTEMPLATES=" + (m_dir / "template").string()
            + " -DPLACED=" + (m_dir / "placed").string() + " -P " + TALLYON_PLACE_TEMPLATES + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string shop(const std::string &name) const { return readFile(m_dir / "template" / name); }
    std::string shipped(const std::string &name) const { return readFile(m_dir / "shipped" / name); }
    static std::string readFile(const fs::path &p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The shipped folder follows every new version, while the shop folder keeps an edited copy. Once
// the shop deletes its copy, the next run places the current shipped version again.
TEST_F(PlaceTemplates, ANewShippedTemplateReplacesOnlyTheCopiesTheShopLeftAlone)
{
    ship("bill.frf", "bill v1");
    ship("list.frf", "list v1");
    placeTemplates();
    EXPECT_EQ(shop("bill.frf"), "bill v1");
    EXPECT_EQ(shop("list.frf"), "list v1");

    std::ofstream(m_dir / "template" / "list.frf") << "list designed by the shop";
    ship("bill.frf", "bill v2");
    ship("list.frf", "list v2");
    placeTemplates();
    EXPECT_EQ(shop("bill.frf"), "bill v2");
    EXPECT_EQ(shop("list.frf"), "list designed by the shop");
    EXPECT_EQ(shipped("bill.frf"), "bill v2");
    EXPECT_EQ(shipped("list.frf"), "list v2");

    fs::remove(m_dir / "template" / "list.frf"); // deleted by the shop: placed again
    placeTemplates();
    EXPECT_EQ(shop("list.frf"), "list v2");
}

} // namespace
