// A CD image as a drive: its directories named for DOS, its files read,
// every write refused.

#include "platform/dos/dos_cd_volume.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/host/host_aliases.h"
#include "platform/host/names_83.h"
#include "platform/iso/iso_volume.h"

namespace {

// One entry of a directory with the DOS name it was given, its image name
// kept in the directory's pool: 32 bytes an entry beside the names.
struct CdName {
    std::int64_t Size = 0;
    std::uint32_t Time = 0;
    std::uint32_t IsoAt = 0;  // in CdDirectory::Pool
    std::uint16_t IsoLength = 0;
    std::uint8_t Attr = 0;
    char Dos[13] = {};  // the DOS name, NUL-ended
};

// A directory's entries by DOS name. The image never changes under the
// drive, so the names worked out once are the names for the whole run.
struct CdDirectory {
    IsoPath Path;
    std::uint32_t OwnTime = 0;  // the directory's own date, for "." and ".."
    std::vector<CdName> Names;  // in DOS-name order
    std::string Pool;           // the image names one after another

    std::string_view IsoOf(const CdName& name) const { return std::string_view(Pool).substr(name.IsoAt, name.IsoLength); }
};

std::uint32_t PackedTime(const IsoDateTime& d) {
    constexpr std::uint32_t FirstDosDate = (1u << 5 | 1u) << 16;  // 1 January 1980
    if (d.Year < 1980 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 31) return FirstDosDate;
    std::uint32_t year = std::min<std::uint32_t>(d.Year, 2107) - 1980;
    std::uint32_t date = year << 9 | std::uint32_t(d.Month) << 5 | d.Day;
    std::uint32_t time = std::uint32_t(d.Hour) << 11 | std::uint32_t(d.Minute) << 5 | d.Second / 2u;
    return date << 16 | time;
}

// A file is listed as a plain file (the archive bit alone), although no
// write reaches it: the drive refuses every write, as a write-protected disk
// does. With the read-only bit in every file's byte, the listing would give
// every file of a CD the directory meaning of the keys, and none could be
// typed, copied out or run.
std::uint8_t AttrOf(const IsoEntry& e) {
    std::uint8_t attr = e.Directory ? AttrDirectory : AttrArchive;
    return e.Hidden ? static_cast<std::uint8_t>(attr | AttrHidden) : attr;
}

// Names one directory's entries, handed in by Visit in the order stored.
// Two entries of one name (a damaged directory, or versions A;1 and A;2)
// cannot both be reached by it, so only the first in the order stored, the
// one the name leads to, is kept; an entry left without a DOS name (every
// alias of its stem taken) is left out.
class CdNaming {
public:
    explicit CdNaming(IsoPath path) { dir_.Path = std::move(path); }

    bool Add(const IsoEntry& e) {
        if (e.Name.size() > 0xFFFF || dir_.Pool.size() + e.Name.size() > 0xFFFFFFFFu) return true;
        CdName& name = dir_.Names.emplace_back();
        name.Attr = AttrOf(e);
        name.Time = PackedTime(e.Recorded);
        name.Size = e.Directory ? 0 : static_cast<std::int64_t>(e.Size);  // a directory shows 0, as on DOS
        name.IsoAt = static_cast<std::uint32_t>(dir_.Pool.size());
        name.IsoLength = static_cast<std::uint16_t>(e.Name.size());
        dir_.Pool += e.Name;
        return true;
    }

    CdDirectory Done(std::uint32_t ownTime) {
        dir_.OwnTime = ownTime;
        std::vector<CdName>& names = dir_.Names;
        std::stable_sort(names.begin(), names.end(),
                         [this](const CdName& a, const CdName& b) { return dir_.IsoOf(a) < dir_.IsoOf(b); });
        names.erase(std::unique(names.begin(), names.end(),
                                [this](const CdName& a, const CdName& b) { return dir_.IsoOf(a) == dir_.IsoOf(b); }),
                    names.end());
        std::vector<std::string> dosNames;
        {
            std::vector<std::string_view> sorted;
            sorted.reserve(names.size());
            for (const CdName& n : names) sorted.push_back(dir_.IsoOf(n));
            dosNames = HostNamesOf(sorted);
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (dosNames[k].empty() || dosNames[k].size() > 12) continue;
            names[kept] = names[k];
            std::memcpy(names[kept].Dos, dosNames[k].data(), dosNames[k].size());
            names[kept].Dos[dosNames[k].size()] = 0;
            ++kept;
        }
        names.resize(kept);
        names.shrink_to_fit();
        std::sort(names.begin(), names.end(),
                  [](const CdName& a, const CdName& b) { return std::strcmp(a.Dos, b.Dos) < 0; });
        return std::move(dir_);
    }

private:
    CdDirectory dir_;
};

const CdName* FindName(const CdDirectory& dir, std::string_view dos) {
    auto at = std::lower_bound(dir.Names.begin(), dir.Names.end(), dos,
                               [](const CdName& n, std::string_view key) { return std::string_view(n.Dos) < key; });
    return at != dir.Names.end() && std::string_view(at->Dos) == dos ? &*at : nullptr;
}

// The matches of a search in one directory: "." and ".." first, where the
// directory has them, then the entries by name, as the other drives hand
// them out.
class CdSearch final : public DosSearch {
public:
    CdSearch(std::shared_ptr<const CdDirectory> dir, std::vector<std::uint32_t> matches, std::vector<const char*> dots)
        : dir_(std::move(dir)), matches_(std::move(matches)), dots_(std::move(dots)) {}

    bool Next(SysSearchRec& rec) override {
        if (dotNext_ < dots_.size()) {
            rec.Attr = AttrDirectory;
            rec.Size = 0;
            rec.Time = dir_->OwnTime;
            CsAssign(rec.Name, dots_[dotNext_++]);
            return true;
        }
        if (next_ == matches_.size()) return false;
        const CdName& e = dir_->Names[matches_[next_++]];
        rec.Attr = e.Attr;
        rec.Size = e.Size;
        rec.Time = e.Time;
        CsAssign(rec.Name, e.Dos);
        return true;
    }
    std::int64_t MatchCount() override { return static_cast<std::int64_t>(dots_.size() + matches_.size()); }

private:
    std::shared_ptr<const CdDirectory> dir_;
    std::vector<std::uint32_t> matches_;
    std::vector<const char*> dots_;
    std::size_t dotNext_ = 0;
    std::size_t next_ = 0;
};

// Whether the directory is the current one or one above it.
bool Holds(const IsoPath& dir, const std::vector<std::string>& cwd) {
    return cwd.size() >= dir.size() && std::equal(dir.begin(), dir.end(), cwd.begin());
}

struct OpenCdFile {
    IsoFile File;
    std::uint64_t At = 0;
};

class CdVolume final : public DosVolume {
public:
    CdVolume(int drive, std::unique_ptr<IsoVolume> iso, std::string path)
        : drive_(drive), iso_(std::move(iso)), path_(std::move(path)) {}

    std::uint16_t StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) override {
        if (mask.Parts.empty() || mask.Trailing) {
            std::uint16_t error = DirectoryOf(mask, mask.Parts.size(), nullptr, nullptr);
            return error != 0 ? error : DosNoMoreFiles;
        }
        std::shared_ptr<const CdDirectory> dir;
        if (std::uint16_t error = DirectoryOf(mask, mask.Parts.size() - 1, nullptr, &dir); error != 0) return error;
        FcbName fcb = HostFcbForm(mask.Parts.back().Name);
        std::vector<const char*> dots;
        if (!dir->Path.empty() && (attr & AttrDirectory) != 0) {
            for (const char* dot : {".", ".."}) {
                if (HostMaskMatches(fcb, HostFcbForm(dot))) dots.push_back(dot);
            }
        }
        std::vector<std::uint32_t> matches;
        for (std::uint32_t i = 0; i < dir->Names.size(); ++i) {
            const CdName& e = dir->Names[i];
            if (HostSearchWants(e.Attr, attr) && HostMaskMatches(fcb, HostFcbForm(e.Dos))) matches.push_back(i);
        }
        search = std::make_unique<CdSearch>(std::move(dir), std::move(matches), dots);
        return 0;
    }

    bool CwdView(std::vector<DosPart>& parts) override {
        // The current directory is kept as image names; each is seen by the
        // DOS name it was given.
        IsoPath at;
        for (const std::string& iso : DosDrives[drive_].Cwd) {
            std::shared_ptr<const CdDirectory> dir = Named(at);
            const CdName* found = nullptr;
            for (const CdName& n : dir->Names) {
                if (dir->IsoOf(n) == iso && (n.Attr & AttrDirectory) != 0) found = &n;
            }
            if (found == nullptr) {
                parts.clear();
                return false;
            }
            parts.push_back(DosPart{found->Dos, iso});
            at.push_back(iso);
        }
        return true;
    }

    std::uint16_t ChangeDir(const DosPath& path) override {
        IsoPath iso;
        if (std::uint16_t error = DirectoryOf(path, path.Parts.size(), &iso, nullptr); error != 0) return error;
        DosDrives[drive_].Cwd = std::move(iso);
        return 0;
    }

    bool HostPathOf(const DosPath&, std::string&) override { return false; }
    bool HostCwd(std::string&) override { return false; }

    // Nothing is written through an open file; the drive refuses writes.
    std::uint16_t OpenRead(const DosPath& path, SysFile& file) override {
        if (path.Parts.empty()) return DosAccessDenied;
        IsoPath iso;
        CdName entry;
        if (std::uint16_t error = Find(path, path.Parts.size(), iso, &entry); error != 0) return error;
        if ((entry.Attr & AttrDirectory) != 0) return DosAccessDenied;
        auto opened = std::make_unique<OpenCdFile>();
        IsoStatus status = iso_->OpenFile(iso, opened->File);
        if (status != IsoStatus::Ok) return ErrorOf(status);
        std::size_t slot = 0;
        while (slot < files_.size() && files_[slot] != nullptr) ++slot;
        if (slot == files_.size()) files_.emplace_back();
        files_[slot] = std::move(opened);
        file.Fd = static_cast<int>(slot);
        return 0;
    }

    std::uint16_t Create(const DosPath& path, SysFile&) override {
        if (path.Parts.empty()) return DosAccessDenied;
        if (std::uint16_t error = DirectoryOf(path, path.Parts.size() - 1, nullptr, nullptr); error != 0) return error;
        if (!DosNewNameAccepted(path.Parts.back().Name)) return DosPathNotFound;
        return Refused();
    }

    std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        OpenCdFile* open = OpenOf(file);
        if (open == nullptr) return DosBadHandle;
        IsoStatus status = open->File.Read(open->At, buffer, bytes, done);
        open->At += done;
        return status == IsoStatus::Ok ? 0 : DosReadFault;
    }
    std::uint16_t Write(SysFile& file, const void*, std::size_t, std::size_t& done) override {
        done = 0;
        return OpenOf(file) == nullptr ? DosBadHandle : Refused();
    }
    std::uint16_t Close(SysFile& file) override {
        if (OpenOf(file) == nullptr) return DosBadHandle;
        files_[static_cast<std::size_t>(file.Fd)].reset();
        return 0;
    }
    std::uint16_t Discard(SysFile& file) override { return Close(file); }
    std::int64_t FileSize(const SysFile& file) override {
        OpenCdFile* open = OpenOf(file);
        return open != nullptr ? static_cast<std::int64_t>(open->File.Size()) : 0;
    }

    std::uint16_t Rename(const DosPath& from, const DosPath& to) override {
        if (from.Parts.empty()) return DosAccessDenied;
        IsoPath iso;
        if (std::uint16_t error = Find(from, from.Parts.size(), iso, nullptr); error != 0) return error;
        if (to.Drive != from.Drive) return DosNotSameDevice;
        return Refused();
    }

    std::uint16_t Erase(const DosPath& path) override {
        if (path.Parts.empty()) return DosAccessDenied;
        IsoPath iso;
        CdName entry;
        if (std::uint16_t error = Find(path, path.Parts.size(), iso, &entry); error != 0) return error;
        if ((entry.Attr & AttrDirectory) != 0) return DosAccessDenied;
        return Refused();
    }

    std::uint16_t MakeDir(const DosPath& path) override {
        if (path.Parts.empty()) return DosAccessDenied;
        if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
        if (std::uint16_t error = DirectoryOf(path, path.Parts.size() - 1, nullptr, nullptr); error != 0) return error;
        return Refused();
    }

    std::uint16_t RemoveDir(const DosPath& path, std::string_view lastTyped) override {
        IsoPath iso;
        if (std::uint16_t error = DirectoryOf(path, path.Parts.size(), &iso, nullptr); error != 0) return error;
        const std::vector<std::string>& cwd = DosDrives[drive_].Cwd;
        if (Holds(iso, cwd)) return DosCurrentDirectory;
        if (lastTyped == "." || lastTyped == "..") return DosAccessDenied;
        return Refused();
    }

    std::int64_t FreeBytes() override { return 0; }
    std::int64_t TotalBytes() override { return static_cast<std::int64_t>(iso_->SizeBytes()); }

    DosEmulatorMount EmulatorMount() override { return DosEmulatorMount{DosEmulatorKind::CdImage, path_}; }
    // Nobody can write the image, so there is nothing to give up; what is
    // read afresh afterwards is the image as it is then.
    void HandOver() override {}
    void TakeBack() override { named_.clear(); }
    void DropCreatedAtEnd() override {}

private:
    static std::uint16_t Refused() {
        DosNoteCause(SysCause::CdImage);
        return DosAccessDenied;
    }

    static std::uint16_t ErrorOf(IsoStatus status) {
        switch (status) {
            case IsoStatus::Ok:
                return 0;
            case IsoStatus::FileNotFound:
                return DosFileNotFound;
            case IsoStatus::PathNotFound:
            case IsoStatus::NotADirectory:
                return DosPathNotFound;
            case IsoStatus::NotAFile:
                return DosAccessDenied;
            default:
                return DosReadFault;
        }
    }

    OpenCdFile* OpenOf(const SysFile& file) {
        if (file.Fd < 0 || static_cast<std::size_t>(file.Fd) >= files_.size()) return nullptr;
        return files_[static_cast<std::size_t>(file.Fd)].get();
    }

    // The named directory at an image path, read once and kept among the
    // last few: a listing and the commands on it name the same directories
    // over and over, and a few kept bound the memory whatever their size.
    std::shared_ptr<const CdDirectory> Named(const IsoPath& path) {
        for (auto it = named_.begin(); it != named_.end(); ++it) {
            if ((*it)->Path == path) {
                named_.splice(named_.begin(), named_, it);
                return named_.front();
            }
        }
        CdNaming naming(path);
        // A directory damaged part way gives the entries before the damage.
        iso_->Visit(path, [&naming](const IsoEntry& e) { return naming.Add(e); });
        IsoEntry own;
        std::uint32_t ownTime = iso_->Stat(path, own) == IsoStatus::Ok ? PackedTime(own.Recorded) : PackedTime({});
        named_.push_front(std::make_shared<const CdDirectory>(naming.Done(ownTime)));
        if (named_.size() > KeptDirectories) named_.pop_back();
        return named_.front();
    }

    // Follows the first count parts of the path by their DOS names; 0 with
    // iso set to their image names and entry (when given) to the last one's,
    // else 3 for a directory on the way that is missing or a file, 2 for a
    // last part that is not there.
    std::uint16_t Find(const DosPath& path, std::size_t count, IsoPath& iso, CdName* entry) {
        iso.clear();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<const CdDirectory> dir = Named(iso);
            const CdName* found = FindName(*dir, path.Parts[i].Name);
            bool last = i + 1 == count;
            if (found == nullptr) return last ? DosFileNotFound : DosPathNotFound;
            if (!last && (found->Attr & AttrDirectory) == 0) return DosPathNotFound;
            iso.emplace_back(dir->IsoOf(*found));
            if (last && entry != nullptr) *entry = *found;
        }
        return 0;
    }

    // The directory of the first count parts: 0 with its image names and
    // its named entries set (each when asked for), else 3.
    std::uint16_t DirectoryOf(const DosPath& path, std::size_t count, IsoPath* isoPath,
                              std::shared_ptr<const CdDirectory>* dir) {
        if (DosDirectoryTextLength(path, count) > DosMaxDirectoryText) return DosPathNotFound;
        IsoPath iso;
        CdName entry;
        if (Find(path, count, iso, &entry) != 0) return DosPathNotFound;
        if (count > 0 && (entry.Attr & AttrDirectory) == 0) return DosPathNotFound;
        if (dir != nullptr) *dir = Named(iso);
        if (isoPath != nullptr) *isoPath = std::move(iso);
        return 0;
    }

    static constexpr std::size_t KeptDirectories = 4;

    int drive_;
    std::unique_ptr<IsoVolume> iso_;
    std::string path_;
    std::list<std::shared_ptr<const CdDirectory>> named_;
    // Declared after the volume they read, so they go first.
    std::vector<std::unique_ptr<OpenCdFile>> files_;
};

}  // namespace

std::unique_ptr<DosVolume> DosMakeCdVolume(int drive, const std::string& imagePath, std::string& why) {
    std::unique_ptr<IsoVolume> iso = IsoVolume::Open(imagePath, why);
    if (iso == nullptr) return nullptr;
    return std::make_unique<CdVolume>(drive, std::move(iso), imagePath);
}
