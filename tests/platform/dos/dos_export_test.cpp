// The DOS view served through FUSE, for every kind of drive (the columns of
// support/dos_kinds.h): what another program finds there is what dosfm
// lists, names only as dosfm names them; what it writes goes through the
// volume with its rules, so dosfm's own view has it afterwards, an image
// stays clean for fsck.fat and mtools reads it; a CD refuses every write
// as write-protected.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_export.h"
#include "platform/fuse/fuse_fixture.h"
#include "support/dos_kinds.h"

namespace {

std::set<std::string> Served(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return {"(cannot be listed: " + std::string(std::strerror(errno)) + ")"};
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}

// What dosfm lists: every entry but the label, "." and "..".
std::set<std::string> Listed(const std::string& dir) {
    std::set<std::string> names;
    SysSearchRec rec;
    SysFindFirst(dir + "*.*", AttrHidden | AttrSystem | AttrDirectory, rec);
    while (SysLastError == 0) {
        std::string name(CsView(rec.Name));
        if (name != "." && name != "..") names.insert(name);
        SysFindNext(rec);
    }
    SysFindClose(rec);
    return names;
}

SysSearchRec Found(const std::string& path) {
    SysSearchRec rec;
    SysFindFirst(path, AttrHidden | AttrSystem | AttrDirectory, rec);
    SysFindClose(rec);
    return rec;
}

std::string ReadServed(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(cannot be opened: " + std::string(std::strerror(errno)) + ")";
    std::string data;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return data;
}

std::string ReadListed(const std::string& dosPath) {
    SysFile file;
    SysOpenRead(file, dosPath, 1, IoCheck::Unguarded);
    if (SysIOResult() != 0) return "(cannot be opened)";
    std::string data;
    char buffer[4096];
    for (;;) {
        std::uint16_t done = 0;
        SysReadBlock(file, buffer, sizeof buffer, done);
        if (done == 0) break;
        data.append(buffer, done);
    }
    SysClose(file);
    return data;
}

int ErrnoOf(const std::function<int()>& call) {
    errno = 0;
    return call() < 0 ? errno : 0;
}

int Put(const std::string& path, int flags, const std::string& data, off_t at = 0) {
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    ssize_t put = pwrite(fd, data.data(), data.size(), at);
    int error = errno;
    close(fd);
    errno = error;
    return put == static_cast<ssize_t>(data.size()) ? 0 : -1;
}

std::uint16_t Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// The FAT kind a column's image was made as, for fsck.fat and mtools.
const FatKind* FatKindOf(const std::string& column) {
    static const FatKind fat32{"Fat32", 32, "", "34000", 0, 0};
    if (column == "Fat12") return &dos_kinds::FatKindNamed("Fat12Floppy");
    if (column == "Fat16") return &dos_kinds::FatKindNamed("Fat16Partitioned");
    if (column == "Fat32") return &fat32;
    return nullptr;
}

class DosExportTest : public ::testing::TestWithParam<DosKindColumn> {
protected:
    void SetUp() override {
        const DosKindColumn& column = GetParam();
        std::string missing = column.ToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << column.Name << " needs " << missing;
        std::string why;
        if (!FuseUsable(why)) GTEST_SKIP() << "FUSE cannot be used here: " << why;
        work = FatTempDir();
        std::filesystem::create_directories(work + "/c");
        drive = column.Make(work, why);
        ASSERT_FALSE(drive.empty()) << why;
        DosInitFrom({{'C', work + "/c"}, {'X', drive}}, work + "/c");
    }
    void TearDown() override {
        DosExportStop();
        DosInitFrom({{'C', "/"}}, "/");
        if (!work.empty()) std::filesystem::remove_all(work);
    }
    // Serves the view; the drive X: is then at x.
    std::string Serve() {
        std::string why;
        if (!DosExportStart(work, root, why)) return why;
        x = root + "/X";
        return "";
    }

    std::string work;
    std::string drive;
    std::string root;
    std::string x;
};

}  // namespace

// The served drive lists what dosfm lists, and a name reaches its file in
// any case, never by a name dosfm would have to cut or by a wildcard.
TEST_P(DosExportTest, AProgramFindsWhatDosfmListsUnderTheSameNames) {
    const DosKindColumn& column = GetParam();
    std::set<std::string> top = Listed("X:\\");
    std::set<std::string> sub = Listed("X:\\SUB\\");
    ASSERT_TRUE(top.count(column.Hidden)) << "the hidden file is listed by dosfm";
    std::string refused = Serve();
    if (!refused.empty()) GTEST_SKIP() << "the view cannot be served: " << refused;

    EXPECT_EQ(Served(root), (std::set<std::string>{"C", "X"}));
    EXPECT_EQ(Served(x), top);
    EXPECT_EQ(Served(x + "/SUB"), sub);
    EXPECT_EQ(ReadServed(x + "/FILE.TXT"), "hello");
    EXPECT_EQ(ReadServed(x + "/sub/in.txt"), "inner");
    EXPECT_EQ(ReadServed(x + "/RO.TXT"), "keep");
    EXPECT_EQ(ReadServed(x + "/" + column.Hidden), "secret");
    struct stat st;
    ASSERT_EQ(stat((x + "/FILE.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_TRUE(S_ISDIR(stat((x + "/SUB").c_str(), &st) == 0 ? st.st_mode : 0));
    for (const char* none : {"FILE.TXTX", "FILE.TX", "FIL*.TXT", "?ILE.TXT", "LONGNAMEFILE.TXT"}) {
        EXPECT_EQ(ErrnoOf([&] { return stat((x + "/" + none).c_str(), &st); }), ENOENT) << none;
    }
    // An image stays locked by dosfm while it is served: a second program
    // that takes locks keeps out.
    if (FatKindOf(column.Name) != nullptr) {
        int other = open(drive.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }
}

// A program's writes: a new file, an existing file rewritten at offsets and
// cut, names changed, a directory made and one removed; and the refusals of
// the DOS view's rules. Afterwards dosfm's own view holds it all, the new
// file a plain file of today, and an image is clean.
TEST_P(DosExportTest, WhatAProgramWritesIsInDosfmsViewAfterwards) {
    const DosKindColumn& column = GetParam();
    std::string refused = Serve();
    if (!refused.empty()) GTEST_SKIP() << "the view cannot be served: " << refused;
    if (!column.Writable) {
        for (auto [what, call] : std::initializer_list<std::pair<const char*, std::function<int()>>>{
                 {"create", [&] { return Put(x + "/NEW.TXT", O_CREAT | O_EXCL | O_WRONLY, "new"); }},
                 {"rewrite", [&] { return Put(x + "/FILE.TXT", O_WRONLY, "J"); }},
                 {"cut", [&] { return truncate((x + "/FILE.TXT").c_str(), 1); }},
                 {"rename", [&] { return rename((x + "/FILE.TXT").c_str(), (x + "/F.TXT").c_str()); }},
                 {"erase", [&] { return unlink((x + "/FILE.TXT").c_str()); }},
                 {"mkdir", [&] { return mkdir((x + "/MADE").c_str(), 0755); }},
                 {"rmdir", [&] { return rmdir((x + "/EMPTY").c_str()); }},
             }) {
            EXPECT_EQ(ErrnoOf(call), EROFS) << what;
        }
        DosExportStop();
        EXPECT_EQ(ReadListed("X:\\FILE.TXT"), "hello");
        return;
    }
    std::string big = FatPattern(70000, 3);
    ASSERT_EQ(Put(x + "/NEW.TXT", O_CREAT | O_EXCL | O_WRONLY, big), 0) << std::strerror(errno);
    ASSERT_EQ(Put(x + "/FILE.TXT", O_RDWR, "HE"), 0) << std::strerror(errno);
    ASSERT_EQ(Put(x + "/FILE.TXT", O_RDWR, "!", 7), 0) << std::strerror(errno);
    ASSERT_EQ(Put(x + "/SUB/IN.TXT", O_RDWR | O_TRUNC, "cut"), 0) << std::strerror(errno);
    ASSERT_EQ(truncate((x + "/NEW.TXT").c_str(), 40000), 0) << std::strerror(errno);
    ASSERT_EQ(mkdir((x + "/MADE").c_str(), 0755), 0);
    ASSERT_EQ(rename((x + "/NEW.TXT").c_str(), (x + "/MADE/MOVED.TXT").c_str()), 0);
    ASSERT_EQ(rmdir((x + "/EMPTY").c_str()), 0);
    const std::pair<const char*, std::function<int()>> refusals[] = {
        {"rename onto a file", [&] { return rename((x + "/FILE.TXT").c_str(), (x + "/RO.TXT").c_str()); }},
        {"a bad name", [&] { return Put(x + "/A+B.TXT", O_CREAT | O_EXCL | O_WRONLY, "x"); }},
        {"a read-only file written", [&] { return Put(x + "/RO.TXT", O_WRONLY, "x"); }},
        {"a read-only file erased", [&] { return unlink((x + "/RO.TXT").c_str()); }},
        {"a directory that holds files removed", [&] { return rmdir((x + "/SUB").c_str()); }},
    };
    const int expected[] = {EEXIST, ENOENT, EACCES, EACCES, ENOTEMPTY};
    for (std::size_t i = 0; i < std::size(refusals); ++i) {
        EXPECT_EQ(ErrnoOf(refusals[i].second), expected[i]) << refusals[i].first;
    }
    EXPECT_EQ(ReadServed(x + "/FILE.TXT"), std::string("HEllo\0\0!", 8));
    DosExportStop();

    EXPECT_EQ(ReadListed("X:\\FILE.TXT"), std::string("HEllo\0\0!", 8));
    EXPECT_EQ(ReadListed("X:\\SUB\\IN.TXT"), "cut");
    EXPECT_EQ(ReadListed("X:\\MADE\\MOVED.TXT"), big.substr(0, 40000));
    EXPECT_EQ(Found("X:\\RO.TXT").Size, 4);
    EXPECT_EQ(Listed("X:\\").count("EMPTY"), 0u);
    SysSearchRec moved = Found("X:\\MADE\\MOVED.TXT");
    EXPECT_EQ(moved.Attr, AttrArchive);
    EXPECT_EQ(moved.Time >> 16, Today());
    if (const FatKind* kind = FatKindOf(column.Name)) {
        DosInitFrom({{'C', "/"}}, "/");
        FatCheck check = FatFsck(*kind, drive);
        EXPECT_EQ(check.Status, 0) << check.Output;
        EXPECT_TRUE(check.Problems.empty()) << check.Output;
        std::string out;
        EXPECT_EQ(FatRun("mtype " + FatMtools(*kind, drive) + " ::/FILE.TXT", out), 0);
        EXPECT_EQ(out, std::string("HEllo\0\0!", 8));
        EXPECT_EQ(FatRun("mtype " + FatMtools(*kind, drive) + " ::/MADE/MOVED.TXT", out), 0);
        EXPECT_EQ(out, big.substr(0, 40000));
    }
}

// Stopped with a file still held open by a program: the file is closed
// through its volume, nothing stays mounted and the directory is gone.
TEST_P(DosExportTest, AStopWithAFileHeldOpenLeavesNothing) {
    const DosKindColumn& column = GetParam();
    std::string refused = Serve();
    if (!refused.empty()) GTEST_SKIP() << "the view cannot be served: " << refused;
    std::string held = x + (column.Writable ? "/HELD.TXT" : "/FILE.TXT");
    int fd = open(held.c_str(), column.Writable ? O_CREAT | O_EXCL | O_RDWR : O_RDONLY, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    if (column.Writable) {
        ASSERT_EQ(write(fd, "held", 4), 4);
    }
    DosExportStop();
    close(fd);
    EXPECT_TRUE(MountsUnder(work).empty());
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename().string().rfind("dosfm-view-", 0), std::string::npos) << entry.path();
    }
    if (column.Writable) {
        EXPECT_EQ(ReadListed("X:\\HELD.TXT"), "held");
    }
    if (const FatKind* kind = FatKindOf(column.Name)) {
        DosInitFrom({{'C', "/"}}, "/");
        FatCheck check = FatFsck(*kind, drive);
        EXPECT_TRUE(check.Problems.empty()) << check.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosExportTest, ::testing::ValuesIn(DosKindColumns()),
                         [](const ::testing::TestParamInfo<DosKindColumn>& info) { return info.param.Name; });
