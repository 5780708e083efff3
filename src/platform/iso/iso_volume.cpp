/*
 * Opens a CD image and looks up paths in it. Open checks the image step by step and hands out a
 * volume only when its block size, space and root directory hold up. Visit, Stat and OpenFile all
 * begin with Walk, which goes down from the root one name at a time, reading each directory afresh
 * through IsoDirectory; List is a Visit that collects. Nothing found on a walk is kept for the
 * next call.
 */
#include "platform/iso/iso_volume.h"

#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/iso/iso_blocks.h"
#include "platform/iso/iso_directory.h"

namespace {

// libiso9660 reports damage it meets on standard error, which is the screen
// here; what it says is told through the results instead.
void IsoQuiet(cdio_log_level_t, const char*) {}

std::string Trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Where a walk along a path ended: the entry and where its data lie.
struct IsoVolume::Found {
    IsoEntry Entry;
    std::vector<IsoExtent> Extents;
};

// Defined here, where IsoBlocks is complete: the header only declares it, and destroying the
// unique_ptr needs the full type.
IsoVolume::~IsoVolume() = default;

std::unique_ptr<IsoVolume> IsoVolume::Open(const std::string& imagePath, std::string& why) {
    cdio_log_set_handler(IsoQuiet);
    struct stat info {};
    if (stat(imagePath.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // A FIFO or a device of another kind could block the open or the reads.
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        why = "not an image file";
        return nullptr;
    }
    // Opened and closed again only so that errno can say why a file cannot be read; the library
    // opens the path by itself.
    int fd = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    close(fd);

    std::unique_ptr<IsoVolume> volume(new IsoVolume());
    auto blocks = std::make_unique<IsoBlocks>();
    // No extension: only the primary volume descriptor's tree is read.
    blocks->Iso = iso9660_open_ext(imagePath.c_str(), ISO_EXTENSION_NONE);
    iso9660_pvd_t pvd {};
    if (blocks->Iso == nullptr || !iso9660_ifs_read_pvd(blocks->Iso, &pvd)) {
        why = kIsoNoFileSystem;
        return nullptr;
    }
    if (iso9660_get_pvd_block_size(&pvd) != static_cast<int>(kIsoBlockBytes)) {
        why = "a block size other than 2048 bytes";
        return nullptr;
    }
    int space = iso9660_get_pvd_space_size(&pvd);
    if (space <= 0) {
        why = "a volume of no blocks";
        return nullptr;
    }
    blocks->VolumeBlocks = static_cast<std::uint32_t>(space);
    volume->sizeBytes_ = std::uint64_t(blocks->VolumeBlocks) * kIsoBlockBytes;

    const iso9660_dir_t& root = pvd.root_directory_record;
    volume->root_ = IsoDataOf(root);
    // A root at block 20 with 4096 bytes takes two blocks, so the volume must have at least 22.
    if (IsoBlocksFor(volume->root_.Bytes) + volume->root_.Block > blocks->VolumeBlocks) {
        why = "a root directory outside the volume";
        return nullptr;
    }
    volume->rootEntry_.Directory = true;
    volume->rootEntry_.Size = volume->root_.Bytes;
    volume->rootEntry_.Recorded = IsoRecordedDate(root.recording_time);

    // The library allocates this string, so Trimmed copies it before it is freed; both accept
    // null.
    char* label = iso9660_get_volume_id(&pvd);
    volume->label_ = Trimmed(label);
    std::free(label);
    volume->blocks_ = std::move(blocks);
    return volume;
}

// Found holds the last entry reached, so an empty path gives the root itself. The depth check must
// come before the loop because it also bounds ancestors: 64 names and the root fill its 65 slots
// at most.
IsoStatus IsoVolume::Walk(const IsoPath& path, Found& found) {
    found.Entry = rootEntry_;
    found.Extents.assign(1, root_);
    if (path.size() > kIsoMaxDepth) return IsoStatus::ReadFault;
    // The directories walked through, so that one whose extent is an
    // ancestor's (a loop) is refused rather than entered.
    std::uint32_t ancestors[kIsoMaxDepth + 1];
    std::size_t depth = 0;
    ancestors[depth++] = root_.Block;
    IsoEntry entry;
    std::vector<IsoExtent> extents;
    for (std::size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        if (!found.Entry.Directory) return IsoStatus::PathNotFound;
        IsoDirectory dir(*blocks_, found.Extents.front());
        bool matched = false;
        while (dir.Next(entry, extents)) {
            if (entry.Name == path[i]) {
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Damage is reported first: a name not met in a directory that could not be read to
            // its end may still be in it.
            if (dir.Status() != IsoStatus::Ok) return dir.Status();
            // For the path A, B, C a missing C is FileNotFound, a missing B PathNotFound.
            return last ? IsoStatus::FileNotFound : IsoStatus::PathNotFound;
        }
        if (entry.Directory) {
            // Directories are told apart by their first block alone, the root's included.
            if (std::find(ancestors, ancestors + depth, extents.front().Block) != ancestors + depth) {
                return IsoStatus::ReadFault;
            }
            ancestors[depth++] = extents.front().Block;
        }
        found.Entry = std::move(entry);
        found.Extents.swap(extents);
    }
    return IsoStatus::Ok;
}

IsoStatus IsoVolume::Visit(const IsoPath& dirPath, const std::function<bool(const IsoEntry&)>& visit) {
    Found found;
    IsoStatus status = Walk(dirPath, found);
    // The last name should be a directory here, so its absence counts as a missing path.
    if (status != IsoStatus::Ok) return status == IsoStatus::FileNotFound ? IsoStatus::PathNotFound : status;
    if (!found.Entry.Directory) return IsoStatus::NotADirectory;
    IsoDirectory dir(*blocks_, found.Extents.front());
    IsoEntry entry;
    std::vector<IsoExtent> extents;
    while (dir.Next(entry, extents)) {
        // Stopping early is a success, even if damage lies further on.
        if (!visit(entry)) return IsoStatus::Ok;
    }
    return dir.Status();
}

IsoStatus IsoVolume::List(const IsoPath& dir, std::vector<IsoEntry>& entries) {
    entries.clear();
    return Visit(dir, [&entries](const IsoEntry& entry) {
        entries.push_back(entry);
        return true;
    });
}

IsoStatus IsoVolume::Stat(const IsoPath& path, IsoEntry& entry) {
    Found found;
    IsoStatus status = Walk(path, found);
    // On failure the caller's entry stays as it was.
    if (status == IsoStatus::Ok) entry = std::move(found.Entry);
    return status;
}

IsoStatus IsoVolume::OpenFile(const IsoPath& path, IsoFile& file) {
    Found found;
    IsoStatus status = Walk(path, found);
    if (status != IsoStatus::Ok) return status;
    if (found.Entry.Directory) return IsoStatus::NotAFile;
    // Reached only after a successful walk to a file, so a failed call leaves file unchanged. The
    // block reader is borrowed; the volume keeps owning it.
    file.blocks_ = blocks_.get();
    file.size_ = found.Entry.Size;
    file.extents_ = std::move(found.Extents);
    return IsoStatus::Ok;
}
