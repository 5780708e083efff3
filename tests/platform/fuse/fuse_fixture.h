#pragma once
// What the FUSE library's tests share: a temporary directory for their
// mounts, a tree served there, the question whether a path is mounted, and
// the drop to an unprivileged user, whose mounts go through fusermount3.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fuse/fuse_serve.h"
#include "platform/fuse/memory_tree.h"

// The user a test that runs as root drops to.
constexpr uid_t PlainUid = 65534;
constexpr gid_t PlainGid = 65534;

// The library's mounts at or below a path, from /proc/self/mountinfo.
inline std::vector<std::string> MountsUnder(const std::string& path) {
    std::vector<std::string> points;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if ((point == path || point.rfind(path + "/", 0) == 0) && line.find(" - fuse.dosfm ") != std::string::npos) {
            points.push_back(point);
        }
    }
    return points;
}

inline bool MountedAt(const std::string& path) {
    for (const std::string& point : MountsUnder(path)) {
        if (point == path) return true;
    }
    return false;
}

// In a forked child: the process becomes the plain user. False when it
// cannot (then the child should report that).
inline bool BecomePlainUser() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setresgid(PlainGid, PlainGid, PlainGid) == 0 &&
           setresuid(PlainUid, PlainUid, PlainUid) == 0;
}

// In a forked child that is root: a mount namespace of its own in which
// every user may open /dev/fuse, as on most machines (a container may give
// the device to root alone, and fusermount3 opens it as the user). The
// device node is made on a tmpfs at scratch, a directory that exists.
// Empty, or why it cannot be done.
inline std::string LetEveryUserOpenFuse(const std::string& scratch) {
    if (geteuid() != 0) return "";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "no mount namespace of the test's own";
    }
    std::string node = scratch + "/fuse";
    if (mount("tmpfs", scratch.c_str(), "tmpfs", MS_NOSUID, "size=64k,mode=0755") != 0 ||
        mknod(node.c_str(), S_IFCHR | 0666, makedev(10, 229)) != 0 || chmod(node.c_str(), 0666) != 0 ||
        mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0) {
        return "no device node of FUSE for every user";
    }
    return "";
}

class FuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!FuseUsable(why)) GTEST_SKIP() << "FUSE cannot be used here: " << why;
        char pattern[] = "/tmp/dosfm-fuse-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        mountPoint = base + "/mnt";
    }
    void TearDown() override {
        if (server != nullptr) server->Stop();
        if (!base.empty()) {
            // What a failed case left mounted would keep its directory.
            for (const std::string& point : MountsUnder(base)) umount2(point.c_str(), MNT_DETACH);
            std::error_code ignored;
            std::filesystem::remove_all(base, ignored);
        }
    }
    // The tree served at mountPoint; false, with the skip message given,
    // when the mount is refused here.
    std::string Serve() {
        std::string why;
        server = FuseServe(tree, mountPoint, why);
        return server != nullptr ? "" : why;
    }
    std::string At(const std::string& name) const { return mountPoint + "/" + name; }

    MemoryTree tree;
    std::string base;
    std::string mountPoint;
    std::unique_ptr<FuseServer> server;
};

// Serves the fixture's tree or skips the test with the reason.
#define SERVE_OR_SKIP()                                                          \
    do {                                                                         \
        std::string refused = Serve();                                           \
        if (!refused.empty()) GTEST_SKIP() << "the mount is refused: " << refused; \
    } while (false)
