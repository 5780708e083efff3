#pragma once
// Only the FAT volume's own files use this.
//
// FAT directories: the fixed root of FAT12/16 and the cluster chains of every
// other directory, walked entry by entry within the cluster count; the 8.3
// names as stored and as the volume hands them out; finding an entry, finding
// or growing room for a new one (up to 65,536 entries), and removing an entry
// with the long-name entries that belong to it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fat/fat_boot.h"

class FatImage;
class FatTable;

struct FatStore {
    FatImage& Image;
    const FatGeometry& Geometry;
    FatTable& Table;
};

// A directory: its first cluster, or 0 for the fixed root of FAT12/16.
using FatDir = std::uint32_t;

constexpr std::uint8_t kFatDirectory = 0x10;
constexpr std::uint8_t kFatVolumeLabel = 0x08;
constexpr std::uint8_t kFatLongName = 0x0F;

// A short entry as found: where it is, its 32 bytes, and where the long-name
// entries that belong to it are (in image order).
struct FatSlot {
    std::uint64_t Offset = 0;
    std::uint8_t Raw[32] = {};
    std::vector<std::uint64_t> LongNames;

    std::uint8_t Attr() const { return Raw[11]; }
    std::uint32_t Size() const;
    std::uint32_t Time() const;  // write date (high word) and time (low word)
    std::uint32_t StartCluster(const FatGeometry& geometry) const;
    void SetStartCluster(std::uint32_t cluster);
    void SetSize(std::uint32_t size);
};

// The upper-case 11-byte form of "NAME.EXT"; false for a name that has none.
// A name to look up may hold any byte a damaged or foreign disk stores; a
// name for a new entry only what DOS allows in a file name.
bool FatPackName(const std::string& name, std::uint8_t packed[11], bool forNewEntry);
std::string FatUnpackName(const std::uint8_t* packed);
bool FatIsDot(const FatSlot& slot);  // "." or ".."
// A stored name with bytes DOS never puts there (a path separator, a dot
// inside the name, wildcards and other syntax, control bytes, lower case):
// handed out it could name another entry, so it is neither listed nor found.
bool FatOddName(const FatSlot& slot);

FatDir FatRootDir(const FatGeometry& geometry);
// The directory an entry's start cluster names (0 in ".." names the root).
FatDir FatDirOf(const FatGeometry& geometry, std::uint32_t startCluster);

// Calls visit for each live short entry (long-name entries, deleted entries
// left out; the volume label included) until it returns false. Error 100 for a
// broken chain.
std::uint16_t FatWalk(FatStore& store, FatDir dir, const std::function<bool(const FatSlot&)>& visit);
// The entry of the packed name: 0, 2 when there is none, 100.
std::uint16_t FatFind(FatStore& store, FatDir dir, const std::uint8_t packed[11], FatSlot& slot);
// The offset of a free entry, the directory grown by a zeroed cluster when
// it has none (error 39 for a full fixed root, a directory at its cap of
// 65,536 entries, or a full disk). The FAT is flushed before it returns, so
// an entry written there lies in the chain.
std::uint16_t FatFreeSlot(FatStore& store, FatDir dir, std::uint64_t& offset);
// Marks the short entry and its long-name entries deleted.
bool FatRemoveEntry(FatStore& store, const FatSlot& slot);
// Puts renamed (the first 13 bytes of a new short entry) in place of the
// short entry's name as it deletes the long name.
bool FatRenameEntry(FatStore& store, const FatSlot& slot, const std::uint8_t renamed[13]);

// Today's local time as a DOS date (high word) and time (low word).
std::uint32_t FatNow();
// A new short entry: name, attribute, the time in every time field.
void FatNewEntry(std::uint8_t raw[32], const std::uint8_t packed[11], std::uint8_t attr, std::uint32_t time);
