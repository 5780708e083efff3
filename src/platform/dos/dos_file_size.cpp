// The size of an open file, for a copy that tells how far it has got.

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"

std::int64_t SysFileSize(const SysFile& file) {
    return DosVolumeOf(file.Drive).FileSize(file);
}
