#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a CD image, as a DosVolume over the ISO 9660 library's
// IsoVolume: the primary volume descriptor's names, each given its DOS name
// by the rules of long host names (a valid 8.3 name upper-cased, any other an
// alias), so that every name handed out leads back to the entry it was
// given for. Directories are directories, a file whose existence flag is
// set is hidden, every file is read-only, and the dates are the recording
// dates. Nothing is ever written: a write is refused as on a read-only disk,
// its cause noted as a CD image. No host program runs from it.

#include <memory>
#include <string>

#include "platform/dos/dos_volume.h"

// The volume of a regular file that holds an ISO 9660 file system, or why it
// holds none that can be read.
DosMadeVolume DosMakeCdVolume(const std::string& imagePath);
