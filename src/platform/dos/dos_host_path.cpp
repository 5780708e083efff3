// A host path seen through the DOS view: the drive whose root holds it and
// the 8.3 name of every component below that root, for a path given on the
// command line. Only drives that are host directories hold host paths: a
// disk image is a file on the drive that holds it, and a path below an image
// file is no host path. Only reads the drive table and asks the directory
// view for each component's name; it changes nothing.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/host/host_directory.h"
#include "platform/host/names_83.h"

namespace {

// The components of an absolute path, "." dropped and ".." taken back
// without climbing above "/".
std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        at = end + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
    return path.empty() ? "/" : path;
}

// The path with links resolved as far as it exists; the rest as given.
std::vector<std::string> Resolved(const std::vector<std::string>& parts) {
    for (std::size_t count = parts.size();; --count) {
        char buffer[PATH_MAX];
        if (realpath(Joined(parts, count).c_str(), buffer) != nullptr) {
            std::vector<std::string> real = Components(buffer);
            real.insert(real.end(), parts.begin() + static_cast<std::ptrdiff_t>(count), parts.end());
            return real;
        }
        if (count == 0) return parts;
    }
}

// How many leading components of the path the root's own are, or -1 when
// the root does not hold the path.
int HeldBy(const std::vector<std::string>& root, const std::vector<std::string>& path) {
    if (root.size() > path.size()) return -1;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (root[i] != path[i]) return -1;
    }
    return static_cast<int>(root.size());
}

bool Exists(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0;
}

}  // namespace

bool SysDosPathOfHost(std::string_view hostPath, std::string& dosPath) {
    std::string absolute(hostPath);
    if (absolute.empty() || absolute[0] != '/') {
        char buffer[PATH_MAX];
        std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
        absolute = cwd + "/" + absolute;
    }
    // The path as given and with its links resolved, against each root as
    // given and resolved: the drive of the longest root that holds it.
    const std::vector<std::string> forms[2] = {Components(absolute), Resolved(Components(absolute))};
    int bestDrive = -1;
    int bestDepth = -1;
    const std::vector<std::string>* bestForm = nullptr;
    std::string roots[DosDriveCount];
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        if (!DosHostRoot(drive, roots[drive])) continue;
        std::vector<std::string> given = Components(roots[drive]);
        for (const std::vector<std::string>& root : {given, Resolved(given)}) {
            for (const std::vector<std::string>& form : forms) {
                int depth = HeldBy(root, form);
                if (depth > bestDepth) {
                    bestDrive = drive;
                    bestDepth = depth;
                    bestForm = &form;
                }
            }
        }
    }
    if (bestDrive < 0) return false;

    // Below the root each component by the name the DOS view gives it; one
    // that is not there (a mask, a missing name) as DOS would take it typed.
    dosPath.assign(1, static_cast<char>('A' + bestDrive));
    dosPath += ":\\";
    std::string dir = roots[bestDrive];
    const std::vector<std::string>& parts = *bestForm;
    for (std::size_t i = static_cast<std::size_t>(bestDepth); i < parts.size(); ++i) {
        // Nothing lies below a file, a disk image's file among them.
        if (i > static_cast<std::size_t>(bestDepth) && Exists(dir) && !DosIsHostDirectory(dir)) return false;
        std::string name;
        if (!HostNameOfHost(dir, parts[i], name)) name = HostCut83(parts[i]);
        if (i > static_cast<std::size_t>(bestDepth)) dosPath += '\\';
        dosPath += name;
        dir = HostJoinHost(dir, parts[i]);
    }
    if (static_cast<std::size_t>(bestDepth) < parts.size() && DosIsHostDirectory(dir)) dosPath += '\\';
    return true;
}
