#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a FAT disk image, as a DosVolume over the FAT library's
// FatVolume, with nothing made up: the names, attribute bytes, sizes and
// dates are the disk's own, so a path's components are its stored 8.3 names
// and the current directory of such a drive is kept as those names. The
// rules of the DOS view hold as on a host drive: a file opens by its
// attributes, a new name must be a valid 8.3 name that is no device, in a
// directory that exists, and nothing is replaced. No host program runs
// from it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/dos_volume.h"

// The volume of a regular file that holds a FAT file system, or why it holds
// none that can be used.
DosMadeVolume DosMakeImageVolume(const std::string& imagePath);
