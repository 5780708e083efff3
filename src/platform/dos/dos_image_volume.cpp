#include "platform/dos/dos_image_volume.h"

#include <algorithm>
#include <utility>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_names.h"
#include "platform/process/terminate.h"

namespace {

FatPath PartsOf(const DosPath& path) {
    FatPath parts;
    for (const DosPart& part : path.Parts) parts.push_back(part.Name);
    return parts;
}

bool Dots(const std::string& name) {
    return name == "." || name == "..";
}

class ImageVolume final : public DosVolume {
public:
    ImageVolume(std::unique_ptr<FatVolume> fat, std::string path) : fat_(std::move(fat)), path_(std::move(path)) {}

    FatVolume& Fat() { return *fat_; }
    const std::string& ImagePath() const { return path_; }

    std::uint16_t OpenRead(const DosPath& path, SysFile& file) override {
        if (path.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = ParentIsDirectory(path); error != 0) return error;
        FatEntry e;
        if (std::uint16_t error = fat_->Stat(PartsOf(path), e); error != 0) return error;
        // As DOS opens a file for reading and writing: a read-only file, a
        // directory, a system file or a label does not open.
        if ((e.Attr & (AttrReadOnly | AttrSystem | AttrVolume | AttrDirectory)) != 0) return DosAccessDenied;
        return fat_->OpenRead(PartsOf(path), file.Fd);
    }

    std::uint16_t Create(const DosPath& path, SysFile& file) override {
        if (std::uint16_t error = NewEntry(path); error != 0) return error;
        return fat_->Create(PartsOf(path), file.Fd);
    }

    std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) override {
        return fat_->Read(file.Fd, buffer, bytes, done);
    }
    std::uint16_t Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) override {
        return fat_->Write(file.Fd, buffer, bytes, done);
    }
    std::uint16_t Close(SysFile& file) override { return fat_->Close(file.Fd); }
    std::uint16_t Discard(SysFile& file) override { return fat_->Discard(file.Fd); }
    std::int64_t FileSize(const SysFile& file) override { return fat_->FileSize(file.Fd); }

    std::uint16_t Rename(const DosPath& from, const DosPath& to) override {
        if (from.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = ParentIsDirectory(from); error != 0) return error;
        FatEntry e;
        if (std::uint16_t error = fat_->Stat(PartsOf(from), e); error != 0) return error;
        if (to.Drive != from.Drive) return DosNotSameDevice;
        if (to.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = NewEntry(to); error != 0) return error;
        return fat_->Rename(PartsOf(from), PartsOf(to));
    }

    std::uint16_t Erase(const DosPath& path) override {
        if (path.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = ParentIsDirectory(path); error != 0) return error;
        FatEntry e;
        if (std::uint16_t error = fat_->Stat(PartsOf(path), e); error != 0) return error;
        if ((e.Attr & (AttrReadOnly | AttrDirectory | AttrVolume)) != 0) return DosAccessDenied;
        if (fat_->ReadOnly()) return DosImageReadOnly(*fat_);
        return fat_->Erase(PartsOf(path));
    }

    std::uint16_t ChangeDir(const DosPath& path) override {
        if (std::uint16_t error = Directory(path); error != 0) return error;
        DosDrives[path.Drive].Cwd = PartsOf(path);
        return 0;
    }

    std::uint16_t MakeDir(const DosPath& path) override {
        if (path.Parts.empty()) return DosAccessDenied;
        if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
        if (std::uint16_t error = NewEntry(path); error != 0) return error;
        return fat_->MakeDir(PartsOf(path));
    }

    std::uint16_t RemoveDir(const DosPath& path, std::string_view lastTyped) override {
        if (std::uint16_t error = Directory(path); error != 0) return error;
        FatPath parts = PartsOf(path);
        const std::vector<std::string>& cwd = DosDrives[path.Drive].Cwd;
        if (cwd.size() >= parts.size() && std::equal(parts.begin(), parts.end(), cwd.begin())) {
            return DosCurrentDirectory;
        }
        if (parts.empty() || lastTyped == "." || lastTyped == "..") return DosAccessDenied;
        if (fat_->ReadOnly()) return DosImageReadOnly(*fat_);
        return fat_->RemoveDir(parts);
    }

    std::int64_t FreeBytes() override { return fat_->FreeBytes(); }
    std::int64_t TotalBytes() override { return fat_->TotalBytes(); }

    // 0 when the path names a directory of the image.
    std::uint16_t Directory(const DosPath& path) {
        if (path.Parts.empty()) return 0;
        if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
        FatEntry e;
        if (fat_->Stat(PartsOf(path), e) != 0 || (e.Attr & AttrDirectory) == 0) return DosPathNotFound;
        return 0;
    }

private:
    // The parent of an entry path: the entry must be in a directory that exists.
    std::uint16_t ParentIsDirectory(const DosPath& path) {
        DosPath parent = path;
        parent.Parts.pop_back();
        return Directory(parent);
    }

    // What a name a command makes must be, as on a host drive: a valid 8.3
    // name that is no device, in a directory that exists, on a disk that
    // takes writes.
    std::uint16_t NewEntry(const DosPath& path) {
        if (path.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = ParentIsDirectory(path); error != 0) return error;
        if (!DosAcceptableNewName(path.Parts.back().Name)) return DosPathNotFound;
        FatEntry e;
        if (fat_->Stat(PartsOf(path), e) == 0) return DosAccessDenied;
        if (fat_->ReadOnly()) return DosImageReadOnly(*fat_);
        return 0;
    }

    std::unique_ptr<FatVolume> fat_;
    std::string path_;
};

// The mounted images by drive. A volume stays mounted until its drive is
// made anew.
std::unique_ptr<ImageVolume> images[DosDriveCount];

// A created file that is not closed yet is dropped from its disk when the
// program ends meanwhile, whatever ends it.
void DropCreatedFiles() {
    for (const std::unique_ptr<ImageVolume>& image : images) {
        if (image != nullptr) image->Fat().DropCreatedAtEnd();
    }
}

ImageVolume* ImageOf(int drive) {
    if (drive < 0 || drive >= DosDriveCount) return nullptr;
    return images[drive].get();
}

}  // namespace

FatVolume* DosImageOf(int drive) {
    ImageVolume* image = ImageOf(drive);
    return image != nullptr ? &image->Fat() : nullptr;
}

DosVolume* DosImageVolumeOf(int drive) {
    return ImageOf(drive);
}

bool DosMountImage(int drive, const std::string& imagePath, std::string& why) {
    static bool hooked = false;
    if (!hooked) {
        SysAddSignalSafeExitHook(DropCreatedFiles);
        hooked = true;
    }
    if (images[drive] != nullptr && images[drive]->ImagePath() == imagePath) return true;
    images[drive].reset();
    std::unique_ptr<FatVolume> fat = FatVolume::Mount(imagePath, why);
    if (fat == nullptr) return false;
    images[drive] = std::make_unique<ImageVolume>(std::move(fat), imagePath);
    return true;
}

void DosUnmountImage(int drive) {
    images[drive].reset();
}

std::uint16_t DosImageDirectory(const DosPath& path) {
    ImageVolume* image = ImageOf(path.Drive);
    return image == nullptr ? DosInvalidDrive : image->Directory(path);
}

std::uint16_t DosImageEntries(const DosPath& dir, std::vector<FatEntry>& entries) {
    entries.clear();
    if (std::uint16_t error = DosImageDirectory(dir); error != 0) return error;
    if (std::uint16_t error = DosImageOf(dir.Drive)->List(PartsOf(dir), entries); error != 0) return error;
    // "." and ".." first, as the disk holds them; the rest by name, as a
    // host directory's search hands them out.
    std::stable_sort(entries.begin(), entries.end(), [](const FatEntry& a, const FatEntry& b) {
        bool aDots = Dots(a.Name);
        bool bDots = Dots(b.Name);
        if (aDots != bDots) return aDots;
        if (aDots) return false;
        return a.Name < b.Name;
    });
    return 0;
}
