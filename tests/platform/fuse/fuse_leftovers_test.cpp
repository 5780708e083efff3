// What a serving process killed with SIGKILL leaves (its run directory, and
// as root a mount whose connection died with it) is removed at the next
// start; nothing else is: not the directory of a process that still runs,
// nor another user's, nor what a link points to, nor another file system.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fuse/fuse_child.h"
#include "platform/fuse/fuse_fixture.h"
#include "support/child_result.h"

namespace {

constexpr const char* Prefix = "dosfm-run";

void Put(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string Got(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(none)";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A pid that no process has any more.
long GonePid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// A run directory as the next start finds it after its process was killed:
// a file, a link to a directory of the user's (a drive), a subdirectory.
void FillRun(const std::string& dir, const std::string& drive) {
    Put(dir + "/dosbox.conf", "conf");
    std::filesystem::create_directories(dir + "/run/PROGRAM");
    Put(dir + "/run/DOSFM.BAT", "bat");
    std::filesystem::create_symlink(drive, dir + "/run/PROGRAM/D");
    std::filesystem::create_symlink(drive + "/PRECIOUS.TXT", dir + "/link.txt");
}

class LeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dosfm-leftovers-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        drive = base + "/drive";
        std::filesystem::create_directories(drive);
        Put(drive + "/PRECIOUS.TXT", "precious");
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    }
    void TearDown() override {
        for (const std::string& point : MountsUnder(base)) umount2(point.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }

    std::string base;
    std::string drive;
};

struct Leftover {
    std::string Name;
    enum Kind { Dir, Link, File } Made;
    bool Kept;
};

}  // namespace

// Which entries of the base are another process's leftovers, by their
// names and what they are.
TEST_F(LeftoversTest, OnlyDirectoriesOfGoneProcessesOfTheUserAreRemoved) {
    std::string why;
    std::string own = FuseMakeRunDirectory(base, Prefix, why);
    ASSERT_FALSE(own.empty()) << why;
    FillRun(own, drive);
    // This process's own mark, with another start time: a process that had
    // this pid before.
    std::string mark = own.substr(base.size() + 1 + std::string(Prefix).size() + 1);
    std::string pid = mark.substr(0, mark.find('-'));
    std::string start = mark.substr(pid.size() + 1, mark.find('-', pid.size() + 1) - pid.size() - 1);
    std::string earlier = std::string(Prefix) + "-" + pid + "-" + std::to_string(std::stoull(start) + 1) + "-before";
    std::string gone = std::string(Prefix) + "-" + std::to_string(GonePid()) + "-5-";
    const Leftover leftovers[] = {
        {earlier, Leftover::Dir, false},
        {gone + "dead", Leftover::Dir, false},
        {gone + "link", Leftover::Link, true},
        {gone + "file", Leftover::File, true},
        {std::string(Prefix) + "-" + std::to_string(GonePid()) + "-5", Leftover::Dir, true},
        {"dosfm-other-" + std::to_string(GonePid()) + "-5-x", Leftover::Dir, true},
        {std::string(Prefix) + "-x-5-y", Leftover::Dir, true},
    };
    for (const Leftover& l : leftovers) {
        std::string path = base + "/" + l.Name;
        switch (l.Made) {
            case Leftover::Dir:
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << l.Name;
                FillRun(path, drive);
                break;
            case Leftover::Link:
                std::filesystem::create_symlink(own, path);
                break;
            case Leftover::File:
                Put(path, "file");
                break;
        }
    }
    std::string others = gone + "others";
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir((base + "/" + others).c_str(), 0700), 0);
        ASSERT_EQ(chown((base + "/" + others).c_str(), PlainUid, PlainGid), 0);
    }

    FuseRemoveLeftovers(base, Prefix);

    for (const Leftover& l : leftovers) EXPECT_EQ(Exists(base + "/" + l.Name), l.Kept) << l.Name;
    if (geteuid() == 0) {
        EXPECT_TRUE(Exists(base + "/" + others)) << "another user's";
    }
    EXPECT_TRUE(Exists(own + "/run/DOSFM.BAT")) << "this process's own";
    EXPECT_EQ(Got(drive + "/PRECIOUS.TXT"), "precious");
}

// A file system mounted inside a leftover (not one of the library's) is
// never entered, and keeps the directory around it.
TEST_F(LeftoversTest, AnotherFileSystemInsideALeftoverIsLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    std::string dead = base + "/" + Prefix + "-" + std::to_string(GonePid()) + "-5-dead";
    ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dead + "/inner").c_str(), 0700), 0);
    std::string result = ResultOfChild([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (dead + "/inner").c_str(), "tmpfs", 0, "size=64k") != 0) {
            return "(skip: no mount namespace of the test's own, or no tmpfs)";
        }
        Put(dead + "/inner/KEPT.TXT", "kept");
        Put(dead + "/removed.txt", "removed");
        FuseRemoveLeftovers(base, Prefix);
        std::string found;
        if (Got(dead + "/inner/KEPT.TXT") != "kept") found += "the other file system's file is gone; ";
        if (Exists(dead + "/removed.txt")) found += "the leftover's own file is kept; ";
        return found.empty() ? "ok" : found;
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

class LeftoverMountTest : public LeftoversTest, public ::testing::WithParamInterface<bool> {};

// A process serving a tree in its run directory is killed with SIGKILL; the
// next start (another process of the same user) finds the directory and
// clears it, the dead mount first. Run as root and as a plain user (whose
// mount fusermount3 made and only fusermount3 may take away).
TEST_P(LeftoverMountTest, TheNextStartClearsWhatASigkillLeft) {
    bool plain = GetParam();
    std::string why;
    if (!FuseUsable(why)) GTEST_SKIP() << "FUSE cannot be used here: " << why;
    std::string scratch = base + "/dev";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    if (plain && geteuid() == 0) {
        ASSERT_EQ(chown(base.c_str(), PlainUid, PlainGid), 0);
        ASSERT_EQ(chown(drive.c_str(), PlainUid, PlainGid), 0);
    }
    std::string result = ResultOfChild([&]() -> std::string {
        if (plain) {
            std::string refused = LetEveryUserOpenFuse(scratch);
            if (!refused.empty()) return "(skip: " + refused + ")";
            if (!BecomePlainUser()) return "cannot become the plain user";
        }
        FuseChild killed = StartFuseChild([&](int out) {
            std::string made;
            std::string dir = FuseMakeRunDirectory(base, Prefix, made);
            MemoryTree served;
            served.File("/F.TXT", "f");
            std::unique_ptr<FuseServer> s = dir.empty() ? nullptr : FuseServe(served, dir + "/mnt", made);
            if (s == nullptr) {
                Report(out, "(skip: the mount is refused: " + made + ")");
                return 1;
            }
            FillRun(dir, drive);
            Report(out, dir);
            for (;;) pause();
        });
        std::string dir = killed.Line();
        if (dir.empty() || dir[0] == '(') {
            killed.Wait();
            return dir;
        }
        kill(killed.Pid, SIGKILL);
        killed.Wait();
        std::string found;
        struct stat st;
        if (!MountedAt(dir + "/mnt") || stat((dir + "/mnt").c_str(), &st) == 0 || errno != ENOTCONN) {
            found += "no dead mount after the kill; ";
        }
        std::string made;
        std::string mine = FuseMakeRunDirectory(base, Prefix, made);
        FuseRemoveLeftovers(base, Prefix);
        if (!MountsUnder(dir).empty()) found += "still mounted; ";
        if (Exists(dir)) found += "the run directory is left; ";
        if (mine.empty() || !Exists(mine)) found += "the running process's own directory is gone; ";
        if (Got(drive + "/PRECIOUS.TXT") != "precious") found += "the drive's file is gone; ";
        return found.empty() ? "ok" : found;
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

INSTANTIATE_TEST_SUITE_P(Users, LeftoverMountTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PlainUser" : "Root"; });
