#pragma once
// Only the FAT volume's own files use this.
//
// Where the file system lies in an image and its shape, read from the boot
// sector's BIOS parameter block: at byte 0 (a floppy or superfloppy) or in
// the first FAT partition of an MBR. Every value is checked, so that the rest
// of the volume can trust the geometry: sizes are powers of two in range,
// the FATs hold an entry for every cluster, the areas lie in the volume, and
// the FATs and fixed root lie in the partition (a file system larger than
// its partition is told by Oversized).

#include <cstdint>
#include <string>

class FatImage;

struct FatGeometry {
    std::uint64_t Start = 0;          // byte offset of the file system in the image
    std::uint64_t Bytes = 0;          // its size in bytes
    std::uint32_t SectorSize = 0;
    std::uint32_t ClusterSize = 0;    // bytes
    std::uint32_t FatCount = 0;
    std::uint64_t FatBytes = 0;       // of one FAT copy
    std::uint64_t FatStart = 0;       // byte offset in the image of the first copy
    std::uint64_t RootStart = 0;      // FAT12/16: byte offset of the fixed root directory
    std::uint32_t RootEntries = 0;    // FAT12/16: its entries
    std::uint64_t DataStart = 0;      // byte offset of cluster 2
    std::uint32_t ClusterCount = 0;   // data clusters: numbers 2 .. ClusterCount + 1
    int Bits = 0;                     // 12, 16 or 32
    std::uint32_t RootCluster = 0;    // FAT32
    std::uint64_t FsInfoAt = 0;       // FAT32: byte offset of the FSInfo sector, 0 for none
    std::uint64_t PartitionBytes = 0; // of the MBR partition that holds it, 0 for none

    // The file system claims more than its partition holds.
    bool Oversized() const { return PartitionBytes != 0 && Bytes > PartitionBytes; }
    // The end of the bytes it may read and write.
    std::uint64_t End() const { return Start + (Oversized() ? PartitionBytes : Bytes); }

    std::uint64_t ClusterAt(std::uint32_t cluster) const {
        return DataStart + std::uint64_t(cluster - 2) * ClusterSize;
    }
    bool InRange(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < ClusterCount; }
};

// Finds the file system; false with why set ("no FAT file system", "a GPT
// disk", ...) when the image holds none that can be used.
bool FatFindFileSystem(const FatImage& image, FatGeometry& geometry, std::string& why);
