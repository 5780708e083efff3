// The FAT volume: Mount, and each operation as steps on the image in the
// order that keeps it whole if it stops after any of them.
//
//   new file     entry (empty, no clusters); data and FAT as written; at
//                Close the FAT copies, sync, then the entry's start and size
//   make dir     a free entry found (the directory grown first if full), the
//                new cluster with "." and "..", the FAT copies, sync, the entry
//   delete       the long-name entries, the short entry, sync, the clusters
//   rename       in place: the long-name entries, then the new name; into
//                another directory: room made there first, the old entry
//                removed, sync, the entry written there, ".." set right
//
// An interruption leaves at worst clusters no entry reaches, which fsck frees.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/fat/fat_boot.h"
#include "platform/fat/fat_directory.h"
#include "platform/fat/fat_files.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/fat_volume.h"

namespace {

constexpr std::uint8_t kReadOnlyAttr = 0x01;
constexpr std::uint8_t kArchiveAttr = 0x20;

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

class FatImageVolume final : public FatVolume {
public:
    FatImageVolume() : table_(image_, geometry_), store_{image_, geometry_, table_} {}

    bool Start(const std::string& imagePath, std::string& why) {
        if (!image_.Open(imagePath, why)) return false;
        if (!FatFindFileSystem(image_, geometry_, why)) return false;
        image_.Confine(geometry_.Start, geometry_.Start + geometry_.Bytes);
        return true;
    }

    bool ReadOnly() const override { return image_.ReadOnly(); }
    FatLayout Layout() const override { return {geometry_.Bits, geometry_.Start != 0, geometry_.SectorSize}; }

    std::uint16_t List(const FatPath& dir, std::vector<FatEntry>& entries) override {
        entries.clear();
        FatDir at = 0;
        if (std::uint16_t error = FindDir(dir, dir.size(), at)) return error;
        bool root = dir.empty();
        return FatWalk(store_, at, [&](const FatSlot& slot) {
            // A name that starts with a space cannot be named, nor . and .. in the root.
            if ((slot.Attr() & kFatVolumeLabel) != 0 || slot.Raw[0] == ' ' || (root && FatIsDot(slot))) return true;
            entries.push_back(EntryOf(slot));
            return true;
        });
    }

    std::uint16_t Stat(const FatPath& path, FatEntry& entry) override {
        if (path.empty()) {
            entry = FatEntry{};
            entry.Attr = kFatDirectory;
            return 0;
        }
        FatDir parent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        entry = EntryOf(slot);
        return 0;
    }

    std::uint16_t OpenRead(const FatPath& path, int& handle) override {
        FatDir parent = 0;
        FatSlot slot;
        if (path.empty()) return 5;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        if ((slot.Attr() & (kFatDirectory | kFatVolumeLabel)) != 0) return 5;
        handle = handles_.Take();
        if (handle < 0) return 4;
        FatOpenFile& file = *handles_.Get(handle);
        file.EntryOffset = slot.Offset;
        file.First = slot.StartCluster(geometry_);
        file.Size = slot.Size();
        return 0;
    }

    std::uint16_t Create(const FatPath& path, int& handle) override {
        std::uint8_t packed[11];
        FatDir parent = 0;
        std::uint64_t offset = 0;
        if (std::uint16_t error = PrepareNewEntry(path, packed, parent, offset)) return error;
        handle = handles_.Take();
        if (handle < 0) return 4;
        // Known to the signal path before the entry is written: dropped
        // early, it marks a free entry deleted, which is harmless.
        FatOpenFile& file = *handles_.Get(handle);
        file.EntryOffset = offset;
        file.Created = true;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::uint8_t raw[32];
        FatNewEntry(raw, packed, kArchiveAttr, FatNow());
        if (!image_.Write(offset, raw, sizeof raw)) {
            Release(file);
            return 5;
        }
        return Finish();
    }

    std::uint16_t Read(int handle, void* buffer, std::size_t count, std::size_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return 6;
        if (file->Created) return 5;
        return FatFileRead(store_, *file, buffer, count, done);
    }

    std::uint16_t Write(int handle, const void* buffer, std::size_t count, std::size_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return 6;
        if (!file->Created) return 5;
        return FatFileWrite(store_, *file, buffer, count, done);
    }

    std::int64_t FileSize(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        return file == nullptr ? -1 : file->Size;
    }

    std::uint16_t Close(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return 6;
        if (!file->Created) {
            Release(*file);
            return 0;
        }
        // Until the entry is final the signal path may still drop it.
        struct ReleaseAtEnd {
            FatImageVolume& Volume;
            FatOpenFile& File;
            ~ReleaseAtEnd() { Volume.Release(File); }
        } release{*this, *file};
        // The chain reaches the disk, every copy of the FAT, before the entry points at it.
        if (!table_.Flush() || !table_.WriteFsInfo() || !image_.Sync()) return 5;
        std::uint8_t tail[12];
        std::uint32_t now = FatNow();
        Put16(tail, file->First >> 16);
        Put16(tail + 2, now & 0xFFFF);
        Put16(tail + 4, now >> 16);
        Put16(tail + 6, file->First & 0xFFFF);
        Put16(tail + 8, file->Size & 0xFFFF);
        Put16(tail + 10, file->Size >> 16);
        if (!image_.Write(file->EntryOffset + 20, tail, sizeof tail)) return 5;
        return image_.Sync() ? 0 : 5;
    }

    std::uint16_t Discard(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return 6;
        if (!file->Created) return 5;
        FatSlot slot;
        slot.Offset = file->EntryOffset;
        bool removed = FatRemoveEntry(store_, slot) && image_.Sync();
        std::uint32_t first = file->First;
        Release(*file);
        if (!removed || !table_.FreeChain(first)) return 5;
        return Finish();
    }

    void DropCreatedAtEnd() override {
        const std::uint8_t deleted = 0xE5;
        for (const FatOpenFile& file : handles_.Files) {
            if (file.Used && file.Created) (void)image_.Write(file.EntryOffset, &deleted, 1);
        }
    }

    std::uint16_t Rename(const FatPath& from, const FatPath& to) override {
        if (ReadOnly()) return 5;
        if (from.empty() || to.empty()) return 5;
        FatDir oldParent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(from, oldParent, slot)) return error;
        if (FatIsDot(slot) || (slot.Attr() & kFatVolumeLabel) != 0) return 5;
        bool isDir = (slot.Attr() & kFatDirectory) != 0;
        if (isDir && to.size() > from.size() && std::equal(from.begin(), from.end(), to.begin())) return 5;
        std::uint8_t packed[11];
        FatDir newParent = 0;
        std::uint64_t offset = 0;
        bool sameDir = false;
        if (std::uint16_t error = FindDir(to, to.size() - 1, newParent)) return error;
        sameDir = newParent == oldParent;
        if (sameDir) {
            if (!FatPackName(to.back(), packed, true) || FatIsDotName(packed)) return 5;
            FatSlot existing;
            std::uint16_t found = FatFind(store_, newParent, packed, existing);
            if (found == 0) return 5;
            if (found != 2) return found;
            // The long names go first: a short entry alone is whole, a long name alone is not.
            const std::uint8_t mark = 0xE5;
            for (std::uint64_t at : slot.LongNames) {
                if (!image_.Write(at, &mark, 1)) return 5;
            }
            std::uint8_t name[13];
            std::memcpy(name, packed, 11);
            name[11] = slot.Raw[11];
            name[12] = 0;  // no lower-case flags: the new name is as written
            if (!image_.Write(slot.Offset, name, sizeof name)) return 5;
            return Finish();
        }
        if (std::uint16_t error = PrepareNewEntry(to, packed, newParent, offset)) return error;
        std::uint8_t raw[32];
        std::memcpy(raw, slot.Raw, 32);
        std::memcpy(raw, packed, 11);
        raw[12] = 0;
        if (!FatRemoveEntry(store_, slot) || !image_.Sync()) return 5;
        if (!image_.Write(offset, raw, sizeof raw)) return 5;
        if (isDir) {
            std::uint32_t first = slot.StartCluster(geometry_);
            if (geometry_.InRange(first)) {
                std::uint8_t dots[64];
                std::uint64_t at = geometry_.ClusterAt(first);
                if (image_.Read(at, dots, sizeof dots)) {
                    FatSlot dotDot;
                    std::memcpy(dotDot.Raw, dots + 32, 32);
                    if (FatIsDot(dotDot) && dotDot.Raw[1] == '.') {
                        std::uint32_t parentCluster = newParent == FatRootDir(geometry_) ? 0 : newParent;
                        std::uint8_t cluster[2];
                        Put16(cluster, parentCluster >> 16);
                        if (!image_.Write(at + 32 + 20, cluster, 2)) return 5;
                        Put16(cluster, parentCluster & 0xFFFF);
                        if (!image_.Write(at + 32 + 26, cluster, 2)) return 5;
                    }
                }
            }
        }
        return Finish();
    }

    std::uint16_t Erase(const FatPath& path) override {
        if (ReadOnly()) return 5;
        if (path.empty()) return 5;
        FatDir parent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        if ((slot.Attr() & (kFatDirectory | kFatVolumeLabel | kReadOnlyAttr)) != 0) return 5;
        return RemoveWithClusters(slot);
    }

    std::uint16_t MakeDir(const FatPath& path) override {
        std::uint8_t packed[11];
        FatDir parent = 0;
        std::uint64_t offset = 0;
        if (std::uint16_t error = PrepareNewEntry(path, packed, parent, offset)) return error;
        std::uint32_t cluster = 0;
        if (!table_.Allocate(0, cluster)) return 39;
        std::uint32_t now = FatNow();
        std::vector<std::uint8_t> content(geometry_.ClusterSize, 0);
        std::uint8_t name[11];
        std::memset(name, ' ', 11);
        name[0] = '.';
        FatSlot dot;
        FatNewEntry(dot.Raw, name, kFatDirectory, now);
        dot.SetStartCluster(cluster);
        std::memcpy(content.data(), dot.Raw, 32);
        name[1] = '.';
        FatNewEntry(dot.Raw, name, kFatDirectory, now);
        dot.SetStartCluster(parent == FatRootDir(geometry_) ? 0 : parent);
        std::memcpy(content.data() + 32, dot.Raw, 32);
        if (!image_.Write(geometry_.ClusterAt(cluster), content.data(), content.size())) return 5;
        if (!table_.Flush() || !image_.Sync()) return 5;
        FatSlot entry;
        FatNewEntry(entry.Raw, packed, kFatDirectory, now);
        entry.SetStartCluster(cluster);
        if (!image_.Write(offset, entry.Raw, 32)) return 5;
        return Finish();
    }

    std::uint16_t RemoveDir(const FatPath& path) override {
        if (ReadOnly()) return 5;
        if (path.empty()) return 5;
        FatDir parent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        if ((slot.Attr() & kFatDirectory) == 0 || FatIsDot(slot)) return 5;
        std::uint32_t first = slot.StartCluster(geometry_);
        if (!geometry_.InRange(first)) return 5;
        bool empty = true;
        std::uint16_t error = FatWalk(store_, first, [&](const FatSlot& inner) {
            if (FatIsDot(inner)) return true;
            empty = false;
            return false;
        });
        if (error != 0) return error;
        if (!empty) return 5;
        return RemoveWithClusters(slot);
    }

    std::int64_t FreeBytes() override {
        std::int64_t free = table_.FreeClusters();
        return free < 0 ? -1 : free * geometry_.ClusterSize;
    }

    std::int64_t TotalBytes() override { return std::int64_t(geometry_.ClusterCount) * geometry_.ClusterSize; }

private:
    void Release(FatOpenFile& file) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        file.Used = false;
        file.Created = false;
    }

    static bool FatIsDotName(const std::uint8_t* packed) { return packed[0] == '.'; }

    FatEntry EntryOf(const FatSlot& slot) const {
        FatEntry entry;
        entry.Name = FatUnpackName(slot.Raw);
        entry.Attr = slot.Attr();
        entry.Size = (slot.Attr() & kFatDirectory) != 0 ? 0 : slot.Size();
        entry.Time = slot.Time();
        return entry;
    }

    // The directory named by the first count components of path.
    std::uint16_t FindDir(const FatPath& path, std::size_t count, FatDir& dir) {
        dir = FatRootDir(geometry_);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t packed[11];
            if (!FatPackName(path[i], packed, false)) return 3;
            FatSlot slot;
            std::uint16_t error = FatFind(store_, dir, packed, slot);
            if (error == 2) return 3;
            if (error != 0) return error;
            if ((slot.Attr() & kFatDirectory) == 0) return 3;
            dir = FatDirOf(geometry_, slot.StartCluster(geometry_));
            if (dir != 0 && !geometry_.InRange(dir)) return 100;
        }
        return 0;
    }

    std::uint16_t FindEntry(const FatPath& path, FatDir& parent, FatSlot& slot) {
        if (std::uint16_t error = FindDir(path, path.size() - 1, parent)) return error;
        std::uint8_t packed[11];
        if (!FatPackName(path.back(), packed, false)) return 2;
        return FatFind(store_, parent, packed, slot);
    }

    // For a new entry at path: its packed name, its directory, and a free
    // entry there (the directory grown if it must be).
    std::uint16_t PrepareNewEntry(const FatPath& path, std::uint8_t packed[11], FatDir& parent, std::uint64_t& offset) {
        if (ReadOnly()) return 5;
        if (path.empty()) return 5;
        if (std::uint16_t error = FindDir(path, path.size() - 1, parent)) return error;
        if (!FatPackName(path.back(), packed, true) || FatIsDotName(packed)) return 5;
        FatSlot existing;
        std::uint16_t found = FatFind(store_, parent, packed, existing);
        if (found == 0) return 5;
        if (found != 2) return found;
        return FatFreeSlot(store_, parent, offset);
    }

    std::uint16_t RemoveWithClusters(const FatSlot& slot) {
        if (!FatRemoveEntry(store_, slot) || !image_.Sync()) return 5;
        if (!table_.FreeChain(slot.StartCluster(geometry_))) return 5;
        return Finish();
    }

    // The end of every changing operation: the FAT copies, FSInfo, sync.
    std::uint16_t Finish() {
        if (!table_.Flush() || !table_.WriteFsInfo() || !image_.Sync()) return 5;
        return 0;
    }

    FatImage image_;
    FatGeometry geometry_;
    FatTable table_;
    FatStore store_;
    FatHandles handles_;
};

}  // namespace

std::unique_ptr<FatVolume> FatVolume::Mount(const std::string& imagePath, std::string& why) {
    auto volume = std::make_unique<FatImageVolume>();
    if (!volume->Start(imagePath, why)) return nullptr;
    return volume;
}
