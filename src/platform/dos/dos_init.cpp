// Start-up of the DOS view: the drive mappings from the environment and the
// current drive and directories from the host's working directory.

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_status.h"
#include "platform/dos/dos_emulator_files.h"
#include "platform/dos/dos_export.h"
#include "platform/host/host_kept_names.h"

namespace {

std::string AbsoluteRoot(const std::string& root, const std::string& hostCwd) {
    std::string path = root[0] == '/' ? root : hostCwd + "/" + root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string RealOrGiven(const std::string& path) {
    std::string real = DosRealPath(path);
    return real.empty() ? path : real;
}

// The host names of path below root, when root holds it.
bool Below(const std::string& root, const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (root != "/") {
        if (path.compare(0, root.size(), root) != 0) return false;
        if (path.size() > root.size() && path[root.size()] != '/') return false;
    }
    std::size_t at = root == "/" ? 0 : root.size();
    while (at < path.size()) {
        std::size_t start = at + 1;
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        at = end;
    }
    return true;
}

}  // namespace

void DosInitFrom(const std::vector<DosDriveMapping>& mappings, const std::string& hostCwd) {
    // A write past the file-size limit must come back as a short write, not
    // end the program.
    signal(SIGXFSZ, SIG_IGN);
    HostForgetGivenNames();
    bool mapped[DosDriveCount] = {};
    for (const DosDriveMapping& m : mappings) {
        char upper = static_cast<char>(m.Letter & ~0x20);
        if (upper < 'A' || upper > 'Z' || m.HostRoot.empty()) continue;
        std::string why;
        mapped[upper - 'A'] = DosMakeDrive(upper - 'A', AbsoluteRoot(m.HostRoot, hostCwd), why);
    }
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        if (!mapped[drive]) DosDropDrive(drive);
        if (DosDriveValid(drive)) DosVolumeOf(drive).ToRoot();
    }
    std::string cwd = RealOrGiven(hostCwd);
    int best = -1;
    std::size_t bestLength = 0;
    std::vector<std::string> names;
    std::vector<std::string> bestNames;
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        std::string root;
        if (!DosHostRoot(drive, root)) continue;
        root = RealOrGiven(root);
        if (Below(root, cwd, names) && (best < 0 || root.size() > bestLength)) {
            best = drive;
            bestLength = root.size();
            bestNames = names;
        }
    }
    // Only the chosen drive starts below its root.
    DosCurrentDrive = best;
    if (best >= 0) DosVolumeOf(best).StartIn(bestNames);
    if (best < 0) {
        // The working directory lies on no drive: the lowest drive, at its
        // root; with no drive at all, C:, which is then invalid.
        DosCurrentDrive = 2;
        for (int drive = DosDriveCount - 1; drive >= 0; --drive) {
            if (DosDriveValid(drive)) DosCurrentDrive = drive;
        }
    }
    DosFollowHostCwd();
    DosSetIoResult(0);
    SysLastError = 0;
}

bool DosInit(DosDriveMapping& bad, std::string& why) {
    // What a dosfm killed during a run left of its served view and its run.
    DosExportRemoveLeftovers(EmulatorFilesBase());
    EmulatorFilesRemoveLeftovers();
    char buffer[PATH_MAX];
    std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
    std::vector<DosDriveMapping> mappings;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("DOSFM_DRIVE_") + letter;
        const char* value = std::getenv(name.c_str());
        if (value != nullptr && value[0] != '\0') {
            // A drive the user named but that is neither a directory nor a
            // disk image would leave every path on it unanswerable; it is
            // refused before anything starts instead.
            if (!DosMakeDrive(letter - 'A', AbsoluteRoot(value, cwd), why)) {
                bad = DosDriveMapping{letter, value};
                return false;
            }
            mappings.push_back(DosDriveMapping{letter, value});
        } else if (letter == 'C') {
            mappings.push_back(DosDriveMapping{'C', "/"});
        }
    }
    DosInitFrom(mappings, cwd);
    return true;
}
