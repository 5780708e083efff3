#include "platform/dos/dos_image_volume.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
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

// The matches of a search in one image directory, read whole, in the order
// handed out: "." and ".." first as the disk holds them, the rest by name,
// as a host directory's search hands them out.
class ImageSearch final : public DosSearch {
public:
    explicit ImageSearch(std::vector<FatEntry> matches) : matches_(std::move(matches)) {}

    bool Next(SysSearchRec& rec) override {
        if (next_ == matches_.size()) return false;
        const FatEntry& e = matches_[next_++];
        rec.Attr = e.Attr;
        rec.Size = e.Size;
        rec.Time = e.Time;
        CsAssign(rec.Name, e.Name);
        return true;
    }
    std::int64_t MatchCount() override { return static_cast<std::int64_t>(matches_.size()); }

private:
    std::vector<FatEntry> matches_;
    std::size_t next_ = 0;
};

class ImageVolume final : public DosVolume {
public:
    ImageVolume(int drive, std::unique_ptr<FatVolume> fat, std::string path)
        : drive_(drive), fat_(std::move(fat)), path_(std::move(path)) {}

    std::uint16_t StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) override {
        if (mask.Parts.empty() || mask.Trailing) {
            std::uint16_t error = Checked(mask, Need::Directory);
            return error != 0 ? error : DosNoMoreFiles;
        }
        DosPath dir = DosDirectoryOf(mask);
        if (std::uint16_t error = Checked(dir, Need::Directory); error != 0) return error;
        std::vector<FatEntry> entries;
        if (std::uint16_t error = fat_->List(PartsOf(dir), entries); error != 0) return error;
        FcbName fcb = HostFcbForm(mask.Parts.back().Name);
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
        search = std::make_unique<ImageSearch>(std::move(matches));
        return 0;
    }

    bool CwdView(std::vector<DosPart>& parts) override {
        // The image's names are its own: the directory is its names.
        for (const std::string& name : DosDrives[drive_].Cwd) parts.push_back(DosPart{name, name});
        return true;
    }

    std::uint16_t ChangeDir(const DosPath& path) override {
        if (std::uint16_t error = Checked(path, Need::Directory); error != 0) return error;
        DosDrives[drive_].Cwd = PartsOf(path);
        return 0;
    }

    bool HostPathOf(const DosPath&, std::string&) override { return false; }
    bool HostCwd(std::string&) override { return false; }

    std::uint16_t OpenRead(const DosPath& path, SysFile& file) override {
        if (std::uint16_t error = Checked(path, Need::Opens); error != 0) return error;
        return fat_->OpenRead(PartsOf(path), file.Fd);
    }

    std::uint16_t Create(const DosPath& path, SysFile& file) override {
        if (std::uint16_t error = Checked(path, Need::New); error != 0) return error;
        return fat_->Create(PartsOf(path), file.Fd);
    }

    std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        return fat_ != nullptr ? fat_->Read(file.Fd, buffer, bytes, done) : DosBadHandle;
    }
    std::uint16_t Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        return fat_ != nullptr ? fat_->Write(file.Fd, buffer, bytes, done) : DosBadHandle;
    }
    std::uint16_t Close(SysFile& file) override { return fat_ != nullptr ? fat_->Close(file.Fd) : DosBadHandle; }
    std::uint16_t Discard(SysFile& file) override { return fat_ != nullptr ? fat_->Discard(file.Fd) : DosBadHandle; }
    std::int64_t FileSize(const SysFile& file) override { return fat_ != nullptr ? fat_->FileSize(file.Fd) : 0; }

    // Copies between the image and a host file inside the kernel, one call
    // per run of contiguous clusters; a source in another image goes
    // through the buffer.
    std::uint16_t CopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done) override {
        done = 0;
        int source = DosVolumeOf(from.Drive).HostDescriptor(from);
        if (fat_ == nullptr || source < 0) return DosInvalidFunction;
        // No more clusters are taken than the source has bytes left.
        off_t at = lseek(source, 0, SEEK_CUR);
        struct stat st {};
        if (at < 0 || fstat(source, &st) != 0) return DosInvalidFunction;
        if (at >= st.st_size) return 0;
        return fat_->CopyIn(to.Fd, source, std::min<std::int64_t>(most, st.st_size - at), done);
    }
    std::uint16_t CopyOutTo(SysFile& from, int hostFd, std::int64_t most, std::int64_t& done) override {
        done = 0;
        return fat_ != nullptr ? fat_->CopyOut(from.Fd, hostFd, most, done) : DosInvalidFunction;
    }

    std::uint16_t Rename(const DosPath& from, const DosPath& to) override {
        if (std::uint16_t error = Checked(from, Need::Existing); error != 0) return error;
        if (to.Drive != from.Drive) return DosNotSameDevice;
        if (std::uint16_t error = Checked(to, Need::New); error != 0) return error;
        return fat_->Rename(PartsOf(from), PartsOf(to));
    }

    std::uint16_t Erase(const DosPath& path) override {
        if (std::uint16_t error = Checked(path, Need::Erasable); error != 0) return error;
        return fat_->Erase(PartsOf(path));
    }

    std::uint16_t MakeDir(const DosPath& path) override {
        if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
        if (std::uint16_t error = Checked(path, Need::New); error != 0) return error;
        return fat_->MakeDir(PartsOf(path));
    }

    std::uint16_t RemoveDir(const DosPath& path, std::string_view lastTyped) override {
        if (std::uint16_t error = Checked(path, Need::Directory); error != 0) return error;
        FatPath parts = PartsOf(path);
        const std::vector<std::string>& cwd = DosDrives[drive_].Cwd;
        if (cwd.size() >= parts.size() && std::equal(parts.begin(), parts.end(), cwd.begin())) {
            return DosCurrentDirectory;
        }
        if (parts.empty() || lastTyped == "." || lastTyped == "..") return DosAccessDenied;
        if (fat_->ReadOnly()) return DosImageReadOnly(*fat_);
        return fat_->RemoveDir(parts);
    }

    std::int64_t FreeBytes() override { return fat_ != nullptr ? fat_->FreeBytes() : -1; }
    std::int64_t TotalBytes() override { return fat_ != nullptr ? fat_->TotalBytes() : -1; }

    DosEmulatorMount EmulatorMount() override {
        if (fat_ == nullptr) return DosEmulatorMount{};
        FatLayout layout = fat_->Layout();
        DosEmulatorMount m;
        m.Kind = layout.Partitioned ? DosEmulatorKind::HardDiskImage : DosEmulatorKind::FloppyImage;
        m.HostPath = path_;
        m.FatBits = layout.Bits;
        m.SectorSize = layout.SectorSize;
        m.HeldByOther = fat_->ReadOnlyWhy() == FatReadOnlyWhy::Held;
        return m;
    }

    // Handing the image over syncs it and gives up its lock; taking it back
    // takes the lock again (read-only when another program holds it then)
    // and forgets every cache, so the image is read afresh.
    void HandOver() override {
        if (fat_ != nullptr) fat_->Release();
    }
    void TakeBack() override {
        if (fat_ != nullptr) fat_->Reacquire();
    }

    void DropCreatedAtEnd() override {
        if (fat_ != nullptr) fat_->DropCreatedAtEnd();
    }

private:
    enum class Need {
        Directory,  // a directory that exists
        Existing,   // an entry that exists
        Opens,      // a file that DOS opens for reading and writing
        Erasable,   // a file that may be erased
        New,        // a name for a new entry
    };

    // Whether the path meets the need, with one walk of the image; 0 or the
    // DOS error code.
    std::uint16_t Checked(const DosPath& path, Need need) {
        if (fat_ == nullptr) return DosReadFault;
        std::size_t count = path.Parts.size();
        if (need == Need::Directory) {
            if (count == 0) return 0;
            if (DosDirectoryTextLength(path, count) > DosMaxDirectoryText) return DosPathNotFound;
            FatEntry e;
            if (fat_->Stat(PartsOf(path), e) != 0 || (e.Attr & AttrDirectory) == 0) return DosPathNotFound;
            return 0;
        }
        if (count == 0) return DosAccessDenied;
        if (DosDirectoryTextLength(path, count - 1) > DosMaxDirectoryText) return DosPathNotFound;
        FatEntry e;
        std::uint16_t found = fat_->Stat(PartsOf(path), e);
        if (need == Need::New) {
            if (found != 0 && found != DosFileNotFound) return found;
            if (!DosNewNameAccepted(path.Parts.back().Name)) return DosPathNotFound;
            if (found == 0) return DosAccessDenied;
            return fat_->ReadOnly() ? DosImageReadOnly(*fat_) : 0;
        }
        if (found != 0) return found;
        // As DOS opens a file for reading and writing: a read-only file, a
        // directory, a system file or a label does not open; nor is a
        // read-only file, a directory or a label erased.
        if (need == Need::Opens && (e.Attr & (AttrReadOnly | AttrSystem | AttrVolume | AttrDirectory)) != 0) {
            return DosAccessDenied;
        }
        if (need == Need::Erasable) {
            if ((e.Attr & (AttrReadOnly | AttrDirectory | AttrVolume)) != 0) return DosAccessDenied;
            if (fat_->ReadOnly()) return DosImageReadOnly(*fat_);
        }
        return 0;
    }

    int drive_;
    std::unique_ptr<FatVolume> fat_;
    std::string path_;
};

}  // namespace

std::unique_ptr<DosVolume> DosMakeImageVolume(int drive, const std::string& imagePath, std::string& why) {
    std::unique_ptr<FatVolume> fat = FatVolume::Mount(imagePath, why);
    if (fat == nullptr) return nullptr;
    return std::make_unique<ImageVolume>(drive, std::move(fat), imagePath);
}
