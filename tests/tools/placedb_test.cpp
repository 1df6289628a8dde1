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
        std::string tmpl = (fs::temp_directory_path() / "tallyon-place-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void build(const std::string &content) { std::ofstream(m_dir / "pristine.db") << content; }
    void place()
    {
        const std::string cmd = std::string(TALLYON_CMAKE) + " -DPRISTINE=" + (m_dir / "pristine.db").string()
            + " -DTARGET=" + target().string() + " -DPLACED=" + (m_dir / "placed.db").string() + " -P "
            + TALLYON_PLACE_SCRIPT + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    fs::path target() const { return m_dir / "bin" / "def" / "allDATA.db"; }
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

TEST_F(PlaceDefaultDb, KeepsAFileItDidNotPlace)
{
    fs::create_directories(target().parent_path());
    write("copied in by the shop");
    build("v1");
    place();
    EXPECT_EQ(read(), "copied in by the shop");
}

} // namespace
