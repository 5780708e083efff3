// The size of an open file, for a copy that tells how far it has got.

#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_image.h"

std::int64_t SysFileSize(const SysFile& file) {
    if (file.Drive >= 0) return DosImageFileSize(file);
    struct stat st {};
    if (fstat(file.Fd, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}
