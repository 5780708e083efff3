// Finding a FAT file system in an image: the boot sector's BIOS parameter
// block, checked value by value, at byte 0 or in the first FAT partition of
// an MBR. A BPB whose 16-bit FAT size is 0 is FAT32 whatever its cluster
// count, as Linux decides it; any other is FAT12 under 4085 clusters, else
// FAT16.

#include "platform/fat/fat_boot.h"

#include <cstring>

#include "platform/fat/fat_bytes.h"
#include "platform/fat/fat_image.h"

namespace {

constexpr std::uint32_t kMaxSectorBytes = 4096;

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The parameter block of the boot sector at byte offset start, if it is one;
// room is the bytes of the partition from start (0: the whole image).
bool ReadParameters(const FatImage& image, std::uint64_t start, std::uint64_t room, FatGeometry& g) {
    std::uint8_t s[512];
    if (!image.Read(start, s, sizeof s)) return false;
    if (s[0] != 0xEB && s[0] != 0xE9) return false;  // the jump every FAT boot sector opens with
    std::uint32_t sectorSize = FatLe16(s + 11);
    std::uint32_t perCluster = s[13];
    std::uint32_t reserved = FatLe16(s + 14);
    std::uint32_t fats = s[16];
    std::uint32_t rootEntries = FatLe16(s + 17);
    std::uint64_t total = FatLe16(s + 19);
    if (total == 0) total = FatLe32(s + 32);
    std::uint64_t fatSectors = FatLe16(s + 22);
    bool fat32Layout = fatSectors == 0;
    if (fat32Layout) fatSectors = FatLe32(s + 36);

    if (!PowerOfTwo(sectorSize) || sectorSize < 512 || sectorSize > kMaxSectorBytes) return false;
    if (!PowerOfTwo(perCluster) || perCluster > 128) return false;
    if (reserved == 0 || fats == 0 || fatSectors == 0 || total == 0) return false;
    if (fat32Layout && rootEntries != 0) return false;
    if (!fat32Layout && rootEntries == 0) return false;

    std::uint64_t rootSectors = (std::uint64_t(rootEntries) * 32 + sectorSize - 1) / sectorSize;
    std::uint64_t dataSector = reserved + std::uint64_t(fats) * fatSectors + rootSectors;
    if (dataSector >= total) return false;
    // A short image may lack data clusters never written, but not its FATs
    // and root: that also keeps a walk over the FAT within the file's size.
    if (start + dataSector * sectorSize > image.Size()) return false;
    if (room != 0 && dataSector * sectorSize > room) return false;
    std::uint64_t clusters = (total - dataSector) / perCluster;
    if (clusters == 0 || clusters > 0x0FFFFFF5) return false;

    g.Start = start;
    g.SectorSize = sectorSize;
    g.Bytes = total * sectorSize;
    g.ClusterSize = sectorSize * perCluster;
    g.FatCount = fats;
    g.FatBytes = fatSectors * sectorSize;
    g.FatStart = start + std::uint64_t(reserved) * sectorSize;
    g.RootStart = g.FatStart + fats * g.FatBytes;
    g.RootEntries = rootEntries;
    g.DataStart = start + dataSector * sectorSize;
    g.ClusterCount = static_cast<std::uint32_t>(clusters);
    g.Bits = fat32Layout ? 32 : clusters < 4085 ? 12 : 16;
    if (g.Bits == 16 && clusters + 1 >= 0xFFF7) return false;  // cluster numbers that would be end marks
    // The FAT must hold an entry for clusters 0 .. ClusterCount + 1.
    std::uint64_t needBits = (std::uint64_t(g.ClusterCount) + 2) * std::uint64_t(g.Bits);
    if (g.FatBytes * 8 < needBits) return false;
    g.RootCluster = 0;
    g.FsInfoAt = 0;
    g.PartitionBytes = room;
    if (g.Bits == 32) {
        g.RootEntries = 0;
        g.RootCluster = FatLe32(s + 44) & 0x0FFFFFFF;
        if (!g.InRange(g.RootCluster)) return false;
        std::uint32_t info = FatLe16(s + 48);
        if (info != 0 && info != 0xFFFF && info < reserved) {
            std::uint8_t f[512];
            std::uint64_t at = start + std::uint64_t(info) * sectorSize;
            if (image.Read(at, f, sizeof f) && FatLe32(f) == 0x41615252 && FatLe32(f + 484) == 0x61417272) g.FsInfoAt = at;
        }
    }
    return true;
}

bool IsFatPartition(std::uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

bool IsExtendedPartition(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

}  // namespace

bool FatFindFileSystem(const FatImage& image, FatGeometry& geometry, std::string& why) {
    if (ReadParameters(image, 0, 0, geometry)) return true;
    std::uint8_t mbr[512];
    if (!image.Read(0, mbr, sizeof mbr) || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        why = "no FAT file system";
        return false;
    }
    bool extended = false;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = mbr + 446 + 16 * i;
        if (e[4] == 0xEE) {
            why = "a GPT disk";
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = mbr + 446 + 16 * i;
        std::uint64_t first = FatLe32(e + 8);
        std::uint64_t length = FatLe32(e + 12);
        if (IsExtendedPartition(e[4])) extended = true;
        if (!IsFatPartition(e[4]) || first == 0) continue;
        // The partition table counts in the disk's sectors, which an image does not state.
        for (std::uint64_t unit = 512; unit <= kMaxSectorBytes; unit *= 2) {
            if (ReadParameters(image, first * unit, length * unit, geometry)) return true;
        }
        why = "no FAT file system in its first FAT partition";
        return false;
    }
    why = extended ? "an extended partition" : "no FAT file system";
    return false;
}
