#pragma once
// What a failed copy_file_range means, for every kind of drive that has the
// kernel copy its files.

#include <cerrno>

// The kernel cannot copy between these two files (another file system on an
// older kernel, a file system without the call, a kernel without it, a
// descriptor it will not take): a buffer then does the copy, and meets any
// real fault itself.
inline bool KernelCopyNotForThese(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

// The target's disk took no more.
inline bool KernelCopyDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}
