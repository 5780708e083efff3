/*
 * Reads and changes single structures of a FAT12, FAT16 or FAT32 image through a file descriptor
 * of its own. The constructor works out the layout from the boot sector once, and later offsets
 * are computed from those kept values. Methods that find something return offsets that can be
 * passed on to Get, Put and SetStart, while the partition's own offset is added only at the actual
 * read or write. A change touches just the bytes asked for: whoever alters the FAT also has to
 * correct the free count in FSInfo. Failures are reported as test expectations and do not stop the
 * caller.
 */
#pragma once
// Byte patches of a FAT file system in an image, read and written in place
// beside the volume under test: its parameter block read back, FAT entries
// of any width set in every copy, directory entries found by their stored
// 11-byte name. Offsets are from the start of the file system.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/fat/fat_image_tools.h"

class Patcher {
public:
    // The FAT width comes from the kind and not from the cluster count, so a FAT32 with few
    // clusters is still handled as FAT32.
    Patcher(const std::string& path, const FatKind& kind)
        : fd_(open(path.c_str(), O_RDWR)), base_(kind.Offset), bits_(kind.Bits) {
        std::uint8_t boot[512] = {};
        EXPECT_EQ(pread(fd_, boot, sizeof boot, static_cast<off_t>(base_)), 512);
        sectorSize_ = Le16(boot + 11);
        perCluster_ = boot[13];
        reserved_ = Le16(boot + 14);
        fats_ = boot[16];
        rootEntries_ = Le16(boot + 17);
        // FAT32 leaves the 16-bit FAT size at 0 and keeps the real one in 32 bits at byte 36. The
        // sector total below has the same pair of fields.
        fatSectors_ = Le16(boot + 22) != 0 ? Le16(boot + 22) : Le32(boot + 36);
        std::uint32_t total = Le16(boot + 19) != 0 ? Le16(boot + 19) : Le32(boot + 32);
        rootCluster_ = bits_ == 32 ? Le32(boot + 44) : 0;
        fsInfo_ = bits_ == 32 ? std::uint64_t(Le16(boot + 48)) * sectorSize_ : 0;
        // The data area follows the reserved sectors, the FATs and the fixed root. With 1 reserved
        // sector, 2 FATs of 9 and 224 root entries it starts at 19 * 512 + 7168 = 16896. FAT32 has
        // 0 fixed root entries.
        dataStart_ = std::uint64_t(reserved_ + fats_ * fatSectors_) * sectorSize_ + rootEntries_ * 32;
        // Sectors at the end that fill no whole cluster are dropped. 2880 sectors with the layout
        // above give (1474560 - 16896) / 512 = 2847 clusters.
        clusterCount_ = static_cast<std::uint32_t>((std::uint64_t(total) * sectorSize_ - dataStart_) / ClusterBytes());
    }
    ~Patcher() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    // Put together byte by byte, because fields such as those at 11 and 17 lie at odd offsets.
    static std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
    static std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

    void Put(std::uint64_t offset, std::initializer_list<std::uint8_t> bytes) const {
        std::vector<std::uint8_t> data(bytes);
        PutBytes(offset, data.data(), data.size());
    }
    void PutBytes(std::uint64_t offset, const void* data, std::size_t size) const {
        EXPECT_EQ(pwrite(fd_, data, size, static_cast<off_t>(base_ + offset)), static_cast<ssize_t>(size));
    }
    void Get(std::uint64_t offset, void* data, std::size_t size) const {
        EXPECT_EQ(pread(fd_, data, size, static_cast<off_t>(base_ + offset)), static_cast<ssize_t>(size));
    }
    void Put16(std::uint64_t offset, std::uint32_t value) const {
        Put(offset, {std::uint8_t(value), std::uint8_t(value >> 8)});
    }
    void Put32(std::uint64_t offset, std::uint32_t value) const {
        Put(offset, {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)});
    }
    std::uint32_t Get32(std::uint64_t offset) const {
        std::uint8_t b[4];
        Get(offset, b, 4);
        return Le32(b);
    }

    // A FAT entry, in every copy.
    void SetFat(std::uint32_t cluster, std::uint32_t value) const {
        for (std::uint32_t copy = 0; copy < fats_; ++copy) {
            std::uint64_t fat = std::uint64_t(reserved_ + copy * fatSectors_) * sectorSize_;
            if (bits_ == 12) {
                // Two 12-bit entries share three bytes: cluster 5 starts at byte 7, in its upper
                // half, and goes on through byte 8.
                std::uint64_t at = fat + cluster * 3 / 2;
                std::uint8_t pair[2];
                Get(at, pair, 2);
                // Half of one byte belongs to the neighbouring entry and must survive. For 0xABC
                // an odd cluster stores C in the upper half of the first byte and AB in the
                // second; an even one stores BC, then A in the lower half.
                if (cluster & 1) {
                    pair[0] = std::uint8_t((pair[0] & 0x0F) | (value & 0x0F) << 4);
                    pair[1] = std::uint8_t(value >> 4);
                } else {
                    pair[0] = std::uint8_t(value);
                    pair[1] = std::uint8_t((pair[1] & 0xF0) | (value >> 8 & 0x0F));
                }
                PutBytes(at, pair, 2);
            } else if (bits_ == 16) {
                Put16(fat + cluster * 2, value);
            } else {
                Put32(fat + std::uint64_t(cluster) * 4, value);
            }
        }
    }
    // FAT32: marks every free cluster below end bad, in every copy; how many.
    std::uint32_t MarkFreeBad(std::uint32_t end) const {
        std::vector<std::uint32_t> entries(end);
        std::uint32_t marked = 0;
        // Only the first copy is read, and writing it over all of them leaves the copies
        // identical.
        Get(std::uint64_t(reserved_) * sectorSize_, entries.data(), entries.size() * 4);
        for (std::uint32_t c = 2; c < end; ++c) {
            // The top four bits of a FAT32 entry are not part of its value, so they do not make a
            // free cluster count as used.
            if ((entries[c] & 0x0FFFFFFF) != 0) continue;
            entries[c] = 0x0FFFFFF7;
            ++marked;
        }
        for (std::uint32_t copy = 0; copy < fats_; ++copy) {
            PutBytes(std::uint64_t(reserved_ + copy * fatSectors_) * sectorSize_, entries.data(), entries.size() * 4);
        }
        return marked;
    }

    // The offset of the root entry with the 11-byte name, and its start cluster.
    std::uint64_t RootEntry(const char* name, std::uint32_t& cluster) const {
        // On FAT32 only the first cluster of the root is searched; an entry further along the
        // chain is not found.
        if (bits_ == 32) return ClusterEntry(rootCluster_, name, cluster);
        return EntryIn(std::uint64_t(reserved_ + fats_ * fatSectors_) * sectorSize_, rootEntries_, name, cluster);
    }
    std::uint64_t ClusterEntry(std::uint32_t dirCluster, const char* name, std::uint32_t& cluster) const {
        return EntryIn(ClusterAt(dirCluster), ClusterBytes() / 32, name, cluster);
    }
    // The offset of the nth never-used entry of the root (its first cluster on FAT32).
    std::uint64_t RootFree(std::uint32_t nth) const {
        std::uint64_t at = bits_ == 32 ? ClusterAt(rootCluster_) : std::uint64_t(reserved_ + fats_ * fatSectors_) * sectorSize_;
        std::uint32_t count = bits_ == 32 ? ClusterBytes() / 32 : rootEntries_;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t first = 0;
            Get(at + i * 32, &first, 1);
            // The count goes down only at a never-used entry, so nth 0 is the first of them.
            // Deleted entries start with 0xE5 and are passed over.
            if (first == 0 && nth-- == 0) return at + i * 32;
        }
        ADD_FAILURE() << "no free root entry";
        return 0;
    }
    // Cluster numbers start at 2. The product is taken in 64 bits because it passes 4 GiB on large
    // images.
    std::uint64_t ClusterAt(std::uint32_t cluster) const { return dataStart_ + std::uint64_t(cluster - 2) * ClusterBytes(); }
    std::uint32_t ClusterBytes() const { return sectorSize_ * perCluster_; }
    // A cluster number past the last cluster that is no end or bad mark.
    std::uint32_t Beyond() const { return clusterCount_ + 2 + 16; }
    std::uint32_t ClusterCount() const { return clusterCount_; }
    std::uint32_t RootCluster() const { return rootCluster_; }
    // FAT32: the offset of the FSInfo sector.
    std::uint64_t FsInfo() const { return fsInfo_; }
    // Sets an entry's start cluster, both halves on FAT32.
    void SetStart(std::uint64_t entry, std::uint32_t cluster) const {
        Put16(entry + 26, cluster & 0xFFFF);
        if (bits_ == 32) Put16(entry + 20, cluster >> 16);
    }

private:
    // The name is the stored form, padded with spaces and without a dot, as in "HINTED  BIN". If
    // it is not found, the result is 0 and cluster keeps its old value.
    std::uint64_t EntryIn(std::uint64_t at, std::uint32_t count, const char* name, std::uint32_t& cluster) const {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t e[32];
            Get(at + i * 32, e, 32);
            if (std::memcmp(e, name, 11) == 0) {
                cluster = Le16(e + 26) | (bits_ == 32 ? Le16(e + 20) << 16 : 0);
                return at + i * 32;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    int fd_;
    std::uint64_t base_;
    int bits_;
    std::uint32_t sectorSize_ = 512, reserved_ = 1, fats_ = 2, fatSectors_ = 9, rootEntries_ = 224, perCluster_ = 1;
    std::uint32_t rootCluster_ = 0, clusterCount_ = 0;
    // fsInfo_ stays 0 on FAT12 and FAT16.
    std::uint64_t dataStart_ = 0, fsInfo_ = 0;
};
