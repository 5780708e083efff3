// What a host directory is as a drive: its paths followed on the host, its
// search, its current directory seen through the DOS view, where its
// programs run, its disk figures.

#include "platform/dos/dos_host_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/host/host_attributes.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_search.h"
#include "platform/host/names_83.h"

namespace {

class HostDirectorySearch final : public DosSearch {
public:
    bool Next(SysSearchRec& rec) override {
        HostMatch match;
        // When the search has run out, rec is left untouched.
        if (!search.Next(match)) return false;
        rec.Attr = match.Attr;
        rec.Time = match.Time;
        rec.Size = match.Size;
        rec.Name = match.Name;
        return true;
    }
    std::int64_t MatchCount() override { return search.MatchCount(); }

    HostSearch search;
};

}  // namespace

// Follows the path from the drive's root, using the host name a component already carries or else
// looking up its DOS name in the directory reached so far. A missing last component is no error:
// for \A\NEW.TXT with A present, Error is 0, Exists is false, and ParentHost and Name say where a
// new entry would go. A missing directory on the way is DosPathNotFound.
HostVolume::Target HostVolume::Walk(const DosPath& path) {
    Target t;
    std::string dir = Source();
    if (path.Parts.empty()) {
        t.IsRoot = true;
        t.ParentHost = dir;
        t.HostPath = dir;
        t.Exists = DosIsHostDirectory(dir);
        if (!t.Exists) t.Error = DosPathNotFound;
        return t;
    }
    for (std::size_t i = 0; i + 1 < path.Parts.size(); ++i) {
        std::string host = path.Parts[i].Host;
        HostFindOutcome found = host.empty() ? HostFindHost(dir, path.Parts[i].Name, host) : HostFindOutcome::Found;
        if (found != HostFindOutcome::Found) {
            t.Error = found == HostFindOutcome::Unreadable ? DosUnreadableNoted() : DosPathNotFound;
            return t;
        }
        dir = HostJoinHost(dir, host);
        if (!DosIsHostDirectory(dir)) {
            t.Error = DosPathNotFound;
            return t;
        }
        t.ParentHosts.push_back(host);
    }
    t.ParentHost = dir;
    t.Name = path.Parts.back().Name;
    if (!path.Parts.back().Host.empty()) {
        t.Host = path.Parts.back().Host;
        struct stat st;
        // lstat does not follow a link, so a link that leads nowhere still counts as an existing
        // entry.
        t.Exists = lstat(HostJoinHost(dir, t.Host).c_str(), &st) == 0;
        if (!t.Exists && !DosIsHostDirectory(dir)) t.Error = DosPathNotFound;
    } else {
        switch (HostFindHost(dir, t.Name, t.Host)) {
            case HostFindOutcome::Found:
                t.Exists = true;
                break;
            case HostFindOutcome::Absent:
                break;
            case HostFindOutcome::Unreadable:
                t.Error = DosUnreadableNoted();
                break;
        }
    }
    // A host name carried in by the path is dropped too when its entry is gone, so Host and
    // HostPath are filled only for something that exists.
    if (!t.Exists) t.Host.clear();
    t.HostPath = t.Exists ? HostJoinHost(dir, t.Host) : std::string();
    return t;
}

// A kept answer serves once: its key is cleared as it is handed out, and a second Resolve of the
// same path walks the host again. An empty key marks a free slot.
HostVolume::Target HostVolume::Resolve(const DosPath& path) {
    std::string key = DosPathText(path);
    for (Kept& k : kept_) {
        if (!k.Key.empty() && k.Key == key) {
            k.Key.clear();
            return std::move(k.Found);
        }
    }
    return Walk(path);
}

std::uint16_t HostVolume::Lookup(const DosPath& path, DosNode& node) {
    // Walks afresh instead of asking Resolve, so a lookup reports the host as it is now and renews
    // the kept answer.
    Target t = Walk(path);
    if (t.Error != 0) return t.Error;
    node.Exists = t.Exists;
    node.Attr = 0;
    if (t.IsRoot) {
        node.Attr = AttrDirectory;
    } else if (t.Exists) {
        // A directory is told by a plain stat, as the walk tells those on
        // the way; only another entry needs its attributes worked out.
        struct stat st;
        node.Attr = DosIsHostDirectory(t.HostPath) ? AttrDirectory : HostAttributesOf(AT_FDCWD, t.HostPath.c_str(), st);
    }
    std::string key = DosPathText(path);
    // A slot that already holds this path is used again; otherwise the slots take turns. The turn
    // moves on only when its own slot is filled, so two different paths looked up in a row,
    // starting from empty slots, are both still there for the operation that follows.
    Kept* slot = &kept_[nextKept_];
    for (Kept& k : kept_) {
        if (k.Key == key) slot = &k;
    }
    if (slot == &kept_[nextKept_]) nextKept_ = (nextKept_ + 1) % KeptLookups;
    slot->Key = key;
    slot->Found = std::move(t);
    return 0;
}

std::vector<std::string> HostVolume::HostNamesOf(const Target& t) {
    std::vector<std::string> names = t.ParentHosts;
    // A root has no name of its own, so its list stays empty, just as cwd_ is empty at the root.
    if (!t.IsRoot) names.push_back(t.Host);
    return names;
}

std::string HostVolume::HostPathBelow(const std::vector<std::string>& hostNames) const {
    std::string path = Source();
    for (const std::string& name : hostNames) path = HostJoinHost(path, name);
    return path;
}

std::uint16_t HostVolume::StartSearch(const DosPath& dir, std::string_view mask, std::uint8_t attr,
                                      std::unique_ptr<DosSearch>& search) {
    Target t = Resolve(dir);
    if (t.Error != 0) return t.Error;
    auto found = std::make_unique<HostDirectorySearch>();
    std::uint16_t error = found->search.Start(t.HostPath, std::string(mask), attr, !dir.Parts.empty());
    if (error != 0) return error;
    // The caller's pointer is set only once the search has started, so on an error it keeps what
    // it had.
    search = std::move(found);
    return 0;
}

// Each name is asked for in the directory above it, so dir moves down by host names while parts
// collects the DOS ones. If one cannot be named, parts is emptied, never left half filled. At the
// root the answer is true with no parts.
bool HostVolume::CwdView(std::vector<DosPart>& parts) {
    std::string dir = Source();
    for (const std::string& host : cwd_) {
        std::string dos;
        if (!HostNameOfHost(dir, host, dos)) {
            parts.clear();
            return false;
        }
        parts.push_back(DosPart{dos, host});
        dir = HostJoinHost(dir, host);
    }
    return true;
}

// Cuts the names from their text alone, without asking the host, so it works where CwdView fails
// because a directory is gone.
void HostVolume::VanishedCwd(std::vector<DosPart>& parts) {
    for (const std::string& host : cwd_) parts.push_back(DosPart{HostCut83(host), host});
}

bool HostVolume::StartIn(const std::vector<std::string>& hostNames) {
    cwd_ = hostNames;
    // A working directory deeper than a DOS path can name starts the drive
    // in the deepest directory above it that can be named.
    for (;;) {
        DosPath cwd;
        // A directory that cannot be viewed ends the loop with cwd_ as it stands; only one whose
        // text is too long is shortened, a component at a time from the end.
        if (!CwdView(cwd.Parts)) return true;
        if (DosDirectoryTextLength(cwd, cwd.Parts.size()) <= DosMaxDirectoryText) return true;
        cwd_.pop_back();
    }
}

bool HostVolume::HostPathOf(const DosPath& path, std::string& hostPath) {
    // Uses Walk, since Resolve would use up an answer that Lookup kept for another operation.
    Target t = Walk(path);
    if (t.Error != 0 || !t.Exists) return false;
    hostPath = t.HostPath;
    return true;
}

bool HostVolume::HostCwd(std::string& hostPath) {
    // Put together from the kept names without asking the host, so the path is given even if the
    // directory no longer exists.
    hostPath = HostPathBelow(cwd_);
    return true;
}

std::int64_t HostVolume::FreeBytes() {
    struct statvfs st;
    if (statvfs(Source().c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, and is
    // in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. The result is -1 when the host
    // cannot say.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t HostVolume::TotalBytes() {
    struct statvfs st;
    if (statvfs(Source().c_str(), &st) != 0) return -1;
    // Counts all blocks, reserved ones included, so total less free can be more than what files
    // really occupy.
    return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}

DosEmulatorMount HostVolume::EmulatorMount() {
    return DosEmulatorMount{DosEmulatorKind::HostDirectory, Source()};
}
