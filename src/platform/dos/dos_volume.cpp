#include "platform/dos/dos_volume.h"

#include <array>
#include <utility>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_image_volume.h"

namespace {

template <std::size_t... Drive>
std::array<HostVolume, sizeof...(Drive)> HostVolumes(std::index_sequence<Drive...>) {
    return {HostVolume(static_cast<int>(Drive))...};
}

// One host volume for each drive letter, and one for numbers that name none.
std::array<HostVolume, DosDriveCount> hostVolumes = HostVolumes(std::make_index_sequence<DosDriveCount>{});
HostVolume noDrive(-1);

}  // namespace

DosVolume& DosVolumeOf(int drive) {
    if (DosImageOf(drive) != nullptr) return *DosImageVolumeOf(drive);
    if (drive < 0 || drive >= DosDriveCount) return noDrive;
    return hostVolumes[static_cast<std::size_t>(drive)];
}
