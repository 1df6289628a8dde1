// The exported encode: found by a library loaded into the process through
// the main program's exports, with the results of DesEncryptHex("str=" + data).
#include "encode.h"
#include "qrlink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace tallyon {
namespace {

using ProbeEncode = const char *(*)(const char *, const char *);
using ProbeFind = EncodeProc (*)();

// The probe library is loaded with RTLD_LOCAL so its own symbols stay out of the global scope; it
// still has to find encode among the main program's exports. TearDown closes it whenever dlopen
// succeeded, even if a later assertion stopped SetUp.
class EncodeExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_lib = dlopen(TALLYON_ENCODE_PROBE, RTLD_NOW | RTLD_LOCAL);
        // dlerror explains why the library could not be loaded.
        ASSERT_NE(m_lib, nullptr) << dlerror();
        m_encode = reinterpret_cast<ProbeEncode>(dlsym(m_lib, "probeEncode"));
        m_find = reinterpret_cast<ProbeFind>(dlsym(m_lib, "probeFindEncode"));
        ASSERT_NE(m_encode, nullptr);
        ASSERT_NE(m_find, nullptr);
    }
    void TearDown() override
    {
        if (m_lib)
            dlclose(m_lib);
    }
    void *m_lib = nullptr;
    ProbeEncode m_encode = nullptr;
    ProbeFind m_find = nullptr;
};

TEST_F(EncodeExport, LoadedLibraryFindsTheProgramsEncode)
{
    // The pointer found by name in the main program must be the very encode linked into this test
    // binary.
    EXPECT_EQ(m_find(), &encode);
}

TEST_F(EncodeExport, EncryptsStrAndTheDataAsHex)
{
    struct Case {
        const char *data, *key;
    };
    // The cases cover short data, empty data, a link query, a key longer than eight bytes, and
    // UTF-8 data with an empty key.
    const Case cases[] = {
        {"abc", "kv3tq7"},
        {"", "kv3tq7"},
        {"mchid=0123ABCD&accesscode=1", "kv3tq7"},
        {"1234", "a-much-longer-key"},
        {"\xe4\xbc\x9a\xe5\x91\x98", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const char *out = m_encode(c.data, c.key);
        ASSERT_NE(out, nullptr);
        // The expected text is DesEncryptHex of "str=" prefixed to the data, using the same key.
        EXPECT_EQ(std::string(out), DesEncryptHex(std::string("str=") + c.data, c.key));
    }
    // "str=" and three letters: 7 bytes, one block.
    EXPECT_EQ(std::string(m_encode("abc", "kv3tq7")).size(), 16u);
}

TEST_F(EncodeExport, ResultStaysValidUntilTheNextCall)
{
    // The first result is copied before the second call and only compared to the expected value
    // before it.
    const char *first = m_encode("first", "kv3tq7");
    const std::string copy = first;
    EXPECT_EQ(std::string(first), DesEncryptHex("str=first", "kv3tq7"));
    const std::string second = m_encode("second text", "kv3tq7");
    // The second call returns new content, not the earlier text.
    EXPECT_NE(second, copy);
    EXPECT_EQ(second, DesEncryptHex("str=second text", "kv3tq7"));
}

TEST(EncodeDirect, NullTextsCountAsEmpty)
{
    // A null data pointer and a null key both encode as empty strings.
    EXPECT_EQ(std::string(encode(nullptr, nullptr)), DesEncryptHex("str=", ""));
    EXPECT_EQ(std::string(encode("x", nullptr)), DesEncryptHex("str=x", ""));
}

} // namespace
} // namespace tallyon
