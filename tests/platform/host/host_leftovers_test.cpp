// What a killed dosfm leaves of a new file on a file system without unnamed
// files, its hidden .dosfm-PID-N.part, is removed when a later search lists
// the directory, once its writer is gone; a writer that still runs or still
// holds its file keeps it, and nothing else is touched.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/dos_codes.h"
#include "platform/host/host_leftovers.h"
#include "platform/host/host_search.h"

namespace {

enum class Writer { Gone, Running, This, GoneButHeld };

struct LeftoverCase {
    const char* Name;
    Writer Of;
    const char* Pattern;  // %d is the writer's PID
    enum { File, Directory, Link } Kind;
    bool Removed;
};

const LeftoverCase Cases[] = {
    {"WriterGone", Writer::Gone, ".dosfm-%d-0.part", LeftoverCase::File, true},
    {"LaterAttemptOfAWriterGone", Writer::Gone, ".dosfm-%d-17.part", LeftoverCase::File, true},
    {"WriterRunning", Writer::Running, ".dosfm-%d-0.part", LeftoverCase::File, false},
    {"ThisProcess", Writer::This, ".dosfm-%d-0.part", LeftoverCase::File, false},
    // A writer that no PID here names: on another machine, or in another
    // PID namespace. It holds its lock.
    {"WriterElsewhereHoldsIt", Writer::GoneButHeld, ".dosfm-%d-1.part", LeftoverCase::File, false},
    {"OtherTail", Writer::Gone, ".dosfm-%d-0.partial", LeftoverCase::File, false},
    {"NoAttempt", Writer::Gone, ".dosfm-%d.part", LeftoverCase::File, false},
    {"NotHidden", Writer::Gone, "dosfm-%d-0.part", LeftoverCase::File, false},
    {"ADirectory", Writer::Gone, ".dosfm-%d-2.part", LeftoverCase::Directory, false},
    {"ALink", Writer::Gone, ".dosfm-%d-3.part", LeftoverCase::Link, false},
};

pid_t GonePid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string NameOf(const LeftoverCase& c, pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, c.Pattern, static_cast<int>(pid));
    return name;
}

class LeftoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dosfm-leftover-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        running_ = fork();
        if (running_ == 0) {
            pause();
            _exit(0);
        }
    }
    void TearDown() override {
        kill(running_, SIGKILL);
        waitpid(running_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }

    // Lists the directory as a listing does.
    void List() const {
        HostSearch search;
        ASSERT_EQ(search.Start(dir_, "*.*", AttrDirectory, true), 0);
        HostMatch match;
        while (search.Next(match)) {
        }
    }

    std::string dir_;
    pid_t running_ = -1;
};

TEST_F(LeftoverTest, AListingRemovesOnlyWhatNoWriterKeeps) {
    pid_t gone = GonePid();
    std::set<std::string> kept = {"notes.txt"};
    std::ofstream(dir_ + "/notes.txt") << "mine";
    int held = -1;
    for (const LeftoverCase& c : Cases) {
        pid_t pid = c.Of == Writer::Running ? running_ : c.Of == Writer::This ? getpid() : gone;
        std::string name = NameOf(c, pid);
        std::string path = dir_ + "/" + name;
        if (c.Kind == LeftoverCase::Directory) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (c.Kind == LeftoverCase::Link) {
            ASSERT_EQ(symlink("notes.txt", path.c_str()), 0);
        } else if (c.Of == Writer::GoneButHeld) {
            // Held under a name of its own first, so its PID stays free.
            std::string other = dir_ + "/held";
            held = open(other.c_str(), O_RDWR | O_CREAT, 0644);
            ASSERT_EQ(flock(held, LOCK_EX), 0);
            ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        } else {
            std::ofstream(path) << "part";
        }
        if (!c.Removed) kept.insert(name);
    }
    List();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename());
    EXPECT_EQ(names, kept);
    close(held);
}

// The lock that keeps a hidden file from a later listing is the writer's
// own, taken when it makes the file.
TEST_F(LeftoverTest, TheWritersLockKeepsItsFileUntilClosed) {
    char path[256];
    ASSERT_TRUE(HostHiddenPartPath(path, sizeof path, dir_.c_str(), GonePid(), 0));
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    HostHoldHidden(fd);
    List();
    EXPECT_TRUE(std::filesystem::exists(path));
    close(fd);
    List();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(HiddenPartPathTest, APathThatDoesNotFitIsRefused) {
    char path[23];
    EXPECT_TRUE(HostHiddenPartPath(path, sizeof path, "/d", 12345, 0));
    EXPECT_STREQ(path, "/d/.dosfm-12345-0.part");
    EXPECT_FALSE(HostHiddenPartPath(path, sizeof path, "/dd", 12345, 0));
}

}  // namespace
