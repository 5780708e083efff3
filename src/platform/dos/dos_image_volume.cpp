// A FAT disk image as a drive: its own names, attributes and dates, through
// the FAT library.

#include "platform/dos/dos_image_volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/dos/dos_listed_search.h"
#include "platform/fat/fat_volume.h"
#include "platform/host/names_83.h"

namespace {

FatPath PartsOf(const DosPath& path) {
    FatPath parts;
    for (const DosPart& part : path.Parts) parts.push_back(part.Name);
    return parts;
}

bool Dots(const std::string& name) {
    return name == "." || name == "..";
}

// An open file of the image: the FAT library's handle.
class ImageFile final : public DosFile {
public:
    ImageFile(FatVolume& fat, int handle) : fat_(fat), handle_(handle) {}

    std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        return fat_.Read(handle_, buffer, bytes, done);
    }
    std::uint16_t Write(const void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        return fat_.Write(handle_, buffer, bytes, done);
    }
    std::int64_t Size() override { return fat_.FileSize(handle_); }
    // A FAT file holds at most 4 GiB less a byte.
    std::uint16_t Seek(std::int64_t offset) override {
        if (offset < 0 || offset > 0xFFFFFFFFLL) return DosInvalidFunction;
        return fat_.Seek(handle_, static_cast<std::uint32_t>(offset));
    }
    std::uint16_t Truncate(std::int64_t size) override {
        if (size < 0 || size > 0xFFFFFFFFLL) return DosDiskFull;
        return fat_.Truncate(handle_, static_cast<std::uint32_t>(size));
    }
    std::uint16_t Close() override { return fat_.Close(handle_); }
    std::uint16_t Discard() override { return fat_.Discard(handle_); }

    // Copies between the image and a host file inside the kernel, one call
    // per run of contiguous clusters; a source in another image goes
    // through the buffer.
    std::uint16_t CopyIn(DosFile& from, std::int64_t most, std::int64_t& done) override {
        done = 0;
        int source = from.HostDescriptor();
        if (source < 0) return DosInvalidFunction;
        // No more clusters are taken than the source has bytes left.
        off_t at = lseek(source, 0, SEEK_CUR);
        struct stat st {};
        if (at < 0 || fstat(source, &st) != 0) return DosInvalidFunction;
        if (at >= st.st_size) return 0;
        return fat_.CopyIn(handle_, source, std::min<std::int64_t>(most, st.st_size - at), done);
    }
    std::uint16_t CopyOutTo(int hostFd, std::int64_t most, std::int64_t& done) override {
        done = 0;
        return fat_.CopyOut(handle_, hostFd, most, done);
    }

private:
    FatVolume& fat_;
    int handle_;
};

class ImageVolume final : public DosVolume {
public:
    ImageVolume(std::unique_ptr<FatVolume> fat, std::string path) : DosVolume(std::move(path)), fat_(std::move(fat)) {}

    std::uint16_t Lookup(const DosPath& path, DosNode& node) override {
        FatEntry e;
        std::uint16_t found = fat_->Stat(PartsOf(path), e);
        if (found == DosFileNotFound) return 0;
        if (found != 0) return found;
        node.Exists = true;
        node.Attr = e.Attr;
        return 0;
    }

    // The matches in one image directory, read whole, in the order handed
    // out: "." and ".." first as the disk holds them, the rest by name, as
    // a host directory's search hands them out.
    std::uint16_t StartSearch(const DosPath& dir, std::string_view mask, std::uint8_t attr,
                              std::unique_ptr<DosSearch>& search) override {
        std::vector<FatEntry> entries;
        if (std::uint16_t error = fat_->List(PartsOf(dir), entries); error != 0) return error;
        FcbName fcb = HostFcbForm(mask);
        std::vector<FatEntry> matches;
        for (FatEntry& e : entries) {
            if (!HostSearchWants(e.Attr, attr) || !HostMaskMatches(fcb, HostFcbForm(e.Name))) continue;
            matches.push_back(std::move(e));
        }
        std::stable_sort(matches.begin(), matches.end(), [](const FatEntry& a, const FatEntry& b) {
            bool aDots = Dots(a.Name);
            bool bDots = Dots(b.Name);
            if (aDots != bDots) return aDots;
            if (aDots) return false;
            return a.Name < b.Name;
        });
        std::size_t count = matches.size();
        search = DosMakeListedSearch(count, [matches = std::move(matches)](std::size_t i, SysSearchRec& rec) {
            const FatEntry& e = matches[i];
            rec.Attr = e.Attr;
            rec.Size = e.Size;
            rec.Time = e.Time;
            CsAssign(rec.Name, e.Name);
        });
        return 0;
    }

    bool CwdView(std::vector<DosPart>& parts) override {
        // The image's names are its own: the directory is its names.
        for (const std::string& name : cwd_) parts.push_back(DosPart{name, name});
        return true;
    }

    std::uint16_t ChangeDir(const DosPath& path) override {
        cwd_ = PartsOf(path);
        return 0;
    }
    void ToRoot() override { cwd_.clear(); }

    std::uint16_t OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        int handle = -1;
        if (std::uint16_t error = fat_->OpenRead(PartsOf(path), handle); error != 0) return error;
        file = std::make_unique<ImageFile>(*fat_, handle);
        return 0;
    }

    std::uint16_t OpenToRead(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        int handle = -1;
        if (std::uint16_t error = fat_->OpenToRead(PartsOf(path), handle); error != 0) return error;
        file = std::make_unique<ImageFile>(*fat_, handle);
        return 0;
    }
    std::uint16_t OpenWrite(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        int handle = -1;
        if (std::uint16_t error = fat_->OpenWrite(PartsOf(path), handle); error != 0) return error;
        file = std::make_unique<ImageFile>(*fat_, handle);
        return 0;
    }
    std::uint16_t Create(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        int handle = -1;
        if (std::uint16_t error = fat_->Create(PartsOf(path), handle); error != 0) return error;
        file = std::make_unique<ImageFile>(*fat_, handle);
        return 0;
    }
    // A program served the drive finds its new file by name while it writes
    // it, as DOS makes one: the entry is made at once, empty and with no
    // cluster (a copy's new file gets its entry only at its close), and the
    // file is then written as an existing one.
    std::uint16_t CreateNamed(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        int handle = -1;
        if (std::uint16_t error = fat_->Create(PartsOf(path), handle); error != 0) return error;
        if (std::uint16_t error = fat_->Close(handle); error != 0) return error;
        return OpenWrite(path, file);
    }

    std::uint16_t Rename(const DosPath& from, const DosPath& to) override {
        return fat_->Rename(PartsOf(from), PartsOf(to));
    }
    std::uint16_t Erase(const DosPath& path) override { return fat_->Erase(PartsOf(path)); }
    std::uint16_t MakeDir(const DosPath& path) override { return fat_->MakeDir(PartsOf(path)); }
    std::uint16_t RemoveDir(const DosPath& path) override { return fat_->RemoveDir(PartsOf(path)); }

    // The refusal of a write to an image mounted read-only, its cause noted:
    // another program holds the image, its file may not be written, it lies
    // on a read-only mount, or its file system is larger than its partition.
    std::uint16_t WriteRefusal() override {
        if (!fat_->ReadOnly()) return 0;
        switch (fat_->ReadOnlyWhy()) {
            case FatReadOnlyWhy::Held:
                DosNoteCause(SysCause::ImageHeld);
                break;
            case FatReadOnlyWhy::ReadOnlyMount:
                DosNoteCause(SysCause::ReadOnlyMount);
                break;
            case FatReadOnlyWhy::Oversized:
                DosNoteCause(SysCause::ImageOversized);
                break;
            case FatReadOnlyWhy::Replaced:
                DosNoteCause(SysCause::ImageReplaced);
                break;
            default:
                DosNoteCause(SysCause::ImageReadOnlyFile);
                break;
        }
        return DosAccessDenied;
    }

    // No partition table, and no larger than the largest floppy disk.
    bool FloppyDisk() override {
        struct stat st;
        return !fat_->Layout().Partitioned && stat(Source().c_str(), &st) == 0 &&
               st.st_size <= DosLargestFloppyBytes;
    }

    std::int64_t FreeBytes() override { return fat_->FreeBytes(); }
    std::int64_t TotalBytes() override { return fat_->TotalBytes(); }

    DosEmulatorMount EmulatorMount() override {
        FatLayout layout = fat_->Layout();
        DosEmulatorMount m;
        m.Kind = layout.Partitioned ? DosEmulatorKind::HardDiskImage : DosEmulatorKind::FloppyImage;
        m.HostPath = Source();
        m.FatBits = layout.Bits;
        m.SectorSize = layout.SectorSize;
        m.HeldByOther = fat_->ReadOnlyWhy() == FatReadOnlyWhy::Held;
        return m;
    }

    // The emulator reads the image's own 8.3 names, as the DOS view does.
    DosEmulatorName EmulatorName(const DosPath& path) override {
        DosEmulatorName name;
        name.Plain = true;
        for (const DosPart& part : path.Parts) name.Below += "\\" + part.Name;
        return name;
    }

    // Handing the image over syncs it and gives up its lock; taking it back
    // takes the lock again (read-only when another program holds it then)
    // and forgets every cache, so the image is read afresh.
    void HandOver() override { fat_->Release(); }
    void TakeBack() override { fat_->Reacquire(); }
    void DropCreatedAtEnd() override { fat_->DropCreatedAtEnd(); }

private:
    std::unique_ptr<FatVolume> fat_;
    std::vector<std::string> cwd_;  // the image's names from the root down
};

}  // namespace

DosMadeVolume DosMakeImageVolume(const std::string& imagePath) {
    DosMadeVolume made;
    std::unique_ptr<FatVolume> fat = FatVolume::Mount(imagePath, made.Why);
    if (fat != nullptr) {
        made.Volume = std::make_unique<ImageVolume>(std::move(fat), imagePath);
        made.OfKind = true;
    } else {
        // The FAT library's words for a file whose first sector is no boot
        // sector of its and no partition table that leads to one: nothing
        // says it was meant for a FAT image. Any other reason is the image's.
        made.OfKind = made.Why != "no FAT file system";
    }
    return made;
}
