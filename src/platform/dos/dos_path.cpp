#include "platform/dos/dos_path.h"

#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_volume.h"
#include "platform/host/host_directory.h"
#include "platform/host/names_83.h"

namespace {

bool IsDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A current directory that went away from outside (it cannot be removed from
// here): a name relative to it still names it, so that it is not found,
// instead of quietly naming the same name in the root.
void KeepVanishedCwd(DosPath& path) {
    if (!DosDriveValid(path.Drive)) return;
    for (const std::string& host : DosDrives[path.Drive].Cwd) {
        path.Parts.push_back(DosPart{HostCut83(host), host});
    }
}

}  // namespace

bool DosDriveGiven(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool DosCwdView(int drive, std::vector<DosPart>& parts) {
    parts.clear();
    return DosDriveValid(drive) && DosVolumeOf(drive).CwdView(parts);
}

DosPath DosDirectoryOf(const DosPath& mask) {
    DosPath dir = mask;
    if (!dir.Parts.empty()) dir.Parts.pop_back();
    dir.Trailing = false;
    return dir;
}

DosPath DosExpand(std::string_view text) {
    std::string typed = HostUpper(text);
    for (char& c : typed) {
        if (c == '/') c = '\\';
    }
    DosPath path;
    path.Drive = DosCurrentDrive;
    std::string_view rest = typed;
    bool driveGiven = DosDriveGiven(rest);
    if (driveGiven) {
        path.Drive = rest[0] - 'A';
        rest.remove_prefix(2);
    }
    if ((rest.empty() || rest[0] != '\\') && !DosCwdView(path.Drive, path.Parts)) {
        KeepVanishedCwd(path);
    }
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(at, end - at);
        if (part == "..") {
            if (!path.Parts.empty()) path.Parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // As DOS reads a path: each component is cut to 8.3 here, so
            // the path text names the entry that is found.
            path.Parts.push_back(DosPart{HostCut83(part), {}});
        }
        at = end + 1;
    }
    path.Trailing = rest.empty() ? !driveGiven : rest.back() == '\\';
    return path;
}

std::string DosPathText(const DosPath& path) {
    std::string text;
    text += static_cast<char>('A' + path.Drive);
    text += ":\\";
    for (std::size_t i = 0; i < path.Parts.size(); ++i) {
        if (i > 0) text += '\\';
        text += path.Parts[i].Name;
    }
    if (path.Trailing && !path.Parts.empty()) text += '\\';
    return text;
}

std::size_t DosDirectoryTextLength(const DosPath& path, std::size_t count) {
    std::size_t length = 3;  // "D:\"
    for (std::size_t i = 0; i < count && i < path.Parts.size(); ++i) {
        length += path.Parts[i].Name.size() + (i > 0 ? 1 : 0);
    }
    return length;
}

DosTarget DosResolve(const DosPath& path) {
    DosTarget t;
    t.Drive = path.Drive;
    if (!DosDriveValid(path.Drive)) {
        t.Error = DosInvalidDrive;
        return t;
    }
    if (!path.Parts.empty() && DosDirectoryTextLength(path, path.Parts.size() - 1) > DosMaxDirectoryText) {
        t.Error = DosPathNotFound;
        return t;
    }
    std::string dir = DosDrives[path.Drive].Root;
    if (path.Parts.empty()) {
        t.IsRoot = true;
        t.ParentHost = dir;
        t.HostPath = dir;
        t.Exists = IsDirectory(dir);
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
        if (!IsDirectory(dir)) {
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
        t.Exists = lstat(HostJoinHost(dir, t.Host).c_str(), &st) == 0;
        if (!t.Exists && !IsDirectory(dir)) t.Error = DosPathNotFound;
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
    if (!t.Exists) t.Host.clear();
    t.HostPath = t.Exists ? HostJoinHost(dir, t.Host) : std::string();
    return t;
}

std::uint16_t DosResolveDirectory(const DosPath& path, std::string& hostPath, std::vector<std::string>& hostNames) {
    DosTarget t = DosResolve(path);
    if (t.Error != 0) return t.Error;
    if (!t.Exists || !IsDirectory(t.HostPath)) return DosPathNotFound;
    if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
    hostPath = t.HostPath;
    hostNames = t.ParentHosts;
    if (!t.IsRoot) hostNames.push_back(t.Host);
    return 0;
}
