#include "platform/host/host_attributes.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "common/dos_codes.h"
#include "common/dos_time.h"

namespace {

// Host flags under which a file can be neither rewritten nor erased, by root
// too: immutable, and append-only (it may only grow).
constexpr std::uint64_t UnwritableFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// The host's view of the entry, and whether it carries one of those flags.
bool Look(int dirFd, const char* name, struct stat& st, bool& unwritable) {
    struct statx sx;
    if (statx(dirFd, name, 0, STATX_BASIC_STATS, &sx) != 0) return false;
    std::memset(&st, 0, sizeof st);
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_mtime = sx.stx_mtime.tv_sec;
    unwritable = (sx.stx_attributes & sx.stx_attributes_mask & UnwritableFlags) != 0;
    return true;
}

// The mount the entry is on, asked of the entry itself (followed, as the
// look-up followed it); an entry gone meanwhile counts as writable.
bool MountedReadOnly(int dirFd, const char* name) {
    int fd = openat(dirFd, name, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    struct statvfs vfs;
    bool readOnly = fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    close(fd);
    return readOnly;
}

bool ReadOnly(int dirFd, const char* name, const struct stat& st, bool unwritable, const HostFsHint* hint) {
    if ((st.st_mode & S_IWUSR) == 0 || unwritable) return true;
    if (hint != nullptr && hint->Dev == st.st_dev) return hint->ReadOnly;
    return MountedReadOnly(dirFd, name);
}

}  // namespace

bool HostFsHintOf(int dirFd, HostFsHint& hint) {
    struct stat st;
    struct statvfs vfs;
    if (fstat(dirFd, &st) != 0 || fstatvfs(dirFd, &vfs) != 0) return false;
    hint.Dev = st.st_dev;
    hint.ReadOnly = (vfs.f_flag & ST_RDONLY) != 0;
    return true;
}

bool HostHiddenName(const std::string& hostName) {
    return !hostName.empty() && hostName[0] == '.';
}

std::uint8_t HostAttributesOf(int dirFd, const char* name, struct stat& st, const HostFsHint* hint) {
    const char* base = std::strrchr(name, '/');
    std::uint8_t attr = HostHiddenName(base != nullptr ? base + 1 : name) ? AttrHidden : 0;
    bool unwritable = false;
    if (!Look(dirFd, name, st, unwritable)) {
        std::memset(&st, 0, sizeof st);
        return attr | AttrSystem;
    }
    if (S_ISDIR(st.st_mode)) return attr | AttrDirectory;
    if (!S_ISREG(st.st_mode)) return attr | AttrSystem;
    attr |= AttrArchive;
    if (ReadOnly(dirFd, name, st, unwritable, hint)) attr |= AttrReadOnly;
    return attr;
}

std::uint32_t HostPackedTime(time_t when) {
    struct tm local;
    if (localtime_r(&when, &local) == nullptr) return 0;
    return DosPackTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}
