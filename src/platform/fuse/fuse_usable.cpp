// Whether FUSE can be used here, as far as it shows before a mount.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fuse/fuse_mount.h"
#include "platform/fuse/fuse_serve.h"
#include "platform/fuse/fuse_library.h"

namespace {

constexpr const char* Device = "/dev/fuse";

}  // namespace

bool FuseUsable(std::string& why) {
    if (!FuseLibraryLoaded(why)) return false;
    struct stat st;
    if (stat(Device, &st) != 0 || !S_ISCHR(st.st_mode)) {
        why = "there is no /dev/fuse";
        return false;
    }
    // fusermount3 opens the device as the user who asks it to mount.
    int fd = open(Device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
        return false;
    }
    close(fd);
    if (geteuid() != 0 && FuseFusermountPath().empty()) {
        why = "fusermount3 is missing (package fuse3)";
        return false;
    }
    return true;
}
