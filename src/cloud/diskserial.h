// The serial number of the machine's first physical disk, as the kernel
// reports it; the merchant identifier is derived from it.
#pragma once

#include <filesystem>
#include <string>

namespace tallyon {

/// Name of the first physical disk under root/sys/block ("sda", "nvme0n1"),
/// or "" when there is none. Skips loop, ram, zram, device-mapper and
/// optical devices, devices without a backing device (md, nbd, ...) and
/// removable media; the rest are taken in natural name order (digit runs
/// compared as numbers). root is "/" except in tests, which pass a fake tree.
std::string firstPhysicalDisk(const std::filesystem::path &root = "/");

/// The serial of firstPhysicalDisk with leading and trailing blanks (and
/// control characters) removed; "" when there is no disk or no readable
/// serial. Never throws. Sources, first readable wins: the device's
/// "serial" attribute (NVMe, MMC), the disk's "serial" (virtio), the unit
/// serial VPD page 0x80 (SCSI and SATA), then the udev database's
/// ID_SERIAL_SHORT.
std::string readDiskSerial(const std::filesystem::path &root = "/");

} // namespace tallyon
