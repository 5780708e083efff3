// A ZIP drive as a served program writes it: files rewritten at any
// position, cut and grown, and files made that are found by their names
// while they are written. The archive changes only at a close, in one
// commit that unzip -t finds whole, and unzip -p gives what was written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_export.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"
#include "platform/fuse/fuse_fixture.h"
#include "platform/zip/zip_archive_fixture.h"

namespace {

class DosZipServedTest : public ZipArchiveBase {
public:
    void SetUp() override {
        ZipArchiveBase::SetUp();
        if (IsSkipped()) return;
        MakeArchive();
        DosInitFrom({{'C', work_}, {'D', archive_}}, work_);
    }
    void TearDown() override {
        DosInitFrom({{'C', "/"}}, "/");
        ZipArchiveBase::TearDown();
    }

    static DosVolume& Drive() { return DosVolumeOf(3); }

    // The file's bytes from its start, through its own reads.
    static std::string ReadBack(DosFile& file) {
        std::string bytes;
        EXPECT_EQ(file.Seek(0), 0);
        char buffer[4096];
        std::size_t done = 0;
        do {
            EXPECT_EQ(file.Read(buffer, sizeof buffer, done), 0);
            bytes.append(buffer, done);
        } while (done > 0);
        return bytes;
    }

    static void WriteAt(DosFile& file, std::int64_t at, const std::string& bytes) {
        ASSERT_EQ(file.Seek(at), 0);
        std::size_t done = 0;
        ASSERT_EQ(file.Write(bytes.data(), bytes.size(), done), 0);
        ASSERT_EQ(done, bytes.size());
    }

    void ExpectInArchive(const std::string& name, const std::string& bytes) {
        std::string report;
        EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
        std::string stored;
        ASSERT_EQ(ZipUnzipP(archive_, name, stored), 0);
        EXPECT_TRUE(stored == bytes) << name << ": " << stored.size() << " bytes, " << bytes.size() << " expected";
    }
};

// Each rewrite of README.TXT (3,000 bytes) as a program makes it: the file
// reads back as written while open, the archive stays as it was until the
// close, and holds the new bytes after it.
TEST_F(DosZipServedTest, ExistingFileRewrittenLandsAtTheClose) {
    struct Case {
        const char* Name;
        std::function<void(DosFile&)> Change;
        std::function<void(std::string&)> Expected;  // the same change to the old bytes
    };
    const Case cases[] = {
        {"OverwriteInside", [](DosFile& f) { WriteAt(f, 10, "XYZ"); }, [](std::string& b) { b.replace(10, 3, "XYZ"); }},
        {"AppendAtTheEnd", [](DosFile& f) { WriteAt(f, 3000, "tail"); }, [](std::string& b) { b += "tail"; }},
        {"WriteAcrossTheEnd", [](DosFile& f) { WriteAt(f, 2998, "abcd"); },
         [](std::string& b) { b.replace(2998, 2, "abcd"); }},
        {"WritePastTheEndLeavesZeros", [](DosFile& f) { WriteAt(f, 3010, "z"); },
         [](std::string& b) { b += std::string(10, '\0') + "z"; }},
        {"CutShorter", [](DosFile& f) { ASSERT_EQ(f.Truncate(100), 0); }, [](std::string& b) { b.resize(100); }},
        {"CutToNothing", [](DosFile& f) { ASSERT_EQ(f.Truncate(0), 0); }, [](std::string& b) { b.clear(); }},
        {"GrowWithZeros", [](DosFile& f) { ASSERT_EQ(f.Truncate(5000), 0); }, [](std::string& b) { b.resize(5000); }},
        {"CutThenWrite",
         [](DosFile& f) {
             ASSERT_EQ(f.Truncate(0), 0);
             WriteAt(f, 0, "short");
         },
         [](std::string& b) { b = "short"; }},
    };
    std::string original;
    ASSERT_EQ(ZipUnzipP(archive_, "README.TXT", original), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string before;
        ASSERT_EQ(ZipUnzipP(archive_, "README.TXT", before), 0);
        std::string beforeArchive = ZipReadFile(archive_);
        std::unique_ptr<DosFile> opened;
        ASSERT_EQ(Drive().OpenWrite(DosExpand("D:\\README.TXT"), opened), 0);
        DosFile* file = Drive().Keep(std::move(opened));
        c.Change(*file);
        std::string expected = before;
        c.Expected(expected);
        EXPECT_TRUE(ReadBack(*file) == expected);
        EXPECT_EQ(file->Size(), static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(ZipReadFile(archive_) == beforeArchive) << "nothing lands before the close";
        EXPECT_EQ(file->Close(), 0);
        Drive().Forget(file);
        ExpectInArchive("README.TXT", expected);
        DosNode node;
        ASSERT_EQ(Drive().Lookup(DosExpand("D:\\README.TXT"), node), 0);
        EXPECT_TRUE(node.Exists);
        EXPECT_EQ(node.Attr & AttrArchive, AttrArchive);
        // Back to the original for the next case.
        ASSERT_EQ(Drive().OpenWrite(DosExpand("D:\\README.TXT"), opened), 0);
        file = Drive().Keep(std::move(opened));
        ASSERT_EQ(file->Truncate(0), 0);
        WriteAt(*file, 0, original);
        EXPECT_EQ(file->Close(), 0);
        Drive().Forget(file);
    }
}

// A file opened for writing and closed unwritten costs no commit: the
// archive keeps its very bytes.
TEST_F(DosZipServedTest, UnwrittenFileLeavesTheArchiveAlone) {
    std::string before = ZipReadFile(archive_);
    std::unique_ptr<DosFile> opened;
    ASSERT_EQ(Drive().OpenWrite(DosExpand("D:\\SUB\\BIG.BIN"), opened), 0);
    DosFile* file = Drive().Keep(std::move(opened));
    std::string bytes;
    ASSERT_EQ(ZipUnzipP(archive_, "SUB/BIG.BIN", bytes), 0);
    EXPECT_TRUE(ReadBack(*file) == bytes);
    EXPECT_EQ(file->Close(), 0);
    Drive().Forget(file);
    EXPECT_TRUE(ZipReadFile(archive_) == before);
}

// A file a program makes is found by its name at once, while it is being
// written; the archive holds it empty, then whole after the close, as a
// plain file with the archive bit.
TEST_F(DosZipServedTest, NewFileIsFoundByItsNameWhileWritten) {
    std::unique_ptr<DosFile> opened;
    DosPath path = DosExpand("D:\\SUB\\MADE.TXT");
    ASSERT_EQ(Drive().CreateNamed(path, opened), 0);
    DosFile* file = Drive().Keep(std::move(opened));
    DosNode node;
    ASSERT_EQ(Drive().Lookup(path, node), 0);
    EXPECT_TRUE(node.Exists);
    EXPECT_EQ(node.Attr, AttrArchive);
    ExpectInArchive("SUB/MADE.TXT", "");
    std::string data = ZipPattern(70000, 9, true);
    WriteAt(*file, 0, data);
    WriteAt(*file, 5, "FIVE");
    data.replace(5, 4, "FIVE");
    EXPECT_TRUE(ReadBack(*file) == data);
    EXPECT_EQ(file->Close(), 0);
    Drive().Forget(file);
    ExpectInArchive("SUB/MADE.TXT", data);
    std::unique_ptr<DosFile> again;
    EXPECT_EQ(Drive().OpenToRead(path, again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(ReadBack(*again) == data);
}

// Served for a run, the archive stays this dosfm's: another dosfm's archive
// object is refused from the start, across the program's own commits and
// the commit of a file it left open at the stop, and writes again once the
// serving has ended. Every change lands whole.
TEST_F(DosZipServedTest, AnotherDosfmIsKeptOutWhileServed) {
    std::string why;
    if (!FuseUsable(why)) GTEST_SKIP() << "FUSE cannot be used here: " << why;
    std::unique_ptr<ZipArchive> other = ZipArchive::Open(archive_, ZipAccess::Write, why);
    ASSERT_NE(other, nullptr) << why;
    // The other dosfm reads the archive afresh before each command, as a
    // volume does when it finds it changed, so only the lock can stop it.
    auto theirs = [&other](const char* name) {
        other->Refresh();
        return other->MakeDir({name}, ZipNewFacts{});
    };
    std::string root;
    ASSERT_TRUE(DosExportStart(work_, root, why)) << why;
    EXPECT_EQ(theirs("EARLY"), ZipStatus::Held);

    int made = open((root + "/D/MADE.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    ASSERT_GE(made, 0) << std::strerror(errno);
    EXPECT_EQ(write(made, "made", 4), 4);
    EXPECT_EQ(close(made), 0);
    // The kernel hands the close on to the view after close() returns.
    std::string landed;
    for (int tries = 0; tries < 500 && landed != "made"; ++tries) {
        if (ZipUnzipP(archive_, "MADE.TXT", landed) != 0 || landed != "made") usleep(10000);
    }
    ASSERT_EQ(landed, "made");
    EXPECT_EQ(theirs("MIDDLE"), ZipStatus::Held);

    int left = open((root + "/D/LEFT.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    ASSERT_GE(left, 0) << std::strerror(errno);
    EXPECT_EQ(write(left, "left open", 9), 9);
    EXPECT_EQ(theirs("LATE"), ZipStatus::Held);
    DosExportStop();
    close(left);

    EXPECT_EQ(theirs("AFTER"), ZipStatus::Ok);
    ExpectInArchive("MADE.TXT", "made");
    ExpectInArchive("LEFT.TXT", "left open");
    std::string listing;
    ASSERT_EQ(ZipRun("unzip -Z1 " + ShellQuote(archive_), listing), 0);
    EXPECT_NE(listing.find("AFTER/"), std::string::npos) << listing;
    for (const char* refused : {"EARLY/", "MIDDLE/", "LATE/"}) {
        EXPECT_EQ(listing.find(refused), std::string::npos) << refused << " in\n" << listing;
    }
}

}  // namespace
