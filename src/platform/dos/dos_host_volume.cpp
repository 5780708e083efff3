// What a host directory is as a drive: its search, its current directory
// seen through the DOS view, where its programs run, what it is to an
// emulator.

#include "platform/dos/dos_host_volume.h"

#include "platform/dos/dos_drives.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_search.h"

namespace {

class HostDirectorySearch final : public DosSearch {
public:
    bool Next(SysSearchRec& rec) override {
        HostMatch match;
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

std::uint16_t HostVolume::StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) {
    std::string hostDir;
    std::vector<std::string> hostNames;
    if (mask.Parts.empty() || mask.Trailing) {
        // No name to match: the directory itself may still be missing.
        std::uint16_t error = DosResolveDirectory(mask, hostDir, hostNames);
        return error != 0 ? error : DosNoMoreFiles;
    }
    DosPath dir = DosDirectoryOf(mask);
    if (std::uint16_t error = DosResolveDirectory(dir, hostDir, hostNames); error != 0) return error;
    auto found = std::make_unique<HostDirectorySearch>();
    std::uint16_t error = found->search.Start(hostDir, mask.Parts.back().Name, attr, !dir.Parts.empty());
    if (error != 0) return error;
    search = std::move(found);
    return 0;
}

bool HostVolume::CwdView(std::vector<DosPart>& parts) {
    if (!DosDriveValid(drive_)) return false;
    std::string dir = DosDrives[drive_].Root;
    for (const std::string& host : DosDrives[drive_].Cwd) {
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

bool HostVolume::HostPathOf(const DosPath& path, std::string& hostPath) {
    DosTarget t = DosResolve(path);
    if (t.Error != 0 || !t.Exists) return false;
    hostPath = t.HostPath;
    return true;
}

bool HostVolume::HostCwd(std::string& hostPath) {
    if (!DosDriveValid(drive_)) return false;
    hostPath = DosHostPath(drive_, DosDrives[drive_].Cwd);
    return true;
}

DosEmulatorMount HostVolume::EmulatorMount() {
    if (!DosDriveValid(drive_)) return {};
    return DosEmulatorMount{DosEmulatorKind::HostDirectory, DosDrives[drive_].Root};
}

std::unique_ptr<DosVolume> DosMakeHostVolume(int drive) {
    return std::make_unique<HostVolume>(drive);
}

DosVolume& DosNoDriveVolume() {
    // A host volume of no drive: each path it is given resolves as an
    // invalid drive.
    static HostVolume noDrive(-1);
    return noDrive;
}
