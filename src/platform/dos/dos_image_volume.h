#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a disk image, as a DosVolume over the image's FatVolume,
// with nothing made up: the names, attribute bytes, sizes and dates are the
// disk's own, so a path's components are its stored 8.3 names and the
// current directory of such a drive is kept as those names. The rules of
// the DOS view hold as on a host drive: a file opens by its attributes, a
// new name must be a valid 8.3 name that is no device, in a directory that
// exists, and nothing is replaced.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"
#include "platform/fat/fat_volume.h"

// The image's volume of a drive that is an image; null for a host directory
// or no drive.
FatVolume* DosImageOf(int drive);
// The same drive as a DosVolume; null when it is no image.
DosVolume* DosImageVolumeOf(int drive);

// Makes the image the drive, or says why it cannot be one. An image that is
// the drive already stays mounted as it is: its lock is held once.
bool DosMountImage(int drive, const std::string& imagePath, std::string& why);
// The drive is a disk image no more.
void DosUnmountImage(int drive);

// The entries of the directory that a search's mask lies in, "." and ".."
// first as stored, then the rest in DOS-name order; or a DOS error code.
std::uint16_t DosImageEntries(const DosPath& dir, std::vector<FatEntry>& entries);

// 0 when the path names a directory of the image (3 when it does not).
std::uint16_t DosImageDirectory(const DosPath& path);
