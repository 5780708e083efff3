// Renaming and erasing entries. A rename never replaces an existing entry.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_status.h"
#include "platform/host/host_attributes.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/host_rename.h"
#include "platform/host/names_83.h"

namespace {

std::vector<std::string> HostChain(const DosTarget& t, const std::string& lastHost) {
    std::vector<std::string> chain = t.ParentHosts;
    chain.push_back(lastHost);
    return chain;
}

// A drive whose current directory lay in the renamed directory keeps it under
// its new name.
void FollowRename(int drive, const std::vector<std::string>& from, const std::vector<std::string>& to) {
    std::vector<std::string>& cwd = DosDrives[drive].Cwd;
    if (cwd.size() < from.size() || !std::equal(from.begin(), from.end(), cwd.begin())) return;
    std::vector<std::string> moved = to;
    moved.insert(moved.end(), cwd.begin() + static_cast<std::ptrdiff_t>(from.size()), cwd.end());
    cwd = moved;
    if (drive == DosCurrentDrive) DosFollowHostCwd();
}

}  // namespace

std::uint16_t HostVolume::Rename(const DosPath& oldPath, const DosPath& newPath) {
    DosTarget from = DosResolve(oldPath);
    if (from.Error != 0) return from.Error;
    if (from.IsRoot) return DosAccessDenied;
    if (!from.Exists) return DosFileNotFound;
    if (newPath.Drive != oldPath.Drive) return DosNotSameDevice;
    DosTarget to = DosResolve(newPath);
    if (to.Error != 0) return to.Error;
    if (to.IsRoot || to.Exists) return DosAccessDenied;
    if (!DosNewNameAccepted(to.Name)) return DosPathNotFound;
    std::string newHost = HostLower(to.Name);
    int refused = HostRenameNoReplace(from.HostPath.c_str(), HostJoinHost(to.ParentHost, newHost).c_str());
    if (refused != 0) return DosErrorOf(refused, DosAccessDenied);
    HostNoteMade(to.ParentHost, newHost, to.Name);
    FollowRename(from.Drive, HostChain(from, from.Host), HostChain(to, newHost));
    return 0;
}

std::uint16_t HostVolume::Erase(const DosPath& path) {
    DosTarget t = DosResolve(path);
    if (t.Error != 0) return t.Error;
    if (t.IsRoot) return DosAccessDenied;
    if (!t.Exists) return DosFileNotFound;
    struct stat st;
    std::uint8_t attr = HostAttributesOf(AT_FDCWD, t.HostPath.c_str(), st);
    if ((attr & (AttrDirectory | AttrReadOnly)) != 0) return DosAccessDenied;
    if (unlink(t.HostPath.c_str()) != 0) return DosErrorOf(errno, DosAccessDenied);
    return 0;
}

void SysRename(std::string_view name, std::string_view newName, IoCheck check, const std::source_location& where) {
    DosPath from = DosExpand(name);
    DosFinish(DosVolumeOf(from.Drive).Rename(from, DosExpand(newName)), check, where);
}

void SysRename(std::string_view name, std::string_view newName, const std::source_location& where) {
    SysRename(name, newName, IoCheck::Stop, where);
}

void SysErase(std::string_view name, IoCheck check, const std::source_location& where) {
    DosPath path = DosExpand(name);
    DosFinish(DosVolumeOf(path.Drive).Erase(path), check, where);
}

void SysErase(std::string_view name, const std::source_location& where) {
    SysErase(name, IoCheck::Stop, where);
}
