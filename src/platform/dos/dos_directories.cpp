// Changing, making and removing directories; the outcome is left for SysIOResult.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_status.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/names_83.h"

namespace {

// The last component as typed, separators at the end left out.
std::string_view LastTyped(std::string_view text) {
    if (DosDriveGiven(text)) text.remove_prefix(2);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
    std::size_t cut = text.find_last_of("\\/");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

bool SameEntry(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::uint16_t HostVolume::ChangeDir(const DosPath& target) {
    std::string host;
    std::vector<std::string> names;
    std::uint16_t error = DosResolveDirectory(target, host, names);
    if (error != 0) return error;
    if (target.Drive == DosCurrentDrive && chdir(host.c_str()) != 0) {
        int hostErrno = errno;
        DosFollowHostCwd();
        return DosErrorOf(hostErrno, DosPathNotFound);
    }
    DosDrives[target.Drive].Cwd = names;
    return 0;
}

std::uint16_t HostVolume::MakeDir(const DosPath& expanded) {
    DosTarget t = DosResolve(expanded);
    if (t.Error != 0) return t.Error;
    if (DosDirectoryTextLength(expanded, expanded.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
    if (t.IsRoot || t.Exists) return DosAccessDenied;
    if (!DosNewNameAccepted(t.Name)) return DosPathNotFound;
    if (mkdir(HostJoinHost(t.ParentHost, HostLower(t.Name)).c_str(), 0777) != 0) {
        return DosErrorOf(errno, DosAccessDenied);
    }
    HostNoteMade(t.ParentHost, HostLower(t.Name), t.Name);
    return 0;
}

std::uint16_t HostVolume::RemoveDir(const DosPath& expanded, std::string_view last) {
    std::string host;
    std::vector<std::string> names;
    std::uint16_t error = DosResolveDirectory(expanded, host, names);
    if (error != 0) return error;
    if (SameEntry(host, DosHostPath(expanded.Drive, DosDrives[expanded.Drive].Cwd))) return DosCurrentDirectory;
    if (expanded.Parts.empty() || last == "." || last == "..") return DosAccessDenied;
    if (rmdir(host.c_str()) != 0) return errno == ENOTDIR ? DosAccessDenied : DosErrorOf(errno, DosAccessDenied);
    return 0;
}

namespace {

std::uint16_t ChangeDirectory(std::string_view path) {
    if (path.empty()) return 0;
    if (DosDriveGiven(path)) {
        int drive = (path[0] & ~0x20) - 'A';
        if (!DosDriveValid(drive)) return DosInvalidDrive;
        DosCurrentDrive = drive;
        if (!DosFollowHostCwd()) {
            DosDrives[drive].Cwd.clear();  // its directory is gone: back at its root
            DosFollowHostCwd();
        }
        if (path.size() == 2) return 0;
    }
    DosPath target = DosExpand(path);
    return DosVolumeOf(target.Drive).ChangeDir(target);
}

}  // namespace

void SysChDir(std::string_view path) {
    DosFinish(ChangeDirectory(path), IoCheck::Unguarded);
}

void SysMkDir(std::string_view path) {
    DosPath expanded = DosExpand(path);
    DosFinish(DosVolumeOf(expanded.Drive).MakeDir(expanded), IoCheck::Unguarded);
}

void SysRmDir(std::string_view path) {
    DosPath expanded = DosExpand(path);
    DosFinish(DosVolumeOf(expanded.Drive).RemoveDir(expanded, LastTyped(path)), IoCheck::Unguarded);
}
