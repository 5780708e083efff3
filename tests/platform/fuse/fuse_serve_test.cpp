// A tree served through FUSE, as a client sees it and as the tree gets it:
// listing, attributes, reads and writes at offsets, truncation, the
// changes of names, the tree's errors as the client's errno, and a full
// disk. The clients are this process's own calls and, where it matters that
// another process reaches the mount, a shell command.

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "platform/fuse/fuse_fixture.h"
#include "support/child_result.h"

namespace {

std::set<std::string> Listed(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return {"(cannot be listed: " + std::string(std::strerror(errno)) + ")"};
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
    return names;
}

std::string ReadAll(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(cannot be opened: " + std::string(std::strerror(errno)) + ")";
    std::string data;
    char buffer[7000];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return data;
}

std::string Pattern(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// What another process prints for a shell command.
std::string Shell(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "(no shell)";
    std::string out;
    char buffer[256];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// errno of a call that is to fail, 0 when it succeeded.
int ErrnoOf(const std::function<int()>& call) {
    errno = 0;
    return call() < 0 ? errno : 0;
}

}  // namespace

TEST_F(FuseTest, ListsTheTreeWithItsSizesModesAndTimes) {
    SERVE_OR_SKIP();
    tree.File("/README.TXT", "hello", false, 1700000000);
    tree.File("/LOCKED.TXT", "kept", true, 1600000000);
    tree.Dir("/SUB");
    tree.File("/SUB/DATA.BIN", Pattern(100000));

    EXPECT_EQ(Listed(mountPoint), (std::set<std::string>{".", "..", "README.TXT", "LOCKED.TXT", "SUB"}));
    EXPECT_EQ(Listed(At("SUB")), (std::set<std::string>{".", "..", "DATA.BIN"}));
    // Another process sees the same, and the names the tree does not hold are not there.
    EXPECT_EQ(Shell("ls -1 " + mountPoint), "LOCKED.TXT\nREADME.TXT\nSUB\n");
    struct stat st;
    ASSERT_EQ(stat(At("README.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_mtime, 1700000000);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(stat(At("LOCKED.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(access(At("LOCKED.TXT").c_str(), W_OK), -1);
    EXPECT_EQ(access(At("README.TXT").c_str(), R_OK | W_OK), 0);
    ASSERT_EQ(stat(At("SUB").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(stat(At("MISSING.TXT").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Names as the tree gives them, whatever bytes they hold; those the kernel
// could not hand out are left out, and a directory of thousands of entries
// comes whole, each entry once, over the many calls a listing takes.
TEST_F(FuseTest, ListsEveryNameTheKernelCanTakeAndLeavesOutTheRest) {
    SERVE_OR_SKIP();
    tree.Dir("/ODD");
    const std::string listed[] = {"a b", "new\nline", "na\xC3\xAFve", "\xFF\xFE", std::string(255, 'L'), "-dash", "..."};
    for (const std::string& name : listed) tree.File("/ODD/" + name, name);
    // Longer than a name may be.
    tree.File("/ODD/" + std::string(256, 'X'), "too long");
    std::set<std::string> expected = {".", ".."};
    for (const std::string& name : listed) expected.insert(name);
    EXPECT_EQ(Listed(At("ODD")), expected);
    for (const std::string& name : listed) EXPECT_EQ(ReadAll(At("ODD/" + name)), name) << name;

    tree.Dir("/MANY");
    expected = {".", ".."};
    for (int i = 0; i < 3000; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        tree.File("/MANY/" + name, "");
        expected.insert(name);
    }
    std::multiset<std::string> seen;
    DIR* d = opendir(At("MANY").c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) seen.insert(e->d_name);
    closedir(d);
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
}

// Each read reaches the tree: what the tree holds now is what is read, also
// after it changed behind the client's back.
TEST_F(FuseTest, ReadsAtOffsetsWhatTheTreeHoldsNow) {
    SERVE_OR_SKIP();
    std::string data = Pattern(300000);
    tree.File("/BIG.BIN", data);
    EXPECT_EQ(ReadAll(At("BIG.BIN")), data);

    int fd = open(At("BIG.BIN").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Slice {
        off_t Offset;
        std::size_t Bytes;
        std::size_t Expected;
    };
    for (const Slice& s : {Slice{0, 1, 1}, Slice{131071, 3, 3}, Slice{250000, 100000, 50000}, Slice{300000, 10, 0},
                           Slice{400000, 10, 0}}) {
        std::string got(s.Bytes, '\0');
        ssize_t n = pread(fd, got.data(), s.Bytes, s.Offset);
        ASSERT_EQ(n, static_cast<ssize_t>(s.Expected)) << "at " << s.Offset;
        if (s.Expected > 0) {
            EXPECT_EQ(got.substr(0, s.Expected), data.substr(static_cast<std::size_t>(s.Offset), s.Expected))
                << "at " << s.Offset;
        }
    }
    close(fd);
    tree.File("/BIG.BIN", "changed");
    EXPECT_EQ(ReadAll(At("BIG.BIN")), "changed");
    struct stat st;
    ASSERT_EQ(stat(At("BIG.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 7);
}

// A write is in the tree when the client's call returns: no cache of the
// kernel holds it back, at any offset, past the end included.
TEST_F(FuseTest, WritesAtOffsetsAreInTheTreeWhenTheCallReturns) {
    SERVE_OR_SKIP();
    tree.File("/FILE.DAT", "0123456789");
    std::string model = "0123456789";
    int fd = open(At("FILE.DAT").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct Put {
        off_t Offset;
        std::string Bytes;
    };
    for (const Put& p : {Put{0, "AB"}, Put{8, "XYZ"}, Put{20, "far"}, Put{5, Pattern(200000)}}) {
        ASSERT_EQ(pwrite(fd, p.Bytes.data(), p.Bytes.size(), p.Offset), static_cast<ssize_t>(p.Bytes.size()));
        std::size_t end = static_cast<std::size_t>(p.Offset) + p.Bytes.size();
        if (model.size() < end) model.resize(end, '\0');
        model.replace(static_cast<std::size_t>(p.Offset), p.Bytes.size(), p.Bytes);
        EXPECT_EQ(tree.Data("/FILE.DAT"), model) << "after the write at " << p.Offset;
    }
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(model.size()));
    close(fd);
}

TEST_F(FuseTest, TruncatesByHandleByPathAndOnOpen) {
    SERVE_OR_SKIP();
    tree.File("/A.TXT", "abcdefgh");
    tree.File("/B.TXT", "abcdefgh");
    tree.File("/C.TXT", "abcdefgh");
    tree.File("/RO.TXT", "abcdefgh", true);

    int fd = open(At("A.TXT").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 3), 0);
    EXPECT_EQ(tree.Data("/A.TXT"), "abc");
    ASSERT_EQ(ftruncate(fd, 5), 0);
    EXPECT_EQ(tree.Data("/A.TXT"), std::string("abc\0\0", 5));
    close(fd);
    ASSERT_EQ(truncate(At("B.TXT").c_str(), 2), 0);
    EXPECT_EQ(tree.Data("/B.TXT"), "ab");
    fd = open(At("C.TXT").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(tree.Data("/C.TXT"), "");
    close(fd);
    // A read-only file is cut by none of these, root's calls included.
    EXPECT_EQ(ErrnoOf([&] { return open(At("RO.TXT").c_str(), O_RDONLY | O_TRUNC); }), EACCES);
    EXPECT_EQ(ErrnoOf([&] { return truncate(At("RO.TXT").c_str(), 0); }), EACCES);
    EXPECT_EQ(tree.Data("/RO.TXT"), "abcdefgh");
}

// The changes of names, each with what the tree holds after it.
TEST_F(FuseTest, CreatesRenamesAndRemovesThroughTheTree) {
    SERVE_OR_SKIP();
    tree.File("/OLD.TXT", "old");
    tree.File("/TAKEN.TXT", "taken");
    tree.Dir("/SUB");
    tree.Dir("/FULL");
    tree.File("/FULL/IN.TXT", "in");

    struct Change {
        const char* What;
        std::function<int()> Call;
        int Errno;
        const char* Path;    // then in the tree or not
        const char* Holds;   // its data, or nullptr: no such entry
    };
    const Change changes[] = {
        {"create", [&] {
             int fd = open(At("NEW.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
             if (fd < 0) return -1;
             int put = static_cast<int>(write(fd, "new", 3));
             close(fd);
             return put == 3 ? 0 : -1;
         }, 0, "/NEW.TXT", "new"},
        {"create over an existing file", [&] { return open(At("TAKEN.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644); },
         EEXIST, "/TAKEN.TXT", "taken"},
        {"create in a missing directory", [&] { return open(At("NONE/X.TXT").c_str(), O_CREAT | O_WRONLY, 0644); },
         ENOENT, "/NONE/X.TXT", nullptr},
        {"rename into a directory", [&] { return rename(At("OLD.TXT").c_str(), At("SUB/MOVED.TXT").c_str()); }, 0,
         "/SUB/MOVED.TXT", "old"},
        {"rename never replaces", [&] { return rename(At("NEW.TXT").c_str(), At("TAKEN.TXT").c_str()); }, EEXIST,
         "/TAKEN.TXT", "taken"},
        {"rename with noreplace", [&] {
             return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, At("NEW.TXT").c_str(), AT_FDCWD,
                                             At("NEWER.TXT").c_str(), RENAME_NOREPLACE));
         }, 0, "/NEWER.TXT", "new"},
        {"rename exchanging is refused", [&] {
             return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, At("NEWER.TXT").c_str(), AT_FDCWD,
                                             At("TAKEN.TXT").c_str(), RENAME_EXCHANGE));
         }, EINVAL, "/NEWER.TXT", "new"},
        {"unlink", [&] { return unlink(At("NEWER.TXT").c_str()); }, 0, "/NEWER.TXT", nullptr},
        {"mkdir", [&] { return mkdir(At("MADE").c_str(), 0755); }, 0, "/MADE", ""},
        {"rmdir", [&] { return rmdir(At("MADE").c_str()); }, 0, "/MADE", nullptr},
        {"rmdir of a directory that holds files", [&] { return rmdir(At("FULL").c_str()); }, ENOTEMPTY, "/FULL/IN.TXT",
         "in"},
        {"unlink of a directory", [&] { return unlink(At("SUB").c_str()); }, EISDIR, "/SUB", ""},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(ErrnoOf(c.Call), c.Errno) << c.What;
        if (c.Holds == nullptr) {
            EXPECT_FALSE(tree.Has(c.Path)) << c.What;
        } else {
            EXPECT_EQ(tree.Data(c.Path), c.Holds) << c.What;
        }
    }
    EXPECT_EQ(Listed(mountPoint), (std::set<std::string>{".", "..", "TAKEN.TXT", "SUB", "FULL"}));
}

// Whatever errno the tree answers with is what the client gets, and the
// tree is left as it was.
TEST_F(FuseTest, TheTreesErrorsReachTheClientAsTheyAre) {
    SERVE_OR_SKIP();
    tree.File("/F.TXT", "data");
    tree.Dir("/D");
    struct Refusal {
        const char* Operation;
        const char* Path;
        int Error;
        std::function<int()> Call;
    };
    char byte = 0;
    const Refusal refusals[] = {
        {"Lookup", "/F.TXT", EACCES, [&] { struct stat st; return stat(At("F.TXT").c_str(), &st); }},
        {"ReadDir", "/D", EIO, [&] {
             DIR* d = opendir(At("D").c_str());
             if (d == nullptr) return -1;
             errno = 0;
             bool listed = readdir(d) != nullptr;
             int error = errno;
             closedir(d);
             errno = error;
             return listed ? 0 : -1;
         }},
        {"Open", "/F.TXT", EROFS, [&] { return open(At("F.TXT").c_str(), O_RDWR); }},
        {"Create", "/G.TXT", ENOSPC, [&] { return open(At("G.TXT").c_str(), O_CREAT | O_WRONLY, 0644); }},
        {"Read", "", EIO, [&] {
             int fd = open(At("F.TXT").c_str(), O_RDONLY);
             int got = static_cast<int>(read(fd, &byte, 1));
             int error = errno;
             close(fd);
             errno = error;
             return got;
         }},
        {"Write", "", EROFS, [&] {
             int fd = open(At("F.TXT").c_str(), O_WRONLY);
             int put = static_cast<int>(write(fd, "x", 1));
             int error = errno;
             close(fd);
             errno = error;
             return put;
         }},
        {"Truncate", "/F.TXT", EPERM, [&] { return truncate(At("F.TXT").c_str(), 1); }},
        {"Rename", "/F.TXT", EXDEV, [&] { return rename(At("F.TXT").c_str(), At("H.TXT").c_str()); }},
        {"Unlink", "/F.TXT", EBUSY, [&] { return unlink(At("F.TXT").c_str()); }},
        {"MakeDir", "/E", ENAMETOOLONG, [&] { return mkdir(At("E").c_str(), 0755); }},
        {"RemoveDir", "/D", EACCES, [&] { return rmdir(At("D").c_str()); }},
        {"Space", "", EIO, [&] { struct statvfs st; return statvfs(mountPoint.c_str(), &st); }},
    };
    for (const Refusal& r : refusals) {
        tree.Fail(r.Operation, r.Path, r.Error);
        EXPECT_EQ(ErrnoOf(r.Call), r.Error) << r.Operation;
    }
    EXPECT_EQ(tree.Data("/F.TXT"), "data");
    EXPECT_FALSE(tree.Has("/G.TXT"));
    EXPECT_FALSE(tree.Has("/E"));
    EXPECT_TRUE(tree.Has("/D"));
}

namespace {

pthread_t mainThread;
volatile sig_atomic_t handled = 0;
volatile sig_atomic_t handledElsewhere = 0;

void CountSignal(int) {
    if (pthread_equal(pthread_self(), mainThread) != 0) {
        handled = handled + 1;
    } else {
        handledElsewhere = 1;
    }
}

}  // namespace

// The process's signals reach the thread that waits for them, never the
// serving one, even while it answers: a wait for a child that counts on
// EINTR (the emulator's run, Ctrl-C) is never left waiting.
TEST_F(FuseTest, SignalsToTheProcessNeverReachTheServingThread) {
    std::string result = ResultOfChild([&]() -> std::string {
        MemoryTree served;
        served.File("/F.TXT", Pattern(70000));
        std::string why;
        std::unique_ptr<FuseServer> s = FuseServe(served, mountPoint, why);
        if (s == nullptr) return "(skip: the mount is refused: " + why + ")";
        mainThread = pthread_self();
        struct sigaction onUsr = {};
        onUsr.sa_handler = CountSignal;
        onUsr.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &onUsr, nullptr);
        // Another process sends them while this one reads through the mount.
        pid_t self = getpid();
        pid_t sender = fork();
        if (sender == 0) {
            for (int i = 0; i < 2000; ++i) kill(self, SIGUSR1);
            _exit(0);
        }
        int status = 0;
        while (waitpid(sender, &status, WNOHANG) == 0) {
            if (ReadAll(mountPoint + "/F.TXT").size() != 70000) return "a read failed";
        }
        s->Stop();
        if (handledElsewhere != 0) return "a signal reached the serving thread";
        return handled > 0 ? "ok" : "no signal handled";
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

// A disk that fills: a short write, then ENOSPC, and nothing beyond the room.
TEST_F(FuseTest, AFullDiskGivesAShortWriteThenNoSpace) {
    SERVE_OR_SKIP();
    tree.Total = 1 << 20;
    tree.Room(10);
    struct statvfs space;
    ASSERT_EQ(statvfs(mountPoint.c_str(), &space), 0);
    EXPECT_EQ(space.f_blocks * space.f_frsize, 1u << 20);
    EXPECT_EQ(space.f_bavail * space.f_frsize, 0u);
    int fd = open(At("FULL.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "0123456789abcdefghijklmno", 25), 10);
    EXPECT_EQ(ErrnoOf([&] { return static_cast<int>(write(fd, "p", 1)); }), ENOSPC);
    close(fd);
    EXPECT_EQ(tree.Data("/FULL.TXT"), "0123456789");
}
