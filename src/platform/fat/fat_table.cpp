// The file allocation table through a cache of a few FAT sectors.
//
// A 2 GiB FAT32 volume has a FAT of megabytes; listing it reads only the
// sectors its chains pass through, so the cache is small and fixed. An entry
// is read byte by byte through the cache, which keeps the FAT12 entries that
// straddle two sectors simple. The least recently used sector is evicted,
// written to every copy if changed: a chain written early is not yet reached
// by any directory entry, so it is at worst lost clusters.

#include "platform/fat/fat_table.h"

#include <algorithm>

#include "platform/fat/fat_bytes.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_volume.h"

namespace {

constexpr std::size_t kCachedSectors = 16;
constexpr std::size_t kScanBytes = 64 * 1024;
constexpr std::size_t kMaxPointedFree = 1024;

}  // namespace

FatTable::FatTable(FatImage& image, const FatGeometry& geometry) : image_(image), geometry_(geometry) {
    cache_.resize(kCachedSectors);
}

bool FatTable::WriteBack(CachedSector& sector) {
    if (!sector.Dirty) return true;
    if (conflicted_) return false;
    std::uint64_t at = geometry_.FatStart + sector.Index * geometry_.SectorSize;
    onDisk_.resize(sector.Bytes.size());
    if (!image_.Read(at, onDisk_.data(), onDisk_.size())) return false;
    if (onDisk_ != sector.Disk) {
        if (!Merge(sector)) {
            conflicted_ = true;
            return false;
        }
        // Its clusters taken or freed elsewhere too: counted afresh.
        freeCount_ = -1;
    }
    for (std::uint32_t copy = 0; copy < geometry_.FatCount; ++copy) {
        if (!image_.Write(at + copy * geometry_.FatBytes, sector.Bytes.data(), sector.Bytes.size())) return false;
    }
    sector.Disk = sector.Bytes;
    sector.Dirty = false;
    return true;
}

bool FatTable::Merge(CachedSector& sector) {
    // An entry is the unit: the nibbles of a FAT12 entry (entry = nibble / 3,
    // counted from the start of the FAT), the bytes of a FAT16 or FAT32 one.
    const bool nibbles = geometry_.Bits == 12;
    const std::uint64_t start = sector.Index * geometry_.SectorSize;
    const std::uint64_t firstEntry = nibbles ? start * 2 / 3 : start / (geometry_.Bits / 8);
    auto entryOf = [&](std::size_t unit) {
        return static_cast<std::size_t>((nibbles ? (start * 2 + unit) / 3 : (start + unit) / (geometry_.Bits / 8)) -
                                        firstEntry);
    };
    const std::size_t units = sector.Bytes.size() * (nibbles ? 2 : 1);
    auto unitOf = [&](const std::vector<std::uint8_t>& bytes, std::size_t unit) {
        if (!nibbles) return bytes[unit];
        std::uint8_t b = bytes[unit / 2];
        return static_cast<std::uint8_t>(unit % 2 == 0 ? b & 0x0F : b >> 4);
    };
    ours_.assign(entryOf(units - 1) + 1, false);
    theirs_.assign(ours_.size(), false);
    for (std::size_t u = 0; u < units; ++u) {
        std::uint8_t was = unitOf(sector.Disk, u);
        if (unitOf(sector.Bytes, u) != was) ours_[entryOf(u)] = true;
        if (unitOf(onDisk_, u) != was) theirs_[entryOf(u)] = true;
    }
    for (std::size_t e = 0; e < ours_.size(); ++e) {
        if (ours_[e] && theirs_[e]) return false;
    }
    // Each entry that we left alone is taken as the other program left it.
    for (std::size_t u = 0; u < units; ++u) {
        if (ours_[entryOf(u)]) continue;
        if (!nibbles) {
            sector.Bytes[u] = onDisk_[u];
            continue;
        }
        std::uint8_t& b = sector.Bytes[u / 2];
        std::uint8_t theirs = unitOf(onDisk_, u);
        b = static_cast<std::uint8_t>(u % 2 == 0 ? (b & 0xF0) | theirs : (b & 0x0F) | theirs << 4);
    }
    return true;
}

std::uint8_t* FatTable::Byte(std::uint64_t offset, bool forWrite) {
    std::uint64_t index = offset / geometry_.SectorSize;
    CachedSector* slot = nullptr;
    if (recent_ != nullptr && recent_->Index == index) {  // a walk stays in one sector for long
        if (forWrite) recent_->Dirty = true;
        return recent_->Bytes.data() + offset % geometry_.SectorSize;
    }
    for (CachedSector& s : cache_) {
        if (s.Index == index) {
            slot = &s;
            break;
        }
        if (slot == nullptr || s.Used < slot->Used) slot = &s;
    }
    if (slot->Index != index) {
        if (!WriteBack(*slot)) return nullptr;
        slot->Bytes.resize(geometry_.SectorSize);
        slot->Index = UINT64_MAX;
        if (!image_.Read(geometry_.FatStart + index * geometry_.SectorSize, slot->Bytes.data(), slot->Bytes.size())) {
            return nullptr;
        }
        slot->Disk = slot->Bytes;
        slot->Index = index;
    }
    slot->Used = ++clock_;
    recent_ = slot;
    if (forWrite) slot->Dirty = true;
    return slot->Bytes.data() + offset % geometry_.SectorSize;
}

bool FatTable::Get(std::uint32_t cluster, std::uint32_t& value) {
    if (cluster > geometry_.ClusterCount + 1) return false;
    value = 0;
    if (geometry_.Bits == 12) {
        std::uint64_t at = std::uint64_t(cluster) * 3 / 2;
        const std::uint8_t* lo = Byte(at, false);
        if (lo == nullptr) return false;
        std::uint32_t low = *lo;
        const std::uint8_t* hi = Byte(at + 1, false);
        if (hi == nullptr) return false;
        std::uint32_t pair = low | std::uint32_t(*hi) << 8;
        value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
        return true;
    }
    int bytes = geometry_.Bits / 8;
    std::uint64_t at = std::uint64_t(cluster) * bytes;
    for (int i = 0; i < bytes; ++i) {
        const std::uint8_t* b = Byte(at + i, false);
        if (b == nullptr) return false;
        value |= std::uint32_t(*b) << (8 * i);
    }
    if (geometry_.Bits == 32) value &= 0x0FFFFFFF;
    return true;
}

bool FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
    if (cluster < 2 || cluster > geometry_.ClusterCount + 1) return false;
    std::uint32_t old = 0;
    if (!Get(cluster, old)) return false;
    if (geometry_.Bits == 12) {
        std::uint64_t at = std::uint64_t(cluster) * 3 / 2;
        std::uint8_t* lo = Byte(at, true);
        if (lo == nullptr) return false;
        if (cluster & 1) {
            *lo = std::uint8_t((*lo & 0x0F) | (value & 0x0F) << 4);
        } else {
            *lo = std::uint8_t(value);
        }
        std::uint8_t* hi = Byte(at + 1, true);
        if (hi == nullptr) return false;
        if (cluster & 1) {
            *hi = std::uint8_t(value >> 4);
        } else {
            *hi = std::uint8_t((*hi & 0xF0) | ((value >> 8) & 0x0F));
        }
    } else {
        int bytes = geometry_.Bits / 8;
        std::uint64_t at = std::uint64_t(cluster) * bytes;
        if (geometry_.Bits == 32) {  // the top four bits are reserved and kept
            const std::uint8_t* top = Byte(at + 3, false);
            if (top == nullptr) return false;
            value = (value & 0x0FFFFFFF) | std::uint32_t(*top & 0xF0) << 24;
        }
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t* b = Byte(at + i, true);
            if (b == nullptr) return false;
            *b = std::uint8_t(value >> (8 * i));
        }
    }
    if (freeCount_ >= 0) {
        bool wasFree = old == 0;
        bool isFree = (value & 0x0FFFFFFF) == 0;
        if (wasFree && !isFree) --freeCount_;
        if (!wasFree && isFree) ++freeCount_;
    }
    return true;
}

bool FatTable::Flush() {
    for (CachedSector& s : cache_) {
        if (!WriteBack(s)) return false;
    }
    return true;
}

std::uint16_t FatTable::Next(std::uint32_t cluster, std::uint32_t& next) {
    std::uint32_t value = 0;
    if (!geometry_.InRange(cluster) || !Get(cluster, value)) return kFatReadFault;
    std::uint32_t endMark = geometry_.Bits == 12 ? 0xFF8 : geometry_.Bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
    if (value >= endMark) {
        next = 0;
        return kFatOk;
    }
    if (!geometry_.InRange(value)) return kFatReadFault;
    next = value;
    return kFatOk;
}

bool FatTable::Allocate(std::uint32_t previous, std::uint32_t& cluster) {
    if (FreeClusters() <= 0) return false;  // known full: no walk over the whole FAT for each write
    if (pointedFree_.size() >= kMaxPointedFree) return false;  // too damaged to tell what is free
    std::uint32_t count = geometry_.ClusterCount;
    std::uint32_t start = geometry_.InRange(nextFree_) ? nextFree_ : 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t c = 2 + (start - 2 + i) % count;
        std::uint32_t value = 0;
        if (!Get(c, value)) return false;
        if (value != 0 || std::find(pointedFree_.begin(), pointedFree_.end(), c) != pointedFree_.end()) continue;
        if (!Set(c, EndOfChain())) return false;
        if (previous != 0 && !Set(previous, c)) return false;
        cluster = c;
        nextFree_ = geometry_.InRange(c + 1) ? c + 1 : 2;
        return true;
    }
    if (freeCount_ > 0) freeCount_ = 0;
    return false;
}

bool FatTable::CutAfter(std::uint32_t cluster) {
    std::uint32_t next = 0;
    if (Next(cluster, next) != 0) return false;
    return next == 0 || (Set(cluster, EndOfChain()) && FreeChain(next));
}

bool FatTable::FreeChain(std::uint32_t first) {
    std::uint32_t cluster = geometry_.InRange(first) ? first : 0;
    for (std::uint32_t steps = 0; cluster != 0 && steps < geometry_.ClusterCount; ++steps) {
        std::uint32_t next = 0;
        if (Next(cluster, next) != 0) next = 0;  // a broken chain is freed as far as it goes
        if (!Set(cluster, 0)) return false;
        cluster = next;
    }
    return true;
}

std::int64_t FatTable::FreeClusters() {
    if (freeCount_ >= 0) return freeCount_;
    pointedFree_.clear();
    std::int64_t free = 0;
    // A link of a damaged chain into a free cluster: that cluster is kept
    // from new files, since freeing the damaged chain would take it along.
    auto note = [&](std::uint32_t value, bool targetFree) {
        if (!geometry_.InRange(value) || !targetFree) return;
        if (pointedFree_.size() < kMaxPointedFree) pointedFree_.push_back(value);
    };
    if (geometry_.Bits == 12) {  // a FAT of a few kilobytes
        for (std::uint32_t c = 2; c - 2 < geometry_.ClusterCount; ++c) {
            std::uint32_t value = 0;
            if (!Get(c, value)) return -1;
            if (value == 0) ++free;
            std::uint32_t target = 1;
            if (geometry_.InRange(value) && !Get(value, target)) return -1;
            note(value, target == 0);
        }
    } else {
        // Read straight through in large pieces, once the cache holds nothing newer.
        if (!Flush()) return -1;
        const std::uint64_t width = std::uint64_t(geometry_.Bits) / 8;
        std::vector<std::uint8_t> piece(kScanBytes);
        const std::uint64_t end = std::uint64_t(geometry_.ClusterCount) + 2;
        auto valueAt = [&](const std::uint8_t* e) {
            std::uint32_t value = std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8;
            if (width == 4) value |= (std::uint32_t(e[2]) | std::uint32_t(e[3] & 0x0F) << 8) << 16;
            return value;
        };
        for (std::uint64_t c = 2; c < end;) {
            std::uint64_t count = std::min<std::uint64_t>(end - c, kScanBytes / width);
            if (!image_.Read(geometry_.FatStart + c * width, piece.data(), count * width)) return -1;
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint32_t value = valueAt(piece.data() + i * width);
                if (value == 0) ++free;
                if (!geometry_.InRange(value)) continue;
                // Chains run forward mostly: the next entry is in this piece.
                std::uint32_t target = 1;
                if (value >= c && value < c + count) {
                    target = valueAt(piece.data() + (value - c) * width);
                } else if (!Get(value, target)) {
                    return -1;
                }
                note(value, target == 0);
            }
            c += count;
        }
    }
    freeCount_ = free;
    return free;
}

bool FatTable::WriteFsInfo() {
    if (geometry_.FsInfoAt == 0) return true;
    std::int64_t free = FreeClusters();
    std::uint8_t fields[8];
    FatPut32(fields, free < 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(free));
    FatPut32(fields + 4, nextFree_);
    std::size_t count = geometry_.InRange(nextFree_) ? 8 : 4;
    return image_.Write(geometry_.FsInfoAt + 488, fields, count);
}

void FatTable::Drop() {
    for (CachedSector& s : cache_) {
        s.Index = UINT64_MAX;
        s.Dirty = false;
    }
    recent_ = nullptr;
    conflicted_ = false;
    freeCount_ = -1;
    pointedFree_.clear();
    nextFree_ = 0;
    std::uint8_t hint[4];
    if (geometry_.FsInfoAt != 0 && image_.Read(geometry_.FsInfoAt + 492, hint, sizeof hint) &&
        geometry_.InRange(FatLe32(hint))) {
        nextFree_ = FatLe32(hint);
    }
}
