// Whether FUSE can be used here, as far as it shows before a mount.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fuse/fuse_mount.h"
#include "platform/fuse/fuse_serve.h"

namespace {

constexpr const char* Device = "/dev/fuse";

}  // namespace

bool FuseUsable(std::string& why) {
    struct stat st;
    if (stat(Device, &st) != 0 || !S_ISCHR(st.st_mode)) {
        why = "there is no /dev/fuse";
        return false;
    }
    // Another user's mount opens the device through fusermount3, as root.
    if (geteuid() != 0) {
        if (!FuseFusermountPath().empty()) return true;
        why = "fusermount3 is missing (package fuse3)";
        return false;
    }
    int fd = open(Device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
        return false;
    }
    close(fd);
    return true;
}
