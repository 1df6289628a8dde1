// Choosing the first physical disk and reading its serial, on fake sysfs
// trees built in a temporary folder.
#include "diskserial.h"
#include "merchantid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tallyon {
namespace {
namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// mkdtemp replaces the XXXXXX in place, which is why the writable buffer of tmpl is passed. Each
// file is written under the new folder, with its parent folders created first. The destructor
// removes the whole tree and passes an error_code so that a failed removal does not throw.
class FakeRoot {
public:
    explicit FakeRoot(const Files &files)
    {
        std::string tmpl = (fs::temp_directory_path() / "tallyon-sysfs-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_dir = tmpl;
        for (const auto &[path, content] : files) {
            const fs::path p = m_dir / path;
            fs::create_directories(p.parent_path());
            // Binary mode writes zero bytes and the content exactly as given.
            std::ofstream(p, std::ios::binary) << content;
        }
    }
    ~FakeRoot()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path &path() const { return m_dir; }

private:
    fs::path m_dir;
};

// Builds a unit serial page: three header bytes, one length byte, then the serial. The length
// therefore has to fit in one byte.
std::string vpd80(const std::string &serial)
{
    return std::string("\x00\x80\x00", 3) + static_cast<char>(serial.size()) + serial;
}

// Disks that must never be chosen, each with a device and a serial.
Files decoys()
{
    // Each decoy has a device serial and reads as not removable, so only its name shows it is
    // virtual; md0 has a serial but no device folder.
    Files f;
    for (const char *name : {"loop0", "ram0", "zram0", "dm-0", "sr0"}) {
        f.push_back({std::string("sys/block/") + name + "/device/serial", "WRONG"});
        f.push_back({std::string("sys/block/") + name + "/removable", "0\n"});
    }
    f.push_back({"sys/block/md0/serial", "WRONG"}); // no backing device
    return f;
}

// a is taken by value and returned with b appended, so decoys() can be combined with case-specific
// files.
Files plus(Files a, const Files &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DiskSerial, ChoosesTheFirstPhysicalDiskAndReadsItsSerial)
{
    struct Case {
        const char *what;
        Files files;
        const char *disk, *serial;
    };
    // Serials are trimmed of leading and trailing blanks. Order is natural, so nvme2n1 comes
    // before nvme10n1 even though nvme10n1 sorts first as text. sda wins over sdb although sdb is
    // listed first. For the udev case, dev 8:0 leads to b8:0, and ID_SERIAL_SHORT is used rather
    // than ID_SERIAL. In the first-disk-without-serial case, sda's page carries a page byte other
    // than the one vpd80 writes, so sda is chosen but gives no serial.
    const Case cases[] = {
        {"SATA disk through the unit serial page",
         plus(decoys(), {{"sys/block/sdb/device/vpd_pg80", vpd80("OTHER")},
                         {"sys/block/sda/device/vpd_pg80", vpd80("   WD-WCC4N1234567")}}),
         "sda", "WD-WCC4N1234567"},
        {"NVMe controller serial, natural order",
         {{"sys/block/nvme10n1/device/serial", "LATER\n"},
          {"sys/block/nvme2n1/device/serial", "S3Z9NB0K123456      \n"},
          {"sys/block/sda/device/vpd_pg80", vpd80("SATA")}},
         "nvme2n1", "S3Z9NB0K123456"},
        {"virtio disk serial", plus(decoys(), {{"sys/block/vda/device/features", "1"}, {"sys/block/vda/serial", "overlayblk"}}),
         "vda", "overlayblk"},
        {"removable stick is passed over",
         {{"sys/block/sda/device/serial", "STICK"},
          {"sys/block/sda/removable", "1\n"},
          {"sys/block/sdb/device/serial", "FIXED"},
          {"sys/block/sdb/removable", "0\n"}},
         "sdb", "FIXED"},
        {"udev database when sysfs has no serial",
         {{"sys/block/sda/device/model", "X"},
          {"sys/block/sda/dev", "8:0\n"},
          {"run/udev/data/b8:0", "S:disk/by-id/ata-X_ABC123\nE:ID_SERIAL=X_ABC123\nE:ID_SERIAL_SHORT=ABC123\n"}},
         "sda", "ABC123"},
        {"blank serial attribute falls through to the unit serial page",
         {{"sys/block/sda/device/serial", "   \n"}, {"sys/block/sda/device/vpd_pg80", vpd80("Z1D2")}},
         "sda", "Z1D2"},
        {"serial cut at a zero byte",
         {{"sys/block/sda/device/vpd_pg80", vpd80(std::string("K7A\0\0\0\0\0", 8))}}, "sda", "K7A"},
        {"first disk without a serial: empty, the second is not asked",
         {{"sys/block/sda/device/vpd_pg80", std::string("\x00\x83\x00\x04WWID", 8)}, {"sys/block/sdb/device/serial", "SECOND"}},
         "sda", ""},
        {"only virtual devices", decoys(), "", ""},
        {"no sysfs at all", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh tree, which is removed at the end of the iteration.
        const FakeRoot root(c.files);
        EXPECT_EQ(firstPhysicalDisk(root.path()), c.disk);
        EXPECT_EQ(readDiskSerial(root.path()), c.serial);
    }
}

// With only decoys there is no physical disk, so the identifier falls back to the empty serial's.
// The SATA serial gives 6A85B3C4, the same value as the WD worked example in the merchant
// identifier tests.
TEST(DiskSerial, MchidOfAnUnreadableDiskIsThatOfTheEmptySerial)
{
    const FakeRoot root(decoys());
    EXPECT_EQ(computeMchid(root.path()), mchidFromSerial(""));
    const FakeRoot sata({{"sys/block/sda/device/vpd_pg80", vpd80("WD-WCC4N1234567")}});
    EXPECT_EQ(computeMchid(sata.path()), "6A85B3C4");
}

} // namespace
} // namespace tallyon
