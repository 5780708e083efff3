// FAT directories, walked, searched, grown and pruned.
//
// A directory is read a cluster at a time (the fixed root of FAT12/16 in one
// piece), and a walk ends at the first never-used entry, at the end of the
// chain, or after as many clusters as the volume has, whichever comes first,
// so a chain that loops cannot hold it; a loop is seen as soon as it closes,
// before its entries come round again. Long-name entries are remembered
// while they run up to a short entry, so that removing the short entry can
// remove them first: the short entry then stands alone for a moment, never a
// long name without its entry.

#include "platform/fat/fat_directory.h"

#include <algorithm>
#include <ctime>
#include <cstring>

#include "platform/fat/fat_image.h"
#include "platform/fat/fat_table.h"

namespace {

constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::size_t kMaxLongRun = 64;  // a name takes at most 20; a longer run is kept in part

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// Calls visit(offset, raw entry) for every entry slot of the directory until
// it returns false; last is set to the last cluster of a chain.
std::uint16_t ForEachEntry(FatStore& store, FatDir dir, std::uint32_t& last,
                           const std::function<bool(std::uint64_t, const std::uint8_t*)>& visit) {
    const FatGeometry& g = store.Geometry;
    std::vector<std::uint8_t> buffer;
    last = 0;
    if (dir == 0) {  // read in pieces: a damaged root may claim 65,535 entries
        constexpr std::size_t kPiece = 512;
        buffer.resize(kPiece * 32);
        for (std::size_t first = 0; first < g.RootEntries; first += kPiece) {
            std::size_t count = std::min<std::size_t>(kPiece, g.RootEntries - first);
            std::uint64_t at = g.RootStart + first * 32;
            if (!store.Image.Read(at, buffer.data(), count * 32)) return 100;
            for (std::size_t i = 0; i < count; ++i) {
                if (!visit(at + i * 32, buffer.data() + i * 32)) return 0;
            }
        }
        return 0;
    }
    buffer.resize(g.ClusterSize);
    std::uint32_t cluster = dir;
    FatLoopGuard guard;
    guard.Mark = dir;
    for (std::uint32_t steps = 0; cluster != 0; ++steps) {
        if (steps >= g.ClusterCount || !g.InRange(cluster)) return 100;
        std::uint64_t at = g.ClusterAt(cluster);
        if (!store.Image.Read(at, buffer.data(), buffer.size())) return 100;
        for (std::size_t i = 0; i < g.ClusterSize / 32; ++i) {
            if (!visit(at + i * 32, buffer.data() + i * 32)) return 0;
        }
        last = cluster;
        std::uint32_t next = 0;
        if (std::uint16_t error = store.Table.Next(cluster, next)) return error;
        if (next != 0 && guard.Loops(next)) return 100;
        cluster = next;
    }
    return 0;
}

}  // namespace

std::uint32_t FatSlot::Size() const { return Le16(Raw + 28) | Le16(Raw + 30) << 16; }
std::uint32_t FatSlot::Time() const { return Le16(Raw + 24) << 16 | Le16(Raw + 22); }

std::uint32_t FatSlot::StartCluster(const FatGeometry& geometry) const {
    std::uint32_t high = geometry.Bits == 32 ? Le16(Raw + 20) : 0;
    return (high << 16 | Le16(Raw + 26)) & 0x0FFFFFFF;
}

void FatSlot::SetStartCluster(std::uint32_t cluster) {
    Put16(Raw + 20, cluster >> 16);
    Put16(Raw + 26, cluster & 0xFFFF);
}

void FatSlot::SetSize(std::uint32_t size) {
    Put16(Raw + 28, size & 0xFFFF);
    Put16(Raw + 30, size >> 16);
}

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
    std::uint32_t last = 0;
    return ForEachEntry(store, dir, last, [&](std::uint64_t offset, const std::uint8_t* raw) {
        if (raw[0] == 0) return false;
        if (raw[0] == kDeleted) {
            slot.LongNames.clear();
            return true;
        }
        if ((raw[11] & 0x3F) == kFatLongName) {
            if (slot.LongNames.size() < kMaxLongRun) slot.LongNames.push_back(offset);
            return true;
        }
        slot.Offset = offset;
        std::memcpy(slot.Raw, raw, 32);
        bool more = visit(slot);
        slot.LongNames.clear();
        return more;
    });
}

std::uint16_t FatFind(FatStore& store, FatDir dir, const std::uint8_t packed[11], FatSlot& slot) {
    bool found = false;
    std::uint16_t error = FatWalk(store, dir, [&](const FatSlot& entry) {
        if ((entry.Attr() & kFatVolumeLabel) != 0) return true;
        for (int i = 0; i < 11; ++i) {
            std::uint8_t c = entry.Raw[i];
            if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
            if (c != packed[i]) return true;
        }
        slot = entry;
        found = true;
        return false;
    });
    if (found) return 0;
    return error != 0 ? error : 2;
}

std::uint16_t FatFreeSlot(FatStore& store, FatDir dir, std::uint64_t& offset) {
    bool found = false;
    std::uint32_t last = 0;
    std::uint16_t error = ForEachEntry(store, dir, last, [&](std::uint64_t at, const std::uint8_t* raw) {
        if (raw[0] != 0 && raw[0] != kDeleted) return true;
        offset = at;
        found = true;
        return false;
    });
    if (found) return 0;
    if (error != 0) return error;
    if (dir == 0 || last == 0) return 39;  // the fixed root of FAT12/16 never grows
    const FatGeometry& g = store.Geometry;
    std::uint32_t cluster = 0;
    if (!store.Table.Allocate(last, cluster)) return 39;
    std::vector<std::uint8_t> zeros(g.ClusterSize, 0);
    if (!store.Image.Write(g.ClusterAt(cluster), zeros.data(), zeros.size()) || !store.Table.Flush()) return 5;
    offset = g.ClusterAt(cluster);
    return 0;
}

bool FatRemoveEntry(FatStore& store, const FatSlot& slot) {
    const std::uint8_t mark = kDeleted;
    for (std::uint64_t at : slot.LongNames) {
        if (!store.Image.Write(at, &mark, 1)) return false;
    }
    return store.Image.Write(slot.Offset, &mark, 1);
}

std::uint32_t FatNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    std::uint32_t date = std::uint32_t(year - 1980) << 9 | std::uint32_t(local.tm_mon + 1) << 5 | std::uint32_t(local.tm_mday);
    std::uint32_t time = std::uint32_t(local.tm_hour) << 11 | std::uint32_t(local.tm_min) << 5 | std::uint32_t(local.tm_sec / 2);
    return date << 16 | time;
}

void FatNewEntry(std::uint8_t raw[32], const std::uint8_t packed[11], std::uint8_t attr, std::uint32_t time) {
    std::memset(raw, 0, 32);
    std::memcpy(raw, packed, 11);
    raw[11] = attr;
    Put16(raw + 14, time & 0xFFFF);
    Put16(raw + 16, time >> 16);
    Put16(raw + 18, time >> 16);
    Put16(raw + 22, time & 0xFFFF);
    Put16(raw + 24, time >> 16);
}
