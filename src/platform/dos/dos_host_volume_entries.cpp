// A host drive's entries: renamed (never over an existing one), erased,
// directories made and removed, the current directory changed.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_status.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/host_rename.h"
#include "platform/host/names_83.h"

// Keeps cwd_ right when a directory on its path is renamed: the leading names that equal from give
// way to to, and the rest stay. With cwd_ {a, b, c}, from {a, b} and to {x}, it becomes {x, c}; a
// shorter or different cwd_ is left alone.
void HostVolume::FollowRename(int drive, const std::vector<std::string>& from, const std::vector<std::string>& to) {
    if (cwd_.size() < from.size() || !std::equal(from.begin(), from.end(), cwd_.begin())) return;
    std::vector<std::string> moved = to;
    moved.insert(moved.end(), cwd_.begin() + static_cast<std::ptrdiff_t>(from.size()), cwd_.end());
    cwd_ = moved;
    if (drive == DosCurrentDrive) DosFollowHostCwd();
}

std::uint16_t HostVolume::Rename(const DosPath& oldPath, const DosPath& newPath) {
    Target from = Resolve(oldPath);
    if (from.Error != 0) return from.Error;
    Target to = Resolve(newPath);
    if (to.Error != 0) return to.Error;
    std::string newHost = HostLower(to.Name);
    // The refusal comes back as the result, an errno value, not through errno.
    int refused = HostRenameNoReplace(from.HostPath.c_str(), HostJoinHost(to.ParentHost, newHost).c_str());
    if (refused != 0) return DosErrorOf(refused, DosAccessDenied);
    // Noted only after the rename succeeded, so a refused one records no name.
    HostNoteMade(to.ParentHost, newHost, to.Name);
    std::vector<std::string> fromNames = from.ParentHosts;
    fromNames.push_back(from.Host);
    std::vector<std::string> toNames = to.ParentHosts;
    toNames.push_back(newHost);
    FollowRename(oldPath.Drive, fromNames, toNames);
    return 0;
}

std::uint16_t HostVolume::Erase(const DosPath& path) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    // unlink takes no directory, so such a path ends as an error here.
    if (unlink(t.HostPath.c_str()) != 0) return DosErrorOf(errno, DosAccessDenied);
    return 0;
}

std::uint16_t HostVolume::ChangeDir(const DosPath& dir) {
    Target t = Resolve(dir);
    if (t.Error != 0) return t.Error;
    // Only the current drive moves the process itself; another drive just keeps the new names in
    // cwd_.
    if (dir.Drive == DosCurrentDrive && chdir(t.HostPath.c_str()) != 0) {
        // Saved first, since the call below may overwrite errno.
        int hostErrno = errno;
        DosFollowHostCwd();
        return DosErrorOf(hostErrno, DosPathNotFound);
    }
    cwd_ = HostNamesOf(t);
    return 0;
}

std::uint16_t HostVolume::MakeDir(const DosPath& path) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    // mkdir fails on an existing entry, so nothing is replaced; the umask narrows 0777.
    if (mkdir(HostJoinHost(t.ParentHost, HostLower(t.Name)).c_str(), 0777) != 0) {
        return DosErrorOf(errno, DosAccessDenied);
    }
    HostNoteMade(t.ParentHost, HostLower(t.Name), t.Name);
    return 0;
}

std::uint16_t HostVolume::RemoveDir(const DosPath& path) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    // rmdir removes only an empty directory; ENOTDIR, as for a plain file, is answered as access
    // denied without asking DosErrorOf.
    if (rmdir(t.HostPath.c_str()) != 0) return errno == ENOTDIR ? DosAccessDenied : DosErrorOf(errno, DosAccessDenied);
    return 0;
}
