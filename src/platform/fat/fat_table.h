#pragma once
// Only the FAT volume's own files use this.
//
// The file allocation table: its entries read through a small cache of FAT
// sectors (never the whole table), changed in the cache and written to every
// FAT copy on Flush; chains followed with every step checked; clusters
// allocated and freed; the count of free clusters, and the FSInfo sector of
// FAT32 that records it with the next-free hint.
//
// Another program may write the FAT while a sector of ours waits to be
// written: before it is, the sector on the disk is compared with the one we
// read, and the entries the other program changed are kept beside those we
// changed. Where both changed one entry (both took one cluster), nothing is
// written and the table is in conflict until Drop.

#include <cstdint>
#include <vector>

#include "platform/fat/fat_boot.h"

class FatImage;

// Tells a chain that loops from a long one as it is followed, in constant
// room: a mark left at the cluster reached after 1, 2, 4, 8, ... steps is met
// again within twice the length of the chain up to and around its loop.
struct FatLoopGuard {
    std::uint32_t Mark = 0;
    std::uint32_t Steps = 0;
    std::uint32_t Limit = 1;

    // True when next closes a loop.
    bool Loops(std::uint32_t next) {
        if (next == Mark) return true;
        if (++Steps == Limit) {
            Mark = next;
            Steps = 0;
            Limit *= 2;
        }
        return false;
    }
};

class FatTable {
public:
    FatTable(FatImage& image, const FatGeometry& geometry);

    // The entry of a cluster in 2 .. ClusterCount + 1; false if it cannot be read.
    bool Get(std::uint32_t cluster, std::uint32_t& value);
    bool Set(std::uint32_t cluster, std::uint32_t value);
    // Writes the changed FAT sectors to every copy, the first copy first,
    // each merged with what another program wrote there meanwhile; false on
    // a failed write or a conflict.
    bool Flush();
    // Another program changed an entry this table changed too.
    bool Conflicted() const { return conflicted_; }
    // The free count is counted again when next asked for: another program
    // may have taken or freed clusters in sectors this table never read.
    void Recount() { freeCount_ = -1; }

    // The cluster after one of a chain: 0 at the end of the chain. Error 100
    // for an entry that is free, bad or outside the FAT.
    std::uint16_t Next(std::uint32_t cluster, std::uint32_t& next);

    // Takes a free cluster, marks it the end of a chain and links it after
    // previous (0: a new chain). False when the disk is full or cannot be
    // read. A free cluster that a damaged chain links to is never taken.
    bool Allocate(std::uint32_t previous, std::uint32_t& cluster);
    // Frees the chain that starts at first, as far as it is sound.
    bool FreeChain(std::uint32_t first);
    // Ends a chain at cluster, the clusters after it freed.
    bool CutAfter(std::uint32_t cluster);

    // Free clusters, counted once and then kept (the free clusters damaged
    // chains link to found on the way); -1 if the FAT cannot be read.
    std::int64_t FreeClusters();
    // Records the free count and next-free hint in the FSInfo sector of FAT32;
    // a hint we do not know leaves the one there as it is.
    bool WriteFsInfo();

    // Forgets every sector read and the free count, and reads the next-free
    // hint of FSInfo afresh: at mount, and when another program has written
    // the image. Changed sectors not yet flushed are dropped.
    void Drop();

private:
    std::uint32_t EndOfChain() const {
        return geometry_.Bits == 12 ? 0xFFF : geometry_.Bits == 16 ? 0xFFFF : 0x0FFFFFFF;
    }
    struct CachedSector {
        std::uint64_t Index = UINT64_MAX;  // sector within one FAT copy
        bool Dirty = false;
        std::uint64_t Used = 0;
        std::vector<std::uint8_t> Bytes;
        std::vector<std::uint8_t> Disk;  // as last read from or written to the disk
    };
    std::uint8_t* Byte(std::uint64_t offset, bool forWrite);
    bool WriteBack(CachedSector& sector);
    // The other program's changes to the sector on the disk (onDisk_) laid
    // under ours; false when both changed one entry.
    bool Merge(CachedSector& sector);

    FatImage& image_;
    const FatGeometry& geometry_;
    std::vector<CachedSector> cache_;
    CachedSector* recent_ = nullptr;
    std::uint64_t clock_ = 0;
    std::vector<std::uint8_t> onDisk_;  // a sector as it is on the disk now
    std::vector<bool> ours_;            // the entries of a sector changed here, in a merge
    std::vector<bool> theirs_;          // and those changed on the disk
    bool conflicted_ = false;
    std::int64_t freeCount_ = -1;
    std::vector<std::uint32_t> pointedFree_;  // free clusters a damaged chain links to
    std::uint32_t nextFree_ = 0;  // where a search for a free cluster starts; 0 for unknown
};
