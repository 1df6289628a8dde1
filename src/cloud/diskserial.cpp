// Finding the first physical disk in sysfs and reading its serial.
#include "diskserial.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyon {
namespace fs = std::filesystem;

namespace {

// Returns the whole file as raw bytes, or nothing when it cannot be opened or a read fails hard;
// an empty file gives an empty string rather than nothing, so an attribute that exists but is
// blank still counts as read.
std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return data;
}

// Identify data and VPD pages pad the serial with blanks or zero bytes.
std::string trimSerial(std::string_view s)
{
    // Everything from the first zero byte on is dropped before trimming, so "AB12\0junk" becomes
    // "AB12".
    if (const auto nul = s.find('\0'); nul != std::string_view::npos)
        s = s.substr(0, nul);
    // Every byte up to and including the space counts as blank, so newlines and control characters
    // go from both ends; bytes of 0x80 and above are kept because the comparison is on the
    // unsigned value.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

bool isVirtualOrOptical(std::string_view name)
{
    // Prefix match only: "sr0" and "loop3" are skipped, and so is any other name that begins with
    // one of these texts.
    static constexpr std::array<std::string_view, 5> prefixes = {"loop", "ram", "zram", "dm-", "sr"};
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
}

// Natural order, so that nvme2n1 comes before nvme10n1.
bool naturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        // Digit runs compare as numbers. Leading zeros are stripped, then the shorter run is
        // smaller, and runs of equal length compare as text. "2" against "10" returns true on
        // length alone, while "01" against "1" counts as equal and the scan goes on.
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie]))
                ++ie;
            while (je < b.size() && digit(b[je]))
                ++je;
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is a prefix of the other, the one with less left over sorts first, so "sda"
    // comes before "sda1"; equal remainders return false both ways.
    return a.size() - i < b.size() - j;
}

// Unit serial number page: byte 1 is the page code 0x80, bytes 2-3 the
// length of the serial that follows the 4-byte header.
std::optional<std::string> serialFromVpd80(const std::string &page)
{
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80)
        return std::nullopt;
    // Big-endian length from bytes 2 and 3, clamped to what the page holds: bytes 0x00 0x14 ask
    // for 20, but a 12-byte page yields only the 8 bytes after its header.
    const std::size_t length =
        (static_cast<std::size_t>(static_cast<unsigned char>(page[2])) << 8) | static_cast<unsigned char>(page[3]);
    return page.substr(4, std::min(length, page.size() - 4));
}

std::optional<std::string> serialFromUdev(const fs::path &root, const fs::path &disk)
{
    const std::optional<std::string> dev = readFile(disk / "dev");
    if (!dev)
        return std::nullopt;
    // The "dev" attribute holds "major:minor" and a newline, which trimSerial removes, so disk 8:0
    // is looked up as run/udev/data/b8:0.
    const std::optional<std::string> data = readFile(root / "run/udev/data" / ("b" + trimSerial(*dev)));
    if (!data)
        return std::nullopt;
    static constexpr std::string_view key = "E:ID_SERIAL_SHORT=";
    std::size_t pos = 0;
    // The first line that starts with the key wins, and its value is returned untrimmed; the last
    // line needs no newline, and pos stepping past the end stops the loop.
    while (pos < data->size()) {
        std::size_t end = data->find('\n', pos);
        if (end == std::string::npos)
            end = data->size();
        const std::string_view line(data->data() + pos, end - pos);
        if (line.starts_with(key))
            return std::string(line.substr(key.size()));
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::string firstPhysicalDisk(const fs::path &root)
{
    std::vector<std::string> disks;
    std::error_code ec;
    // With the error_code form, a missing sys/block leaves the loop empty instead of throwing;
    // errors while advancing can still throw, and readDiskSerial catches them.
    for (const fs::directory_entry &e : fs::directory_iterator(root / "sys/block", ec)) {
        const std::string name = e.path().filename().string();
        if (isVirtualOrOptical(name))
            continue;
        // Only disks backed by a device: md, nbd and other software disks have none.
        if (!fs::exists(e.path() / "device", ec))
            continue;
        // A stick plugged in must not change which disk identifies the machine.
        if (const auto removable = readFile(e.path() / "removable"); removable && trimSerial(*removable) == "1")
            continue;
        disks.push_back(name);
    }
    if (disks.empty())
        return {};
    // The minimum in natural order is taken, so the result does not depend on the order in which
    // the directory lists its entries.
    return *std::min_element(disks.begin(), disks.end(),
                             [](const std::string &a, const std::string &b) { return naturalLess(a, b); });
}

std::string readDiskSerial(const fs::path &root)
{
    try {
        const std::string name = firstPhysicalDisk(root);
        if (name.empty())
            return {};
        const fs::path disk = root / "sys/block" / name;
        // An attribute that exists but trims to empty does not end the search; the next source is
        // tried.
        for (const fs::path &attr : {disk / "device/serial", disk / "serial"})
            if (const auto s = readFile(attr)) {
                if (std::string t = trimSerial(*s); !t.empty())
                    return t;
            }
        if (const auto page = readFile(disk / "device/vpd_pg80"))
            if (const auto s = serialFromVpd80(*page)) {
                if (std::string t = trimSerial(*s); !t.empty())
                    return t;
            }
        if (const auto s = serialFromUdev(root, disk))
            return trimSerial(*s);
    } catch (const std::exception &) {
        // Unreadable means empty: the identifier is then the one of an empty serial.
    }
    return {};
}

} // namespace tallyon
