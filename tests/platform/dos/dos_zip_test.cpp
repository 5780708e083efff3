// The DOS services over a drive that is a ZIP archive, judged by zipinfo,
// unzip and zipcmp: names as stored, aliased and kept, attributes and dates,
// encrypted entries refused with their cause, a copy in that lands whole or
// not at all (also when killed), a read-only archive, another program's
// change, and an archive named by its host path made a drive.

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/dos_time.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/zip/zip_archive_fixture.h"
#include "support/child_result.h"

namespace {

struct Found {
    int Attr = 0;
    std::int64_t Size = 0;
    std::uint32_t Time = 0;
};

std::map<std::string, Found> Search(const std::string& mask, unsigned char attr = 0x16) {
    std::map<std::string, Found> found;
    SysSearchRec rec;
    for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) {
        found[std::string(CsView(rec.Name))] = Found{rec.Attr, rec.Size, rec.Time};
    }
    SysFindClose(rec);
    return found;
}

// The bytes of a file through the volume's own reads (a fault is a code).
std::uint16_t ReadAll(const std::string& name, std::string& bytes) {
    bytes.clear();
    SysFile file;
    SysOpenRead(file, name, 1, IoCheck::Unguarded);
    if (std::uint16_t error = SysIOResult(); error != 0) return error;
    char buffer[3000];
    std::size_t done = 0;
    std::uint16_t error = 0;
    do {
        error = file.Open->Read(buffer, sizeof buffer, done);
        bytes.append(buffer, done);
    } while (error == 0 && done > 0);
    SysClose(file, IoCheck::Unguarded);
    SysIOResult();
    return error;
}

// A new file through the DOS services, whole or not at all.
std::uint16_t WriteNew(const std::string& name, const std::string& bytes) {
    SysFile file;
    SysCreate(file, name, 1, IoCheck::Unguarded);
    if (std::uint16_t error = SysIOResult(); error != 0) return error;
    std::uint16_t done = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 30000) {
        std::size_t piece = std::min<std::size_t>(30000, bytes.size() - at);
        SysWriteBlock(file, bytes.data() + at, static_cast<std::uint16_t>(piece), done);
    }
    SysClose(file, IoCheck::Unguarded);
    return SysIOResult();
}

class DosZipTest : public ZipArchiveBase {
public:
    void TearDown() override {
        DosInitFrom({{'C', "/"}}, "/");  // lets the archive go
        ZipArchiveBase::TearDown();
    }
    void Mount() { DosInitFrom({{'C', work_}, {'D', archive_}}, work_); }
};

// Names that DOS could have stored are shown as stored; the others get the
// aliases of long host names, and keep them while another program adds
// names that would take their numbers in a fresh start.
TEST_F(DosZipTest, NamesAsStoredOrAliasedAndKept) {
    std::string names = work_ + "/names";
    ZipWriteFile(names + "/CAF\x90.TXT", "cp437");
    ZipWriteFile(names + "/readme.txt", "lower");
    ZipWriteFile(names + "/Long Name Zeta.txt", "zeta");
    ZipWriteFile(names + "/A+B.TXT", "plus");
    ZipWriteFile(names + "/GAMES/KEEN.EXE", "keen");
    std::string error;
    ASSERT_TRUE(ZipMake(names, archive_, "", "-r .", error)) << error;
    Mount();
    std::map<std::string, Found> root = Search("D:\\*.*");
    std::set<std::string> listed;
    for (const auto& [name, found] : root) listed.insert(name);
    EXPECT_EQ(listed, (std::set<std::string>{"CAF\x90.TXT", "README.TXT", "LONGNA~1.TXT", "A_B~1.TXT", "GAMES"}));
    std::string bytes;
    ASSERT_EQ(ReadAll("D:\\LONGNA~1.TXT", bytes), 0);
    EXPECT_EQ(bytes, "zeta");
    ASSERT_EQ(ReadAll("D:\\CAF\x90.TXT", bytes), 0);
    EXPECT_EQ(bytes, "cp437");
    ASSERT_EQ(ReadAll("D:\\GAMES\\KEEN.EXE", bytes), 0);
    EXPECT_EQ(bytes, "keen");
    // Another program adds a name that a fresh start would number first.
    ZipWriteFile(names + "/Long Name Alpha.txt", "alpha");
    std::string out;
    ASSERT_EQ(ZipRun("cd " + ShellQuote(names) + " && zip -q -X " + ShellQuote(archive_) + " 'Long Name Alpha.txt'", out),
              0) << out;
    ASSERT_EQ(ReadAll("D:\\LONGNA~1.TXT", bytes), 0);
    EXPECT_EQ(bytes, "zeta") << "the alias handed out keeps naming its entry";
    ASSERT_EQ(ReadAll("D:\\LONGNA~2.TXT", bytes), 0);
    EXPECT_EQ(bytes, "alpha");
}

// The DOS byte of an entry made on DOS, a plain file otherwise; the DOS date
// as stored; the uncompressed size.
TEST_F(DosZipTest, AttributesDatesAndSizes) {
    MakeArchive();
    std::string bytes = ZipReadFile(archive_);
    for (std::size_t record : ZipRecords(bytes, "PK\1\2")) {
        if (bytes.compare(record + 46, 5, "NOEXT") != 0) continue;
        ASSERT_TRUE(ZipPatch(archive_, record + kCentralMadeBy, std::string{20, 0}));
        ASSERT_TRUE(ZipPatch(archive_, record + kCentralExternal, ZipLittle32(0x03)));  // read-only, hidden, no archive bit
    }
    Mount();
    std::map<std::string, Found> root = Search("D:\\*.*");
    ASSERT_EQ(root.count("README.TXT"), 1u);
    EXPECT_EQ(root["README.TXT"].Attr, 0x20);
    EXPECT_EQ(root["README.TXT"].Size, 3000);
    EXPECT_EQ(root["README.TXT"].Time, DosPackTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(root["NOEXT"].Attr, 0x03);
    EXPECT_EQ(root["SUB"].Attr, 0x10);
    EXPECT_EQ(Search("D:\\*.*", 0).count("NOEXT"), 0u) << "a hidden entry is found only when asked for";
    std::map<std::string, Found> sub = Search("D:\\SUB\\*.*");
    EXPECT_EQ(sub["BIG.BIN"].Size, 70000);
    EXPECT_EQ(sub.count("."), 1u);
    EXPECT_EQ(sub.count(".."), 1u);
    SysFile file;
    SysOpenRead(file, "D:\\NOEXT", 1, IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), 5) << "a read-only file does not open";
}

// An encrypted entry is listed, and refused with its cause.
TEST_F(DosZipTest, EncryptedEntryIsRefusedWithItsCause) {
    MakeArchive("-P secret");
    Mount();
    EXPECT_EQ(Search("D:\\*.*").count("README.TXT"), 1u);
    SysFile file;
    SysOpenRead(file, "D:\\README.TXT", 1, IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), 5);
    EXPECT_EQ(SysLastCause(), SysCause::ZipEncrypted);
}

// A copy in lands whole in one commit: unzip -t passes and zipcmp agrees
// with zip's archive of the tree with the file added; the name is the DOS
// name, the entry marked as made on DOS with the archive bit and today's
// date; the same name again is refused.
TEST_F(DosZipTest, NewFileLandsWhole) {
    MakeArchive();
    Mount();
    std::string data = ZipPattern(200000, 8, true);
    ASSERT_EQ(WriteNew("D:\\SUB\\NEW.TXT", data), 0);
    ZipWriteFile(tree_ + "/SUB/NEW.TXT", data);
    std::string expected = work_ + "/expected.zip";
    std::string report;
    ASSERT_TRUE(ZipMake(tree_, expected, "", "-r .", report)) << report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
    EXPECT_TRUE(ZipSameAs(archive_, expected, report)) << report;
    bool seen = false;
    for (const ZipInfoLine& line : ZipInfo(archive_)) {
        if (line.Name != "SUB/NEW.TXT") continue;
        seen = true;
        EXPECT_EQ(line.System, "fat");
        EXPECT_EQ(line.Mode, "-rw-a--");
    }
    EXPECT_TRUE(seen);
    std::map<std::string, Found> sub = Search("D:\\SUB\\*.*");
    EXPECT_EQ(sub["NEW.TXT"].Attr, 0x20);
    EXPECT_EQ(sub["NEW.TXT"].Size, 200000);
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    EXPECT_EQ(sub["NEW.TXT"].Time >> 16, DosPackTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0) >> 16);
    EXPECT_EQ(WriteNew("D:\\SUB\\NEW.TXT", "again"), 5);
    std::string bytes;
    ASSERT_EQ(ReadAll("D:\\SUB\\NEW.TXT", bytes), 0);
    EXPECT_TRUE(bytes == data);
}

// A copy in killed before its close leaves the archive as it was and nothing
// beside it.
TEST_F(DosZipTest, KilledCopyInLeavesNoName) {
    MakeArchive();
    std::string before = ZipReadFile(archive_);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Mount();
        SysFile file;
        SysCreate(file, "D:\\HALF.BIN", 1, IoCheck::Unguarded);
        std::string data = ZipPattern(30000, 2);
        std::uint16_t done = 0;
        for (int i = 0; i < 20; ++i) SysWriteBlock(file, data.data(), 30000, done);
        (void)write(ready[1], "w", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char mark = 0;
    ASSERT_EQ(read(ready[0], &mark, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(ZipReadFile(archive_) == before);
    std::set<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(work_)) beside.insert(entry.path().filename());
    EXPECT_EQ(beside, (std::set<std::string>{"tree", "game.zip"}));
}

// A full disk: a copy in ends as on any drive, with the disk-full code at
// its close, and the archive is as it was with nothing beside it.
TEST_F(DosZipTest, FullDiskLeavesTheArchiveAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    MakeArchive();
    std::string small = work_ + "/small";
    std::filesystem::create_directory(small);
    std::string result = ResultOfChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            return std::string("(no mount namespace of the test's own, or no tmpfs to mount)");
        }
        std::string archive = small + "/game.zip";
        std::filesystem::copy_file(archive_, archive);
        std::string before = ZipReadFile(archive);
        DosInitFrom({{'C', work_}, {'D', archive}}, work_);
        std::string found;
        found += WriteNew("D:\\BIG2.BIN", ZipPattern(200000, 5)) == DosDiskFull ? '1' : '0';
        DosInitFrom({{'C', "/"}}, "/");
        found += ZipReadFile(archive) == before ? '1' : '0';
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(small)) files += entry.is_regular_file() ? 1 : 0;
        found += files == 1 ? '1' : '0';
        return found;
    });
    if (!result.empty() && result[0] == '(') GTEST_SKIP() << result;
    EXPECT_EQ(result, "111") << "the disk-full code, the archive as it was, nothing beside it";
}

// A read-only archive file makes a drive that refuses every write with that
// cause, and reads as before.
TEST_F(DosZipTest, ReadOnlyArchiveIsAReadOnlyDrive) {
    MakeArchive();
    ASSERT_EQ(chmod(archive_.c_str(), 0444), 0);
    Mount();
    EXPECT_EQ(WriteNew("D:\\NEW.TXT", "x"), 5);
    EXPECT_EQ(SysLastCause(), SysCause::ZipReadOnly);
    SysErase("D:\\README.TXT", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), 5);
    SysMkDir("D:\\NEWDIR");
    EXPECT_EQ(SysIOResult(), 5);
    std::string bytes;
    EXPECT_EQ(ReadAll("D:\\README.TXT", bytes), 0);
    EXPECT_EQ(SysDiskFree(4), 0);
}

// Another program's change between two calls is seen at the next one.
TEST_F(DosZipTest, AnotherProgramsChangeIsSeen) {
    MakeArchive();
    Mount();
    ASSERT_EQ(Search("D:\\*.*").count("NOEXT"), 1u);
    std::string out;
    ASSERT_EQ(ZipRun("zip -q -d " + ShellQuote(archive_) + " NOEXT", out), 0) << out;
    EXPECT_EQ(Search("D:\\*.*").count("NOEXT"), 0u);
    SysRename("D:\\README.TXT", "D:\\READ.ME", IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    std::set<std::string> names;
    for (const ZipInfoLine& line : ZipInfo(archive_)) names.insert(line.Name);
    EXPECT_EQ(names.count("READ.ME"), 1u);
    EXPECT_EQ(names.count("NOEXT"), 0u) << "the rename was made on the archive as the other program left it";
}

// Commands one after another, each on the archive that the last one left.
TEST_F(DosZipTest, CommandsOneAfterAnother) {
    MakeArchive();
    Mount();
    ASSERT_EQ(WriteNew("D:\\SUB\\NOTE.TXT", "note"), 0);
    SysRename("D:\\README.TXT", "D:\\READ.ME", IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    SysErase("D:\\READ.ME", IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    SysMkDir("D:\\NEWDIR");
    ASSERT_EQ(SysIOResult(), 0) << static_cast<int>(SysLastCause());
    SysRmDir("D:\\NEWDIR");
    ASSERT_EQ(SysIOResult(), 0);
    std::set<std::string> names;
    for (const ZipInfoLine& line : ZipInfo(archive_)) names.insert(line.Name);
    EXPECT_EQ(names.count("SUB/NOTE.TXT"), 1u);
    EXPECT_EQ(names.count("READ.ME") + names.count("README.TXT") + names.count("NEWDIR/"), 0u);
    std::string report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
}

// An archive named by its host path becomes a drive of its own, from D:.
TEST_F(DosZipTest, ArchiveNamedByItsPathIsADrive) {
    MakeArchive();
    DosInitFrom({{'C', work_}}, work_);
    std::string root;
    ASSERT_TRUE(SysDriveOfImage(archive_, root));
    EXPECT_EQ(root, "D:\\");
    std::string bytes;
    ASSERT_EQ(ReadAll("D:\\SUB\\DEEP\\LAST.TXT", bytes), 0);
    EXPECT_EQ(bytes, ZipSampleBytes(ZipSamples()[6]));
}

}  // namespace
