// A CD image as a drive: its directories named for DOS, its files read,
// every write refused.

#include "platform/dos/dos_cd_volume.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dos_time.h"
#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_listed_search.h"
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
    return DosPackTime(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second);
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

// Every write to a CD image is refused as on a write-protected disk.
std::uint16_t CdRefused() {
    DosNoteCause(SysCause::CdImage);
    return DosAccessDenied;
}

const CdName* FindName(const CdDirectory& dir, std::string_view dos) {
    auto at = std::lower_bound(dir.Names.begin(), dir.Names.end(), dos,
                               [](const CdName& n, std::string_view key) { return std::string_view(n.Dos) < key; });
    return at != dir.Names.end() && std::string_view(at->Dos) == dos ? &*at : nullptr;
}

// An open file of the image, read where it was left.
class CdFile final : public DosFile {
public:
    explicit CdFile(IsoFile file) : file_(std::move(file)) {}

    std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        IsoStatus status = file_.Read(at_, buffer, bytes, done);
        at_ += done;
        return status == IsoStatus::Ok ? 0 : DosReadFault;
    }
    // Nothing is written through an open file; the drive refuses writes.
    std::uint16_t Write(const void*, std::size_t, std::size_t& done) override {
        done = 0;
        return CdRefused();
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(file_.Size()); }
    std::uint16_t Seek(std::int64_t offset) override {
        at_ = static_cast<std::uint64_t>(offset < 0 ? 0 : offset);
        return 0;
    }
    std::uint16_t Close() override { return 0; }
    std::uint16_t Discard() override { return 0; }

private:
    IsoFile file_;
    std::uint64_t at_ = 0;
};

class CdVolume final : public DosVolume {
public:
    CdVolume(std::unique_ptr<IsoVolume> iso, std::string path) : DosVolume(std::move(path)), iso_(std::move(iso)) {}

    std::uint16_t Lookup(const DosPath& path, DosNode& node) override {
        if (path.Parts.empty()) {
            node = DosNode{true, AttrDirectory};
            return 0;
        }
        IsoPath iso;
        CdName entry;
        std::uint16_t error = Find(path, path.Parts.size(), iso, &entry);
        if (error == DosFileNotFound) return 0;
        if (error != 0) return error;
        node = DosNode{true, entry.Attr};
        return 0;
    }

    // The matches of a search in one directory: "." and ".." first, where
    // the directory has them, then the entries by name, as the other drives
    // hand them out.
    std::uint16_t StartSearch(const DosPath& dirPath, std::string_view mask, std::uint8_t attr,
                              std::unique_ptr<DosSearch>& search) override {
        std::shared_ptr<const CdDirectory> dir;
        if (std::uint16_t error = DirectoryOf(dirPath, nullptr, &dir); error != 0) return error;
        FcbName fcb = HostFcbForm(mask);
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
        std::size_t count = dots.size() + matches.size();
        search = DosMakeListedSearch(count, [dir = std::move(dir), matches = std::move(matches),
                                             dots = std::move(dots)](std::size_t i, SysSearchRec& rec) {
            if (i < dots.size()) {
                rec.Attr = AttrDirectory;
                rec.Size = 0;
                rec.Time = dir->OwnTime;
                CsAssign(rec.Name, dots[i]);
                return;
            }
            const CdName& e = dir->Names[matches[i - dots.size()]];
            rec.Attr = e.Attr;
            rec.Size = e.Size;
            rec.Time = e.Time;
            CsAssign(rec.Name, e.Dos);
        });
        return 0;
    }

    bool CwdView(std::vector<DosPart>& parts) override {
        // The current directory is kept as image names; each is seen by the
        // DOS name it was given.
        IsoPath at;
        for (const std::string& iso : cwd_) {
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
        if (std::uint16_t error = DirectoryOf(path, &iso, nullptr); error != 0) return error;
        cwd_ = std::move(iso);
        return 0;
    }
    void ToRoot() override { cwd_.clear(); }

    std::uint16_t OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        IsoPath iso;
        if (std::uint16_t error = Find(path, path.Parts.size(), iso, nullptr); error != 0) return error;
        IsoFile opened;
        IsoStatus status = iso_->OpenFile(iso, opened);
        if (status != IsoStatus::Ok) return ErrorOf(status);
        file = std::make_unique<CdFile>(std::move(opened));
        return 0;
    }

    // The switch refuses every write before it gets here (WriteRefusal);
    // these are the same refusal should one come.
    std::uint16_t Create(const DosPath&, std::unique_ptr<DosFile>&) override { return CdRefused(); }
    std::uint16_t Rename(const DosPath&, const DosPath&) override { return CdRefused(); }
    std::uint16_t Erase(const DosPath&) override { return CdRefused(); }
    std::uint16_t MakeDir(const DosPath&) override { return CdRefused(); }
    std::uint16_t RemoveDir(const DosPath&) override { return CdRefused(); }
    std::uint16_t WriteRefusal() override { return CdRefused(); }

    std::int64_t FreeBytes() override { return 0; }
    std::int64_t TotalBytes() override { return static_cast<std::int64_t>(iso_->SizeBytes()); }
    std::string Label() override { return iso_->Label(); }

    DosEmulatorMount EmulatorMount() override { return DosEmulatorMount{DosEmulatorKind::CdImage, Source()}; }

    // The emulator reads the image's own names and cuts each name it is
    // given to 8.3 before it looks: an image name that is a valid 8.3 name
    // is found as it is; any other cannot be reached there.
    DosEmulatorName EmulatorName(const DosPath& path) override {
        DosEmulatorName name;
        IsoPath iso;
        if (Find(path, path.Parts.size(), iso, nullptr) != 0) return name;
        for (const std::string& part : iso) {
            if (!HostValid83(part) || HostUpper(part) != part) return name;
            name.Below += "\\" + part;
        }
        name.Plain = true;
        return name;
    }

    // Nobody can write the image, so there is nothing to give up; what is
    // read afresh afterwards is the image as it is then.
    void TakeBack() override { named_.clear(); }

private:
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

    // The directory the path names: 0 with its image names and its named
    // entries set (each when asked for), else 3.
    std::uint16_t DirectoryOf(const DosPath& path, IsoPath* isoPath, std::shared_ptr<const CdDirectory>* dir) {
        IsoPath iso;
        CdName entry;
        std::size_t count = path.Parts.size();
        if (Find(path, count, iso, &entry) != 0) return DosPathNotFound;
        if (count > 0 && (entry.Attr & AttrDirectory) == 0) return DosPathNotFound;
        if (dir != nullptr) *dir = Named(iso);
        if (isoPath != nullptr) *isoPath = std::move(iso);
        return 0;
    }

    static constexpr std::size_t KeptDirectories = 4;

    std::unique_ptr<IsoVolume> iso_;
    std::list<std::shared_ptr<const CdDirectory>> named_;
    IsoPath cwd_;  // the image's names from the root down
};

}  // namespace

DosMadeVolume DosMakeCdVolume(const std::string& imagePath) {
    DosMadeVolume made;
    std::unique_ptr<IsoVolume> iso = IsoVolume::Open(imagePath, made.Why);
    if (iso != nullptr) {
        made.Volume = std::make_unique<CdVolume>(std::move(iso), imagePath);
        made.OfKind = true;
    } else {
        made.OfKind = made.Why != kIsoNoFileSystem;
    }
    return made;
}
