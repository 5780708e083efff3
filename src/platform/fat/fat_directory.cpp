// FAT directories, walked, searched, grown and pruned.
//
// A directory is read a cluster at a time (the fixed root of FAT12/16 in one
// piece), and a walk ends at the first never-used entry, at the end of the
// chain, or after as many clusters as the volume has, whichever comes first,
// so a chain that loops cannot hold it; a loop is seen as soon as it closes,
// before its entries come round again. The long-name entries just before a
// short entry are its own only as far as their sequence numbers count up to
// it (1 next to it, then 2, ... up to the one marked last) and their
// checksum is that of its name; only those are remembered, so a hostile run
// of any length before it costs nothing and is left alone.
//
// An entry is removed with its long name by one write where they lie
// together in the image. Where a cluster boundary parts them, the pieces go
// from the short entry's backwards: the file goes at once, and a crash in
// between leaves only long-name parts that no entry follows, which fsck
// deletes by itself, never a fragment of a name left before a live entry.
// When the boundary falls just before the short entry, the long name goes
// first and the short entry stands alone, whole, in between.

#include "platform/fat/fat_directory.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <utility>

#include "common/dos_time.h"
#include "platform/fat/fat_bytes.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/fat_volume.h"

namespace {

constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kLastLongPart = 0x40;
// A long name has at most 20 parts, and a sequence number at most 31.
constexpr std::size_t kMaxLongParts = 31;
// A directory never grows past 65,536 entries (2 MiB), as DOS and Linux keep it.
constexpr std::uint64_t kMaxDirectoryBytes = 65536 * 32;

std::uint8_t ShortNameChecksum(const std::uint8_t* raw) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
    return sum;
}

// The long-name entries seen since the last short or deleted entry: the
// newest kMaxLongParts of them, since no more can belong to the next short entry.
struct LongRun {
    struct Part {
        std::uint64_t Offset;
        std::uint8_t Sequence;
        std::uint8_t Checksum;
    };
    Part Parts[kMaxLongParts];
    std::size_t Count = 0;  // of all seen; the newest kMaxLongParts are kept
    void Clear() { Count = 0; }
    void Add(std::uint64_t offset, const std::uint8_t* raw) {
        Parts[Count % kMaxLongParts] = Part{offset, raw[0], raw[13]};
        ++Count;
    }
    // The offsets, in image order, of the parts that belong to the short entry raw.
    void Belonging(const std::uint8_t* raw, std::vector<std::uint64_t>& offsets) const {
        offsets.clear();
        std::uint8_t sum = ShortNameChecksum(raw);
        for (std::size_t i = 0; i < Count && i < kMaxLongParts; ++i) {
            const Part& part = Parts[(Count - 1 - i) % kMaxLongParts];
            if ((part.Sequence & 0x1F) != i + 1 || part.Checksum != sum) break;
            offsets.insert(offsets.begin(), part.Offset);
            if ((part.Sequence & kLastLongPart) != 0) break;
        }
    }
};

// Calls visit(offset, raw entry) for every entry slot of the directory until
// it returns false; last is set to the last cluster of a chain and clusters
// to the clusters read.
std::uint16_t ForEachEntry(FatStore& store, FatDir dir, std::uint32_t& last, std::uint32_t& clusters,
                           const std::function<bool(std::uint64_t, const std::uint8_t*)>& visit) {
    const FatGeometry& g = store.Geometry;
    std::vector<std::uint8_t> buffer;
    last = 0;
    clusters = 0;
    if (dir == 0) {  // read in pieces: a damaged root may claim 65,535 entries
        constexpr std::size_t kPiece = 512;
        buffer.resize(kPiece * 32);
        for (std::size_t first = 0; first < g.RootEntries; first += kPiece) {
            std::size_t count = std::min<std::size_t>(kPiece, g.RootEntries - first);
            std::uint64_t at = g.RootStart + first * 32;
            if (!store.Image.Read(at, buffer.data(), count * 32)) return kFatReadFault;
            for (std::size_t i = 0; i < count; ++i) {
                if (!visit(at + i * 32, buffer.data() + i * 32)) return 0;
            }
        }
        return kFatOk;
    }
    buffer.resize(g.ClusterSize);
    std::uint32_t cluster = dir;
    FatLoopGuard guard;
    guard.Mark = dir;
    for (std::uint32_t steps = 0; cluster != 0; ++steps) {
        if (steps >= g.ClusterCount || !g.InRange(cluster)) return kFatReadFault;
        std::uint64_t at = g.ClusterAt(cluster);
        if (!store.Image.Read(at, buffer.data(), buffer.size())) return kFatReadFault;
        ++clusters;
        for (std::size_t i = 0; i < g.ClusterSize / 32; ++i) {
            if (!visit(at + i * 32, buffer.data() + i * 32)) return 0;
        }
        last = cluster;
        std::uint32_t next = 0;
        if (std::uint16_t error = store.Table.Next(cluster, next)) return error;
        if (next != 0 && guard.Loops(next)) return kFatReadFault;
        cluster = next;
    }
    return kFatOk;
}

}  // namespace

std::uint32_t FatSlot::Size() const { return FatLe32(Raw + 28); }
std::uint32_t FatSlot::Time() const { return FatLe16(Raw + 24) << 16 | FatLe16(Raw + 22); }

std::uint32_t FatSlot::StartCluster(const FatGeometry& geometry) const {
    std::uint32_t high = geometry.Bits == 32 ? FatLe16(Raw + 20) : 0;
    return (high << 16 | FatLe16(Raw + 26)) & 0x0FFFFFFF;
}

void FatSlot::SetStartCluster(std::uint32_t cluster) {
    FatPut16(Raw + 20, cluster >> 16);
    FatPut16(Raw + 26, cluster & 0xFFFF);
}

void FatSlot::SetSize(std::uint32_t size) { FatPut32(Raw + 28, size); }

bool FatPackName(const std::string& name, std::uint8_t packed[11], bool forNewEntry) {
    std::memset(packed, ' ', 11);
    if (name == "." || name == "..") {
        for (std::size_t i = 0; i < name.size(); ++i) packed[i] = '.';
        return true;
    }
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    const std::string parts[2] = {base, ext};
    for (int p = 0; p < 2; ++p) {
        for (std::size_t i = 0; i < parts[p].size(); ++i) {
            unsigned char c = static_cast<unsigned char>(parts[p][i]);
            bool refused = c < 0x20 || c == ' ' || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
            if (forNewEntry && refused) return false;
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
            packed[(p == 0 ? 0 : 8) + i] = c;
        }
    }
    if (packed[0] == kDeleted) packed[0] = 0x05;  // stored so, as a first byte E5h means deleted
    return true;
}

std::string FatUnpackName(const std::uint8_t* packed) {
    int baseEnd = 8;
    while (baseEnd > 0 && packed[baseEnd - 1] == ' ') --baseEnd;
    int extEnd = 11;
    while (extEnd > 8 && packed[extEnd - 1] == ' ') --extEnd;
    std::string name(reinterpret_cast<const char*>(packed), static_cast<std::size_t>(baseEnd));
    if (!name.empty() && packed[0] == 0x05) name[0] = static_cast<char>(kDeleted);
    if (extEnd > 8) name += "." + std::string(reinterpret_cast<const char*>(packed) + 8, static_cast<std::size_t>(extEnd - 8));
    return name;
}

bool FatOddName(const FatSlot& slot) {
    if (FatIsDot(slot)) return false;
    for (int i = 0; i < 11; ++i) {
        unsigned char c = slot.Raw[i];
        if (i == 0 && c == 0x05) continue;  // a first byte E5h, stored so
        if (c < 0x20 || (c >= 'a' && c <= 'z') || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr) return true;
    }
    return false;
}

bool FatIsDot(const FatSlot& slot) {
    return slot.Raw[0] == '.' && (std::memcmp(slot.Raw + 1, "          ", 10) == 0 ||
                                  (slot.Raw[1] == '.' && std::memcmp(slot.Raw + 2, "         ", 9) == 0));
}

FatDir FatRootDir(const FatGeometry& geometry) { return geometry.Bits == 32 ? geometry.RootCluster : 0; }

FatDir FatDirOf(const FatGeometry& geometry, std::uint32_t startCluster) {
    return startCluster == 0 ? FatRootDir(geometry) : startCluster;
}

std::uint16_t FatWalk(FatStore& store, FatDir dir, const std::function<bool(const FatSlot&)>& visit) {
    FatSlot slot;
    LongRun run;
    std::uint32_t last = 0;
    std::uint32_t clusters = 0;
    return ForEachEntry(store, dir, last, clusters, [&](std::uint64_t offset, const std::uint8_t* raw) {
        if (raw[0] == 0) return false;
        if (raw[0] == kDeleted) {
            run.Clear();
            return true;
        }
        if ((raw[11] & 0x3F) == kFatLongName) {
            run.Add(offset, raw);
            return true;
        }
        slot.Offset = offset;
        std::memcpy(slot.Raw, raw, 32);
        run.Belonging(raw, slot.LongNames);
        run.Clear();
        return visit(slot);
    });
}

std::uint16_t FatFind(FatStore& store, FatDir dir, const std::uint8_t packed[11], FatSlot& slot) {
    bool found = false;
    std::uint16_t error = FatWalk(store, dir, [&](const FatSlot& entry) {
        if ((entry.Attr() & kFatVolumeLabel) != 0 || FatOddName(entry)) return true;
        if (std::memcmp(entry.Raw, packed, 11) != 0) return true;
        slot = entry;
        found = true;
        return false;
    });
    if (found) return kFatOk;
    return error != kFatOk ? error : kFatFileNotFound;
}

std::uint16_t FatFreeSlot(FatStore& store, FatDir dir, std::uint64_t& offset) {
    bool found = false;
    std::uint32_t last = 0;
    std::uint32_t clusters = 0;
    std::uint16_t error = ForEachEntry(store, dir, last, clusters, [&](std::uint64_t at, const std::uint8_t* raw) {
        if (raw[0] != 0 && raw[0] != kDeleted) return true;
        offset = at;
        found = true;
        return false;
    });
    if (found) return kFatOk;
    if (error != 0) return error;
    const FatGeometry& g = store.Geometry;
    if (dir == 0 || last == 0) return kFatDiskFull;  // the fixed root of FAT12/16 never grows
    if (std::uint64_t(clusters + 1) * g.ClusterSize > kMaxDirectoryBytes) return kFatDiskFull;
    std::uint32_t cluster = 0;
    if (!store.Table.Allocate(last, cluster)) return kFatDiskFull;
    std::vector<std::uint8_t> zeros(g.ClusterSize, 0);
    if (!store.Image.Write(g.ClusterAt(cluster), zeros.data(), zeros.size()) || !store.Table.Flush()) return kFatAccessDenied;
    offset = g.ClusterAt(cluster);
    return kFatOk;
}

namespace {

// Marks the long-name entries deleted, and the short entry too, or with
// renamed gives it the new name.
bool RemoveEntries(FatStore& store, const FatSlot& slot, const std::uint8_t* renamed) {
    std::vector<std::uint64_t> entries = slot.LongNames;
    entries.push_back(slot.Offset);
    // The pieces that each lie together in the image, as [first, end) of entries.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    for (std::size_t end = entries.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && entries[begin - 1] + 32 == entries[begin]) --begin;
        pieces.emplace_back(begin, end);
        end = begin;
    }
    // From the short entry's piece back. A short entry alone in its piece
    // goes last instead: with its whole long name gone first it stands
    // clean on its own.
    if (pieces.size() > 1 && pieces.front().second - pieces.front().first == 1) {
        pieces.push_back(pieces.front());
        pieces.erase(pieces.begin());
    }
    std::vector<std::uint8_t> bytes;
    for (const auto& [begin, end] : pieces) {
        std::uint64_t at = entries[begin];
        bytes.resize((end - begin) * 32);
        if (!store.Image.Read(at, bytes.data(), bytes.size())) return false;
        for (std::size_t i = 0; i < end - begin; ++i) bytes[i * 32] = kDeleted;
        if (end == entries.size() && renamed != nullptr) std::memcpy(bytes.data() + bytes.size() - 32, renamed, 13);
        if (!store.Image.Write(at, bytes.data(), bytes.size())) return false;
    }
    return true;
}

}  // namespace

bool FatRemoveEntry(FatStore& store, const FatSlot& slot) {
    return RemoveEntries(store, slot, nullptr);
}

bool FatRenameEntry(FatStore& store, const FatSlot& slot, const std::uint8_t renamed[13]) {
    return RemoveEntries(store, slot, renamed);
}

std::uint32_t FatNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DosPackTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void FatNewEntry(std::uint8_t raw[32], const std::uint8_t packed[11], std::uint8_t attr, std::uint32_t time) {
    std::memset(raw, 0, 32);
    std::memcpy(raw, packed, 11);
    raw[11] = attr;
    FatPut16(raw + 14, time & 0xFFFF);
    FatPut16(raw + 16, time >> 16);
    FatPut16(raw + 18, time >> 16);
    FatPut16(raw + 22, time & 0xFFFF);
    FatPut16(raw + 24, time >> 16);
}
