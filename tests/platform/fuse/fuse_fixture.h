#pragma once
// What the FUSE library's tests share: a temporary directory for their
// mounts, a tree served there, the question whether a path is mounted, and
// the drop to an unprivileged user, whose mounts go through fusermount3.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/fuse/fuse_serve.h"
#include "platform/fuse/memory_tree.h"

// The user a test that runs as root drops to.
constexpr uid_t PlainUid = 65534;
constexpr gid_t PlainGid = 65534;

// Whether /proc/self/mountinfo holds a mount of the library at that path.
inline bool MountedAt(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path && line.find(" - fuse.dosfm ") != std::string::npos) return true;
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
