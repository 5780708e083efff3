// The FAT volume: Mount, and each operation as steps on the image in the
// order that keeps it whole if it stops after any of them.
//
//   new file     a free entry held (marked deleted if it was never used);
//                data and FAT as written; at Close the FAT copies, sync,
//                the name and the entry looked for afresh, then the whole
//                entry, so the name appears only with the data there
//   rewrite      data in place and clusters taken as written; at Close the
//                FAT copies, sync, then the entry's start, size, archive bit
//                and time; the entry first when the file became shorter
//   make dir     a free entry found (the directory grown first if full), the
//                new cluster with "." and "..", the FAT copies, sync, the entry
//   delete       the short entry with its long name, sync, the clusters
//   rename       in place: the new name with the long name gone, in one
//                write; into another directory: room made there first, the
//                old entry removed, sync, a directory's ".." set right, sync,
//                the entry written there
//
// An interruption leaves at worst clusters no entry reaches, which fsck frees;
// a rewrite, also a chain longer than its entry's size (never shorter),
// which fsck cuts back to the size: the file as it was, or as rewritten.
// Each operation finds its path once, then makes its checks in one order:
// what is missing, then what may not be touched, then a read-only volume.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/fat/fat_boot.h"
#include "platform/fat/fat_bytes.h"
#include "platform/fat/fat_directory.h"
#include "platform/fat/fat_files.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/fat_volume.h"

namespace {

constexpr std::uint8_t kReadOnlyAttr = 0x01;
constexpr std::uint8_t kSystemAttr = 0x04;
constexpr std::uint8_t kArchiveAttr = 0x20;

class FatImageVolume final : public FatVolume {
public:
    FatImageVolume() : table_(image_, geometry_), store_{image_, geometry_, table_} {}

    bool Start(const std::string& imagePath, std::string& why) {
        if (!image_.Open(imagePath, why)) return false;
        if (!FatFindFileSystem(image_, geometry_, why)) return false;
        image_.Confine(geometry_.Start, geometry_.End());
        if (geometry_.Oversized()) {
            image_.MakeReadOnly(FatReadOnlyWhy::Oversized);
            std::fprintf(stderr, "dosfm: %s: %s; it is only read\n", imagePath.c_str(),
                         FatReadOnlyText(FatReadOnlyWhy::Oversized));
        }
        table_.Drop();
        return true;
    }

    bool ReadOnly() const override { return image_.ReadOnly(); }
    FatReadOnlyWhy ReadOnlyWhy() const override { return image_.ReadOnlyWhy(); }

    std::uint16_t Release() override {
        std::uint16_t error = Finish();
        image_.Release();
        return error;
    }

    void Reacquire() override {
        image_.Reacquire();
        Fresh();
    }
    FatLayout Layout() const override { return {geometry_.Bits, geometry_.Start != 0, geometry_.SectorSize}; }

    std::uint16_t List(const FatPath& dir, std::vector<FatEntry>& entries) override {
        Fresh();
        entries.clear();
        FatDir at = 0;
        if (std::uint16_t error = FindDir(dir, dir.size(), at)) return error;
        bool root = dir.empty();
        return FatWalk(store_, at, [&](const FatSlot& slot) {
            // A name that starts with a space cannot be named, nor . and .. in the root.
            if ((slot.Attr() & kFatVolumeLabel) != 0 || slot.Raw[0] == ' ' || (root && FatIsDot(slot))) return true;
            if (FatOddName(slot)) return true;
            entries.push_back(EntryOf(slot));
            return true;
        });
    }

    std::uint16_t Stat(const FatPath& path, FatEntry& entry) override {
        Fresh();
        if (path.empty()) {
            entry = FatEntry{};
            entry.Attr = kFatDirectory;
            return kFatOk;
        }
        FatDir parent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        entry = EntryOf(slot);
        return kFatOk;
    }

    std::uint16_t OpenRead(const FatPath& path, int& handle) override {
        // As DOS opens a file for reading and writing: a read-only file, a
        // system file, a directory or a label does not open.
        return Open(path, handle, kReadOnlyAttr | kSystemAttr | kFatDirectory | kFatVolumeLabel);
    }

    std::uint16_t OpenToRead(const FatPath& path, int& handle) override {
        return Open(path, handle, kFatDirectory | kFatVolumeLabel);
    }

    // An existing file whose attributes hold none of those that keep it shut.
    std::uint16_t Open(const FatPath& path, int& handle, std::uint8_t shut) {
        Fresh();
        FatDir parent = 0;
        FatSlot slot;
        if (path.empty()) return kFatAccessDenied;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        if ((slot.Attr() & shut) != 0) return kFatAccessDenied;
        handle = handles_.Take();
        if (handle < 0) return kFatNoHandleLeft;
        FatOpenFile& file = *handles_.Get(handle);
        file.EntryOffset = slot.Offset;
        file.First = slot.StartCluster(geometry_);
        file.Size = slot.Size();
        return kFatOk;
    }

    std::uint16_t OpenWrite(const FatPath& path, int& handle) override {
        if (std::uint16_t error = OpenRead(path, handle)) return error;
        if (image_.ReadOnly()) {
            Release(*handles_.Get(handle));
            return kFatAccessDenied;
        }
        FatOpenFile& file = *handles_.Get(handle);
        file.Writable = true;
        file.StoredSize = file.Size;
        file.StoredFirst = file.First;
        return kFatOk;
    }

    std::uint16_t Create(const FatPath& path, int& handle) override {
        Fresh();
        std::uint8_t packed[11];
        FatDir parent = 0;
        std::uint64_t offset = 0;
        if (path.empty()) return kFatAccessDenied;
        if (std::uint16_t error = FindDir(path, path.size() - 1, parent)) return error;
        if (std::uint16_t error = NewEntryIn(parent, path.back(), packed, offset)) return error;
        // A never-used entry ends the directory for every reader: held for a
        // file, it is marked deleted, so that an entry written after it while
        // this file is open is still found.
        std::uint8_t first = 0;
        const std::uint8_t deleted = kDeletedMark;
        if (!image_.Read(offset, &first, 1) || (first == 0 && !image_.Write(offset, &deleted, 1))) {
            return kFatAccessDenied;
        }
        handle = handles_.Take();
        if (handle < 0) return kFatNoHandleLeft;
        FatOpenFile& file = *handles_.Get(handle);
        file.EntryOffset = offset;
        file.Parent = parent;
        std::memcpy(file.Name, packed, sizeof file.Name);
        file.Created = true;
        return Finish();
    }

    std::uint16_t Read(int handle, void* buffer, std::size_t count, std::size_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        return FatFileRead(store_, *file, buffer, count, done);
    }

    std::uint16_t Write(int handle, const void* buffer, std::size_t count, std::size_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (!file->Created && !file->Writable) return kFatAccessDenied;
        file->Changed = true;
        return FatFileWriteAt(store_, *file, buffer, count, done);
    }

    std::uint16_t Seek(int handle, std::uint32_t offset) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        file->Position = offset;
        return kFatOk;
    }

    std::uint16_t Truncate(int handle, std::uint32_t size) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (!file->Created && !file->Writable) return kFatAccessDenied;
        file->Changed = true;
        return FatFileTruncate(store_, *file, size);
    }

    std::uint16_t CopyOut(int handle, int hostFd, std::int64_t most, std::int64_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (file->Created) return kFatAccessDenied;
        std::size_t moved = 0;
        std::uint16_t error = FatFileCopyOut(store_, *file, hostFd, Step(most), moved);
        done = static_cast<std::int64_t>(moved);
        return error;
    }

    std::uint16_t CopyIn(int handle, int hostFd, std::int64_t most, std::int64_t& done) override {
        done = 0;
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (!file->Created) return kFatAccessDenied;
        std::size_t moved = 0;
        std::uint16_t error = FatFileCopyIn(store_, *file, hostFd, Step(most), moved);
        done = static_cast<std::int64_t>(moved);
        return error;
    }

    std::int64_t FileSize(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        return file == nullptr ? -1 : file->Size;
    }

    std::uint16_t Close(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (file->Writable) return CloseWritten(*file);
        if (!file->Created) {
            Release(*file);
            return kFatOk;
        }
        // Until the entry is final the signal path may still drop it.
        struct ReleaseAtEnd {
            FatImageVolume& Volume;
            FatOpenFile& File;
            ~ReleaseAtEnd() { Volume.Release(File); }
        } release{*this, *file};
        // The chain reaches the disk, every copy of the FAT, before the entry
        // points at it. Clusters that another program took as well are its
        // own now: nothing of this file is kept. The free count is had
        // afresh, since another program may have written while it was open.
        table_.Recount();
        if (!table_.Flush() || !table_.WriteFsInfo() || !image_.Sync()) {
            if (!table_.Conflicted()) return kFatAccessDenied;
            table_.Drop();
            return kFatFileExists;
        }
        // Another program may have written the directory meanwhile: the name
        // given to one of its entries is not taken, and the entry held may
        // have gone to one of its files.
        FatSlot existing;
        std::uint16_t found = FatFind(store_, file->Parent, file->Name, existing);
        if (found == kFatOk) return GiveBack(*file) == kFatOk ? kFatFileExists : kFatAccessDenied;
        if (found != kFatFileNotFound) return found;
        std::uint8_t raw[32];
        if (!image_.Read(file->EntryOffset, raw, sizeof raw)) return kFatAccessDenied;
        if (raw[0] != 0 && raw[0] != kDeletedMark) {
            if (std::uint16_t error = FatFreeSlot(store_, file->Parent, file->EntryOffset, HeldEntries())) {
                return GiveBack(*file) == kFatOk ? error : kFatAccessDenied;
            }
            if (!image_.Sync()) return kFatAccessDenied;
        }
        FatSlot entry;
        FatNewEntry(entry.Raw, file->Name, kArchiveAttr, FatNow());
        entry.SetStartCluster(file->First);
        entry.SetSize(file->Size);
        file->Named = true;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!image_.Write(file->EntryOffset, entry.Raw, sizeof entry.Raw)) return kFatAccessDenied;
        return image_.Sync() ? kFatOk : kFatAccessDenied;
    }

    std::uint16_t Discard(int handle) override {
        FatOpenFile* file = handles_.Get(handle);
        if (file == nullptr) return kFatBadHandle;
        if (!file->Created) return kFatAccessDenied;
        std::uint16_t error = GiveBack(*file);
        Release(*file);
        return error;
    }

    void DropCreatedAtEnd() override {
        const std::uint8_t deleted = kDeletedMark;
        for (const FatOpenFile& file : handles_.Files) {
            if (file.Used && file.Created && file.Named) (void)image_.Write(file.EntryOffset, &deleted, 1);
        }
    }

    std::uint16_t Rename(const FatPath& from, const FatPath& to) override {
        Fresh();
        if (from.empty() || to.empty()) return kFatAccessDenied;
        FatDir oldParent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(from, oldParent, slot)) return error;
        FatDir newParent = 0;
        if (std::uint16_t error = FindDir(to, to.size() - 1, newParent)) return error;
        if (FatIsDot(slot) || (slot.Attr() & kFatVolumeLabel) != 0) return kFatAccessDenied;
        bool isDir = (slot.Attr() & kFatDirectory) != 0;
        if (newParent == oldParent) {
            std::uint8_t packed[11];
            if (std::uint16_t error = NameIn(newParent, to.back(), packed)) return error;
            std::uint8_t name[13];
            std::memcpy(name, packed, 11);
            name[11] = slot.Raw[11];
            name[12] = 0;  // no lower-case flags: the new name is as written
            // The long name goes with the same write where it lies beside its entry.
            if (!FatRenameEntry(store_, slot, name)) return kFatAccessDenied;
            return Finish();
        }
        if (isDir && WithinTree(newParent, slot.StartCluster(geometry_))) return kFatAccessDenied;
        std::uint8_t packed[11];
        std::uint64_t offset = 0;
        if (std::uint16_t error = NewEntryIn(newParent, to.back(), packed, offset)) return error;
        std::uint8_t raw[32];
        std::memcpy(raw, slot.Raw, 32);
        std::memcpy(raw, packed, 11);
        raw[12] = 0;
        // Between the steps the entry is nowhere, its clusters lost (a
        // directory's ".." is set while no entry reaches it): never in two places.
        if (!FatRemoveEntry(store_, slot) || !image_.Sync()) return kFatAccessDenied;
        if (isDir && (!PointDotDotAt(slot.StartCluster(geometry_), newParent) || !image_.Sync())) return kFatAccessDenied;
        if (!image_.Write(offset, raw, sizeof raw)) return kFatAccessDenied;
        return Finish();
    }

    std::uint16_t Erase(const FatPath& path) override {
        Fresh();
        if (path.empty()) return kFatAccessDenied;
        FatDir parent = 0;
        FatSlot slot;
        if (std::uint16_t error = FindEntry(path, parent, slot)) return error;
        if ((slot.Attr() & (kFatDirectory | kFatVolumeLabel | kReadOnlyAttr)) != 0) return kFatAccessDenied;
        if (ReadOnly()) return kFatAccessDenied;
        return RemoveWithClusters(slot);
    }

    std::uint16_t MakeDir(const FatPath& path) override {
        Fresh();
        std::uint8_t packed[11];
        FatDir parent = 0;
        std::uint64_t offset = 0;
        if (path.empty()) return kFatAccessDenied;
        if (std::uint16_t error = FindDir(path, path.size() - 1, parent)) return error;
        if (std::uint16_t error = NewEntryIn(parent, path.back(), packed, offset)) return error;
        std::uint32_t cluster = 0;
        if (!table_.Allocate(0, cluster)) return kFatDiskFull;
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
        if (!image_.Write(geometry_.ClusterAt(cluster), content.data(), content.size())) return kFatAccessDenied;
        if (!table_.Flush() || !image_.Sync()) return kFatAccessDenied;
        FatSlot entry;
        FatNewEntry(entry.Raw, packed, kFatDirectory, now);
        entry.SetStartCluster(cluster);
        if (!image_.Write(offset, entry.Raw, 32)) return kFatAccessDenied;
        return Finish();
    }

    std::uint16_t RemoveDir(const FatPath& path) override {
        Fresh();
        if (path.empty()) return kFatAccessDenied;
        FatDir parent = 0;
        FatSlot slot;
        std::uint16_t found = FindEntry(path, parent, slot);
        if (found == kFatFileNotFound || (found == kFatOk && (slot.Attr() & kFatDirectory) == 0)) return kFatPathNotFound;
        if (found != kFatOk) return found;
        if (FatIsDot(slot)) return kFatAccessDenied;
        std::uint32_t first = slot.StartCluster(geometry_);
        if (!geometry_.InRange(first)) return kFatAccessDenied;
        bool empty = true;
        std::uint16_t error = FatWalk(store_, first, [&](const FatSlot& inner) {
            if (FatIsDot(inner)) return true;
            empty = false;
            return false;
        });
        if (error != kFatOk) return error;
        if (!empty || ReadOnly()) return kFatAccessDenied;
        return RemoveWithClusters(slot);
    }

    std::int64_t FreeBytes() override {
        Fresh();
        std::int64_t free = table_.FreeClusters();
        return free < 0 ? -1 : free * geometry_.ClusterSize;
    }

    std::int64_t TotalBytes() override { return std::int64_t(geometry_.ClusterCount) * geometry_.ClusterSize; }

private:
    static constexpr std::uint8_t kDeletedMark = 0xE5;

    void Release(FatOpenFile& file) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        file.Used = false;
        file.Created = false;
        file.Named = false;
        file.Writable = false;
    }

    // The clusters of a created file that gets no name freed, the FAT
    // written back: nothing of it is left.
    std::uint16_t GiveBack(FatOpenFile& file) {
        if (file.First != 0 && !table_.FreeChain(file.First)) return kFatAccessDenied;
        file.First = 0;
        return Finish();
    }

    // The entries held for created files not closed yet.
    std::vector<std::uint64_t> HeldEntries() const {
        std::vector<std::uint64_t> held;
        for (const FatOpenFile& file : handles_.Files) {
            if (file.Used && file.Created) held.push_back(file.EntryOffset);
        }
        return held;
    }

    // An existing file written or cut: its entry gets the new start and
    // size, the archive bit and the local time, in the order that never has
    // it reach further than its chain.
    std::uint16_t CloseWritten(FatOpenFile& file) {
        struct ReleaseAtEnd {
            FatImageVolume& Volume;
            FatOpenFile& File;
            ~ReleaseAtEnd() { Volume.Release(File); }
        } release{*this, file};
        if (!file.Changed) return kFatOk;
        std::uint8_t attr = 0;
        if (!image_.Read(file.EntryOffset + 11, &attr, 1)) return kFatAccessDenied;
        attr |= kArchiveAttr;
        std::uint8_t tail[12];
        std::uint32_t now = FatNow();
        FatPut16(tail, file.First >> 16);
        FatPut16(tail + 2, now & 0xFFFF);
        FatPut16(tail + 4, now >> 16);
        FatPut16(tail + 6, file.First & 0xFFFF);
        FatPut32(tail + 8, file.Size);
        auto writeEntry = [&]() {
            return image_.Write(file.EntryOffset + 11, &attr, 1) &&
                   image_.Write(file.EntryOffset + 20, tail, sizeof tail) && image_.Sync();
        };
        auto writeChain = [&]() { return table_.Flush() && table_.WriteFsInfo() && image_.Sync(); };
        bool shorter = file.Size < file.StoredSize && file.First == file.StoredFirst;
        bool written = false;
        if (shorter) {
            written = writeEntry() && writeChain();
        } else {
            written = writeChain() && writeEntry();
        }
        return written ? kFatOk : kFatAccessDenied;
    }

    // Another program may have written the image since the last operation,
    // within the same tick of any clock: nothing read before is trusted, and
    // a path that names another file now mounts that one. A file being
    // created holds state of its own in the FAT cache, so the image is taken
    // to be ours while one is open; an open file reads along the clusters of
    // the image it was opened on, which stays while one is.
    void Fresh() {
        bool open = false;
        for (const FatOpenFile& file : handles_.Files) {
            if (file.Used && (file.Created || file.Writable)) return;
            open = open || file.Used;
        }
        if (image_.Replaced()) {
            if (open) {
                image_.MarkReplaced();
            } else {
                Remount();
            }
        }
        table_.Drop();
    }

    // The file now on the image's path in place of the one open; when it
    // holds no FAT file system that can be used, the volume only reads.
    void Remount() {
        FatImage fresh;
        FatGeometry geometry;
        std::string why;
        if (!fresh.Open(image_.Path(), why) || !FatFindFileSystem(fresh, geometry, why)) {
            image_.MarkReplaced();
            return;
        }
        image_.Adopt(fresh);
        geometry_ = geometry;
        image_.Confine(geometry_.Start, geometry_.End());
        if (geometry_.Oversized()) image_.MakeReadOnly(FatReadOnlyWhy::Oversized);
    }

    // A step of a kernel copy: no more than a file of FAT can hold.
    static std::size_t Step(std::int64_t most) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(most, 0, 0xFFFFFFFF));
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
            if (!FatPackName(path[i], packed, false)) return kFatPathNotFound;
            FatSlot slot;
            std::uint16_t error = FatFind(store_, dir, packed, slot);
            if (error == kFatFileNotFound) return kFatPathNotFound;
            if (error != kFatOk) return error;
            if ((slot.Attr() & kFatDirectory) == 0) return kFatPathNotFound;
            dir = FatDirOf(geometry_, slot.StartCluster(geometry_));
            if (dir != 0 && !geometry_.InRange(dir)) return kFatReadFault;
        }
        return kFatOk;
    }

    std::uint16_t FindEntry(const FatPath& path, FatDir& parent, FatSlot& slot) {
        if (std::uint16_t error = FindDir(path, path.size() - 1, parent)) return error;
        std::uint8_t packed[11];
        if (!FatPackName(path.back(), packed, false)) return kFatFileNotFound;
        return FatFind(store_, parent, packed, slot);
    }

    // The packed form of a name no entry of the directory has yet, on a
    // volume that takes writes.
    std::uint16_t NameIn(FatDir parent, const std::string& name, std::uint8_t packed[11]) {
        if (!FatPackName(name, packed, true) || FatIsDotName(packed)) return kFatPathNotFound;
        for (const FatOpenFile& file : handles_.Files) {
            if (file.Used && file.Created && file.Parent == parent && std::memcmp(file.Name, packed, 11) == 0) {
                return kFatAccessDenied;
            }
        }
        FatSlot existing;
        std::uint16_t found = FatFind(store_, parent, packed, existing);
        if (found == kFatOk) return kFatAccessDenied;
        if (found != kFatFileNotFound) return found;
        return ReadOnly() ? kFatAccessDenied : kFatOk;
    }

    // For a new entry of the name in the directory: its packed name and a
    // free entry there (the directory grown if it must be).
    std::uint16_t NewEntryIn(FatDir parent, const std::string& name, std::uint8_t packed[11], std::uint64_t& offset) {
        if (std::uint16_t error = NameIn(parent, name, packed)) return error;
        return FatFreeSlot(store_, parent, offset, HeldEntries());
    }

    // True when dir is the directory whose first cluster is moved, or lies
    // below it: followed up by the ".." of each directory to the root. A
    // chain of ".." that breaks or loops counts as within, so nothing moves.
    bool WithinTree(FatDir dir, std::uint32_t moved) {
        const FatDir root = FatRootDir(geometry_);
        FatLoopGuard guard;
        guard.Mark = dir;
        for (std::uint32_t steps = 0; dir != root; ++steps) {
            if (dir == moved) return true;
            if (steps > geometry_.ClusterCount || !geometry_.InRange(dir)) return true;
            FatSlot dotDot;
            if (!image_.Read(geometry_.ClusterAt(dir) + 32, dotDot.Raw, 32)) return true;
            if (!FatIsDot(dotDot) || dotDot.Raw[1] != '.') return true;
            dir = FatDirOf(geometry_, dotDot.StartCluster(geometry_));
            if (dir != root && guard.Loops(dir)) return true;
        }
        return false;
    }

    // Sets ".." of the moved directory to its new parent.
    bool PointDotDotAt(std::uint32_t first, FatDir newParent) {
        if (!geometry_.InRange(first)) return true;
        std::uint64_t at = geometry_.ClusterAt(first);
        FatSlot dotDot;
        if (!image_.Read(at + 32, dotDot.Raw, 32) || !FatIsDot(dotDot) || dotDot.Raw[1] != '.') return true;
        dotDot.SetStartCluster(newParent == FatRootDir(geometry_) ? 0 : newParent);
        return image_.Write(at + 32 + 20, dotDot.Raw + 20, 8);  // both halves of the cluster in one write
    }

    std::uint16_t RemoveWithClusters(const FatSlot& slot) {
        if (!FatRemoveEntry(store_, slot) || !image_.Sync()) return kFatAccessDenied;
        if (!table_.FreeChain(slot.StartCluster(geometry_))) return kFatAccessDenied;
        return Finish();
    }

    // The end of every changing operation: the FAT copies, FSInfo, sync.
    std::uint16_t Finish() {
        if (ReadOnly()) return kFatOk;
        if (!table_.Flush() || !table_.WriteFsInfo() || !image_.Sync()) return kFatAccessDenied;
        return kFatOk;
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
