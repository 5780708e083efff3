/*
 * Mounts and detaches a size-limited tmpfs for the calling process. The first mount moves the
 * process into its own mount namespace, and later ones reuse it. Failures come back as text with
 * the errno message.
 */
#include "e2e/support/private_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string MountPrivateTmpfs(const std::string& dir, std::size_t bytes, mode_t mode, std::size_t inodes) {
    if (geteuid() != 0) return "mounting a tmpfs needs root, and the tests run as an unprivileged user";
    static bool ownNamespace = false;
    if (!ownNamespace) {
        if (unshare(CLONE_NEWNS) != 0) return Failure("no mount namespace of its own (unshare)");
        // A new namespace can still propagate mounts to its parent, so the whole tree is made
        // private before anything is mounted.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failure("mounts stay shared");
        ownNamespace = true;
    }
    char octal[8];
    // tmpfs reads the mode as octal: 0755 becomes "mode=755".
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
    std::string options = "size=" + std::to_string(bytes) + ",mode=" + octal;
    if (inodes != 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return Failure("mount tmpfs");
    }
    return "";
}

void UnmountPrivate(const std::string& dir) {
    umount2(dir.c_str(), MNT_DETACH);
}
