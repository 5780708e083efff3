// What happens around the archive: another program that changes or replaces
// it between two calls or during a commit, a change that its times cannot
// show, the temporary files that killed writers leave, a full disk, a
// read-only mount and a directory that may not be written.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "platform/zip/zip_archive_fixture.h"
#include "platform/zip/zip_stamp.h"
#include "support/child_result.h"

namespace {

constexpr ZipNewFacts kNewFacts = {0x5E43, 0x6000, 0x20, false};

std::set<std::string> Names(const std::string& archive) {
    std::set<std::string> names;
    for (const ZipInfoLine& line : ZipInfo(archive)) names.insert(line.Name);
    return names;
}

class ZipOutsideTest : public ZipArchiveBase {
public:
    // The stored names of the tree as the library sees it now.
    std::set<std::string> TreeNames(ZipArchive& archive, const ZipPath& dir = {}, const std::string& prefix = "") {
        std::set<std::string> names;
        std::vector<ZipEntry> entries;
        archive.List(dir, entries);
        for (const ZipEntry& entry : entries) {
            std::string name = prefix + entry.Name + (entry.Directory ? "/" : "");
            names.insert(name);
            if (!entry.Directory) continue;
            ZipPath path = dir;
            path.push_back(entry.Name);
            names.merge(TreeNames(archive, path, name));
        }
        return names;
    }

    int Shell(const std::string& command) {
        std::string out;
        int status = ZipRun(command, out);
        EXPECT_EQ(status, 0) << command << ": " << out;
        return status;
    }
};

// Another program changes the archive between two calls: the next call sees
// the change, and a change made then keeps it.
TEST_F(ZipOutsideTest, ChangeBetweenCallsIsSeen) {
    struct Case {
        const char* Name;
        const char* Command;  // run in the work directory
        const char* Gone;     // a stored name no longer there, or null
        const char* Come;     // a stored name there now, or null
    };
    const Case cases[] = {
        {"EntryDeletedInPlace", "zip -q -d game.zip README.TXT", "README.TXT", nullptr},
        {"EntryAdded", "printf new > NEW.TXT && zip -q -X game.zip NEW.TXT", nullptr, "NEW.TXT"},
        {"ReplacedByRename",
         "cd tree && zip -q -X ../other.zip NOEXT && cd .. && mv other.zip game.zip", "README.TXT", "NOEXT"},
        {"EntryReplacedByOneOfTheSameSize",
         "cd tree && printf '%03000d' 7 > README.TXT && zip -q -X ../game.zip README.TXT", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeArchive();
        Reopen();
        ZipArchive& archive = Opened();
        std::uint64_t generation = archive.Generation();
        ASSERT_EQ(TreeNames(archive), Names(archive_));
        ASSERT_EQ(Shell("cd " + ShellQuote(work_) + " && " + c.Command), 0);
        ZipEntry entry;
        if (c.Gone != nullptr) {
            EXPECT_EQ(archive.Stat(ZipPathOf(c.Gone), entry), ZipStatus::FileNotFound);
        }
        if (c.Come != nullptr) {
            EXPECT_EQ(archive.Stat(ZipPathOf(c.Come), entry), ZipStatus::Ok);
        }
        EXPECT_EQ(TreeNames(archive), Names(archive_));
        EXPECT_GT(archive.Generation(), generation);
        std::string bytes;
        std::string expected;
        bool there = ZipUnzipP(archive_, "README.TXT", expected) == 0;
        ASSERT_EQ(there, archive.Stat({"README.TXT"}, entry) == ZipStatus::Ok);
        if (there) {
            ASSERT_EQ(ZipReadAll(archive, {"README.TXT"}, bytes), ZipStatus::Ok);
            EXPECT_EQ(bytes, expected);
        }
        std::set<std::string> before = Names(archive_);
        ASSERT_EQ(archive.MakeDir({"MADE"}, kNewFacts), ZipStatus::Ok);
        before.insert("MADE/");
        EXPECT_EQ(Names(archive_), before);
    }
}

// The archive gone and back: nothing is found meanwhile, and all is again
// once it is back.
TEST_F(ZipOutsideTest, ArchiveGoneAndBack) {
    MakeArchive();
    ZipArchive& archive = Opened();
    std::string kept = work_ + "/kept.zip";
    std::filesystem::rename(archive_, kept);
    std::vector<ZipEntry> entries;
    EXPECT_EQ(archive.List({}, entries), ZipStatus::Damaged);
    EXPECT_EQ(archive.Health(), ZipStatus::Damaged);
    EXPECT_EQ(archive.MakeDir({"MADE"}, kNewFacts), ZipStatus::Damaged);
    EXPECT_FALSE(std::filesystem::exists(archive_));
    std::filesystem::rename(kept, archive_);
    EXPECT_EQ(archive.List({}, entries), ZipStatus::Ok);
    EXPECT_EQ(archive.Health(), ZipStatus::Ok);
    EXPECT_EQ(TreeNames(archive), Names(archive_));
}

// Another program changes the archive while a commit runs (here, while the
// new entry's bytes are pulled): the commit fails and writes nothing, and
// what the other program left is what the tree shows.
TEST_F(ZipOutsideTest, ChangeDuringACommitFailsIt) {
    MakeArchive();
    class Meddling : public ZipInput {
    public:
        explicit Meddling(std::string command) : command_(std::move(command)) {}
        // "new" once, after the other program's change; then the end.
        long Read(void* buffer, std::size_t count) override {
            if (done_) return 0;
            std::string out;
            ZipRun(command_, out);
            done_ = true;
            std::size_t take = std::min<std::size_t>(count, 3);
            std::memcpy(buffer, "new", take);
            return static_cast<long>(take);
        }

    private:
        std::string command_;
        bool done_ = false;
    };
    Meddling input("zip -q -d " + ShellQuote(archive_) + " NOEXT");
    ZipArchive& archive = Opened();
    EXPECT_EQ(archive.AddStream({"NEW.TXT"}, input, kNewFacts), ZipStatus::Changed);
    std::set<std::string> names = Names(archive_);
    EXPECT_EQ(names.count("NEW.TXT"), 0u);
    EXPECT_EQ(names.count("NOEXT"), 0u);
    EXPECT_EQ(TreeNames(archive), names);
    for (const auto& entry : std::filesystem::directory_iterator(work_)) {
        EXPECT_NE(entry.path().filename().string().rfind(".game.zip.dosfm-", 0), 0u) << entry.path();
    }
    std::string report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
}

// While its times are too recent to show a change made in the same tick, a
// stamp is held to the file's last bytes too; once they are old, to its
// times alone.
TEST_F(ZipOutsideTest, StampSeesWhatTimesCannot) {
    std::string path = work_ + "/file.bin";
    ZipWriteFile(path, ZipPattern(100000, 1));
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ZipStamp before = ZipStampOf(fd, 70000);
    ASSERT_TRUE(before.Racy);
    ASSERT_TRUE(ZipStampHolds(path, before));
    ASSERT_EQ(pwrite(fd, "?", 1, 99000), 1);
    // The same size and, as a coarse file system would keep them, the same
    // times: only the digest differs.
    ZipStamp coarse = ZipStampOf(fd, 70000);
    coarse.Digest = before.Digest;
    EXPECT_FALSE(ZipStampHolds(path, coarse));
    ZipStamp now = ZipStampOf(fd, 70000);
    EXPECT_TRUE(ZipStampHolds(path, now));
    // Times old enough to show any later change: they alone count.
    now.Racy = false;
    now.Digest = 12345;
    EXPECT_TRUE(ZipStampHolds(path, now));
    close(fd);
}

// Temporary files beside the archive: those of writers that no longer run
// go at the next open, whatever else is there stays.
TEST_F(ZipOutsideTest, OpenSweepsTheFilesOfDeadWritersOnly) {
    MakeArchive();
    struct Leftover {
        const char* Name;
        bool Locked;    // by a writer that still runs
        bool Swept;
    };
    const Leftover leftovers[] = {
        {".game.zip.dosfm-AbC123", false, true},  {".game.zip.dosfm-XyZ789", false, true},
        {".game.zip.dosfm-Live00", true, false},  {".game.zip.dosfm-Long123", false, false},
        {"game.zip.dosfm-NoDot1", false, false}, {".other.zip.dosfm-AbC123", false, false},
        {".game.zip.dosfm-", false, false},
    };
    std::vector<int> held;
    for (const Leftover& l : leftovers) {
        std::string path = work_ + "/" + l.Name;
        ZipWriteFile(path, "PK half an archive");
        if (!l.Locked) continue;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    }
    std::filesystem::create_directory(work_ + "/.game.zip.dosfm-Dir000");
    std::filesystem::create_symlink(archive_, work_ + "/.game.zip.dosfm-Link00");
    ZipArchive& archive = Opened();
    EXPECT_FALSE(archive.ReadOnly());
    for (const Leftover& l : leftovers) {
        EXPECT_EQ(std::filesystem::exists(work_ + "/" + l.Name), !l.Swept) << l.Name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(work_ + "/.game.zip.dosfm-Dir000"));
    EXPECT_TRUE(std::filesystem::is_symlink(work_ + "/.game.zip.dosfm-Link00"));
    EXPECT_TRUE(std::filesystem::exists(archive_));
    for (int fd : held) close(fd);
}

// The disk has no room for the new archive: DiskFull, the archive as it was,
// no temporary file left, and room enough later makes the change.
TEST_F(ZipOutsideTest, FullDiskLeavesTheArchiveAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    MakeArchive();
    std::string small = work_ + "/small";
    std::filesystem::create_directory(small);
    std::string result = ResultOfChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            return std::string("(no mount namespace of the test's own, or no tmpfs to mount)");
        }
        std::string archivePath = small + "/game.zip";
        std::filesystem::copy_file(archive_, archivePath);
        std::string before = ZipReadFile(archivePath);
        std::string why;
        std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archivePath, ZipAccess::Write, why);
        if (!archive) return "open: " + why;
        std::string big = work_ + "/big.bin";
        ZipWriteFile(big, ZipPattern(200000, 5));
        int fd = open(big.c_str(), O_RDONLY | O_CLOEXEC);
        ZipStatus full = archive->AddFile({"BIG2.BIN"}, fd, kNewFacts);
        close(fd);
        std::string found;
        found += full == ZipStatus::DiskFull ? '1' : '0';
        found += ZipReadFile(archivePath) == before ? '1' : '0';
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(small)) files += entry.is_regular_file() ? 1 : 0;
        found += files == 1 ? '1' : '0';
        ZipEntry entry;
        found += archive->Stat({"BIG2.BIN"}, entry) == ZipStatus::FileNotFound ? '1' : '0';
        std::string note = small + "/NOTE.TXT";
        ZipWriteFile(note, "fits");
        fd = open(note.c_str(), O_RDONLY | O_CLOEXEC);
        found += archive->AddFile({"NOTE.TXT"}, fd, kNewFacts) == ZipStatus::Ok ? '1' : '0';
        close(fd);
        std::string report;
        found += ZipTestsClean(archivePath, report) ? '1' : '0';
        return found;
    });
    if (!result.empty() && result[0] == '(') GTEST_SKIP() << result;
    EXPECT_EQ(result, "111111") << "DiskFull, the archive as it was, no temporary file, no new entry, "
                                   "a small change made afterwards, unzip -t clean";
}

// On a read-only mount, or in a directory where no file may be made (here
// for a user who may write the archive itself), the archive is only read.
TEST_F(ZipOutsideTest, ReadOnlyMountAndDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system and becoming another user need root";
    MakeArchive();
    std::string ram = work_ + "/ram";
    std::filesystem::create_directory(ram);
    std::string mounted = ResultOfChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", ram.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
            return std::string("(no mount namespace of the test's own, or no tmpfs to mount)");
        }
        std::filesystem::copy_file(archive_, ram + "/game.zip");
        if (mount(nullptr, ram.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("(the tmpfs cannot be mounted read-only)");
        }
        std::string why;
        std::unique_ptr<ZipArchive> archive = ZipArchive::Open(ram + "/game.zip", ZipAccess::Write, why);
        if (!archive) return "open: " + why;
        std::string found;
        found += archive->ReadOnlyWhy() == ZipReadOnlyWhy::ReadOnlyMount ? '1' : '0';
        found += archive->MakeDir({"NEW"}, kNewFacts) == ZipStatus::ReadOnly ? '1' : '0';
        std::string bytes;
        found += ZipReadAll(*archive, {"README.TXT"}, bytes) == ZipStatus::Ok ? '1' : '0';
        return found;
    });
    if (!mounted.empty() && mounted[0] == '(') GTEST_SKIP() << mounted;
    EXPECT_EQ(mounted, "111") << "read-only for the mount, refusing a change, reading";

    ASSERT_EQ(chmod(archive_.c_str(), 0666), 0);
    ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
    std::string user = ResultOfChild([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("(cannot become nobody)");
        std::string why;
        std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archive_, ZipAccess::Write, why);
        if (!archive) return "open: " + why;
        std::string found;
        found += archive->ReadOnlyWhy() == ZipReadOnlyWhy::DirectoryNotWritable ? '1' : '0';
        found += archive->Delete({"README.TXT"}) == ZipStatus::ReadOnly ? '1' : '0';
        return found;
    });
    if (!user.empty() && user[0] == '(') GTEST_SKIP() << user;
    EXPECT_EQ(user, "11");
}

}  // namespace
