// Fuzz target: the Access member fixture with pages changed. The input is a
// list of changes, each [page][offset lo][offset hi][length][bytes...]
// (page and offset taken modulo the file's pages and the page size, length
// at most 64); a first byte above 0xF0 also cuts the file after the page
// it names. The import must refuse or succeed, never crash, and leave no
// partial file; a refused import leaves no new file either.
#include "mdbimport.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

const std::vector<char> &fixture()
{
    static const std::vector<char> bytes = [] {
        std::ifstream in(TALLYON_MDB_FIXTURE, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

const std::string &workDir()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/tallyon-fuzz-mdb-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<char> file = fixture();
    if (file.size() < kPage)
        __builtin_trap(); // the fixture was not written
    const std::size_t pages = file.size() / kPage;
    std::size_t i = 0;
    if (size > 0 && data[0] > 0xF0) {
        file.resize(std::min(file.size(), (1 + data[0] % pages) * kPage + (size > 1 ? data[1] * 16u : 0u)));
        i = 2;
    }
    while (i + 4 <= size) {
        const std::size_t page = data[i] % pages;
        const std::size_t offset = (data[i + 1] | (data[i + 2] << 8)) % kPage;
        const std::size_t len = std::min<std::size_t>(data[i + 3] % 65, size - (i + 4));
        i += 4;
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t at = page * kPage + offset + k;
            if (at < file.size())
                file[at] = static_cast<char>(data[i + k]);
        }
        i += len;
    }
    const std::string source = workDir() + "/old.mdb";
    const std::string target = workDir() + "/new.db";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    const tallyon::mdbimport::Result r = tallyon::mdbimport::importFile(source, target);
    if (fs::exists(target + ".partial"))
        __builtin_trap();
    if (!r.ok() && (fs::exists(target) || r.message.empty()))
        __builtin_trap();
    std::error_code ec;
    fs::remove(target, ec);
    return 0;
}
