// Every change, made to an archive that zip made and to a copy of its host
// tree alike: unzip -t must find the new archive whole, and zipcmp must find
// it to hold what zip makes of the changed tree. Then the refusals, which
// leave the archive's bytes as they were, and what stands beside a commit:
// the directory a last entry leaves, readers open across it, the file's
// link, mode and owner.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "platform/zip/zip_archive_fixture.h"

namespace {

// Keeps two copies of the same content in step: the archive, changed through ZipArchive, and the
// mirror tree, changed with plain file calls. A test changes both and then lets ExpectAsMirror
// compare them. The members are public because the case lambdas and the free helpers below reach
// them through a ZipWriteBase reference.
class ZipWriteBase : public ZipArchiveBase {
public:
    void SetUp() override {
        ZipArchiveBase::SetUp();
        // A skip in the base's SetUp only leaves that function, so it has to be asked for here;
        // otherwise the copy would be tried for a test that is not going to run.
        if (IsSkipped()) return;
        mirror_ = work_ + "/mirror";
        std::string out;
        // cp -a keeps modes and times along with the bytes, so an archive made of the untouched
        // mirror starts from the same facts as one made of tree_.
        ASSERT_EQ(ZipRun("cp -a " + ShellQuote(tree_) + " " + ShellQuote(mirror_), out), 0) << out;
    }

    // A host file of the pattern, open for reading.
    int HostFile(const std::string& name, std::size_t size, unsigned seed) {
        std::string path = work_ + "/host/" + name;
        // An even seed passes true to ZipPattern and an odd one false. MirrorFile uses the same
        // expression, so equal size and seed give equal bytes on both sides; change the rule in
        // both places or every add and replace case fails.
        ZipWriteFile(path, ZipPattern(size, seed, seed % 2 == 0));
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The check does not stop the test, so after a failed open the caller gets -1. Otherwise
        // the descriptor is the caller's to close.
        EXPECT_GE(fd, 0);
        return fd;
    }

    // unzip -t finds the archive whole and zipcmp finds in it what zip makes of the mirror.
    void ExpectAsMirror() {
        std::string report;
        EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
        std::string expected = work_ + "/expected.zip";
        std::string error;
        // The reference archive is built anew from the mirror at each call, so the mirror has to
        // be changed first. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(ZipMake(mirror_, expected, "", "-r .", error)) << error;
        EXPECT_TRUE(ZipSameAs(archive_, expected, report)) << report;
        // The comparison doubles as a check of the clean-up: a commit that succeeded must not
        // leave its temporary file beside the archive.
        EXPECT_EQ(LeftTemporaries(), 0);
    }

    // Counts the names directly in work_ that begin with the temporary prefix; the host and mirror
    // directories below it are not searched. If the library names its temporaries differently, the
    // count is 0 whatever is left, so the prefix here has to follow it.
    int LeftTemporaries() {
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(work_)) {
            // Searching backwards from position 0 can match only at position 0, which makes this a
            // test for a prefix.
            if (entry.path().filename().string().rfind(".game.zip.dosfm-", 0) == 0) ++left;
        }
        return left;
    }

    // Set in SetUp, and from then on changed only by a test or its helpers. ExpectAsMirror is
    // right only while it has had the same changes as the archive.
    std::string mirror_;
};

// One change told twice, for the archive and for the mirror. Changed is compared with the names in
// the archive's listing, so a directory needs its closing slash, as in "SUB/NEWDIR/". For a moved
// tree it names one entry from inside it.
struct WriteCase {
    const char* Name;
    std::function<ZipStatus(ZipWriteBase&, ZipArchive&)> Change;
    std::function<void(ZipWriteBase&)> Mirror;  // the same change to the mirror tree
    const char* Changed;  // the stored name the change made or moved, or null
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a case where it would
// otherwise dump the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.Name; }

// The date splits into year 0x5E43 >> 9 = 47, counted from 1980, month (0x5E43 >> 5) & 15 = 2 and
// day 0x5E43 & 31 = 3; the hour is 0x6000 >> 11 = 12. It differs from the 2001 time of the sample
// files, so a written entry can be told from a kept one.
constexpr ZipNewFacts kNewFacts = {0x5E43, 0x6000, 0x20, false};  // 2027-02-03 12:00:00

// Feeds AddStream from memory, with no descriptor and no size told in advance. Each Read hands out
// the next piece and 0 marks the end: 123456 bytes asked for by 65536 come as 65536, then 57920,
// then 0.
class TestInput : public ZipInput {
public:
    explicit TestInput(std::string bytes) : bytes_(std::move(bytes)) {}
    long Read(void* buffer, std::size_t count) override {
        // at_ never passes the size, because it grows only by what was taken, so the unsigned
        // subtraction cannot wrap.
        std::size_t take = std::min(count, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, take);
        at_ += take;
        return static_cast<long>(take);
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

void MirrorFile(ZipWriteBase& t, const std::string& path, std::size_t size, unsigned seed) {
    ZipWriteFile(t.mirror_ + "/" + path, ZipPattern(size, seed, seed % 2 == 0));
}

// Moves a file, or a directory with all below it. The parent of the target must exist already; if
// it does not, rename throws and the test fails.
void MirrorMove(ZipWriteBase& t, const std::string& from, const std::string& to) {
    std::filesystem::rename(t.mirror_ + "/" + from, t.mirror_ + "/" + to);
}

ZipStatus ReplaceHost(ZipWriteBase& t, ZipArchive& a, const ZipPath& path, std::size_t size, unsigned seed) {
    // Only the last part of the path names the host file, so the path must not be empty. {"NONE",
    // "A.TXT"} reads from host/A.TXT, and the missing directory matters to the archive alone.
    int fd = t.HostFile(path.back(), size, seed);
    ZipStatus status = a.ReplaceFile(path, fd, kNewFacts);
    close(fd);
    return status;
}

ZipStatus AddHost(ZipWriteBase& t, ZipArchive& a, const ZipPath& path, std::size_t size, unsigned seed) {
    int fd = t.HostFile(path.back(), size, seed);
    // The descriptor's position is left where it was.
    lseek(fd, 7, SEEK_SET);
    ZipStatus status = a.AddFile(path, fd, kNewFacts);
    // Position 7 is neither the start nor the end of the files used here, so a rewind or a read
    // that moved the position would show. The archive must nevertheless get the file from its
    // first byte, since the content is later compared with the whole pattern. Refused adds pass
    // through this check too.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
    close(fd);
    return status;
}

const std::vector<WriteCase>& WriteCases() {
    static const std::vector<WriteCase> cases = {
        {"AddFileToRoot", [](ZipWriteBase& t, ZipArchive& a) { return AddHost(t, a, {"NEW.BIN"}, 50000, 1); },
         [](ZipWriteBase& t) { MirrorFile(t, "NEW.BIN", 50000, 1); }, "NEW.BIN"},
        {"AddTextToSubdirectory",
         [](ZipWriteBase& t, ZipArchive& a) { return AddHost(t, a, {"SUB", "DEEP", "NEW.TXT"}, 300000, 2); },
         [](ZipWriteBase& t) { MirrorFile(t, "SUB/DEEP/NEW.TXT", 300000, 2); }, "SUB/DEEP/NEW.TXT"},
        {"AddEmptyFile", [](ZipWriteBase& t, ZipArchive& a) { return AddHost(t, a, {"EMPTYDIR", "E.TXT"}, 0, 3); },
         [](ZipWriteBase& t) { MirrorFile(t, "EMPTYDIR/E.TXT", 0, 3); }, "EMPTYDIR/E.TXT"},
        {"AddStream",
         [](ZipWriteBase&, ZipArchive& a) {
             // The true stands for the even seed 4: MirrorFile works it out as 4 % 2 == 0, and the
             // two must agree for the bytes to match.
             TestInput input(ZipPattern(123456, 4, true));
             return a.AddStream({"SUB", "STREAM.TXT"}, input, kNewFacts);
         },
         [](ZipWriteBase& t) { MirrorFile(t, "SUB/STREAM.TXT", 123456, 4); }, "SUB/STREAM.TXT"},
        {"ReplaceFileShorter",
         [](ZipWriteBase& t, ZipArchive& a) { return ReplaceHost(t, a, {"SUB", "BIG.BIN"}, 7000, 5); },
         [](ZipWriteBase& t) { MirrorFile(t, "SUB/BIG.BIN", 7000, 5); }, "SUB/BIG.BIN"},
        {"ReplaceFileLonger", [](ZipWriteBase& t, ZipArchive& a) { return ReplaceHost(t, a, {"NOEXT"}, 90000, 6); },
         [](ZipWriteBase& t) { MirrorFile(t, "NOEXT", 90000, 6); }, "NOEXT"},
        {"MakeDir", [](ZipWriteBase&, ZipArchive& a) { return a.MakeDir({"SUB", "NEWDIR"}, kNewFacts); },
         [](ZipWriteBase& t) { std::filesystem::create_directory(t.mirror_ + "/SUB/NEWDIR"); }, "SUB/NEWDIR/"},
        {"RemoveDir", [](ZipWriteBase&, ZipArchive& a) { return a.RemoveDir({"EMPTYDIR"}); },
         [](ZipWriteBase& t) { std::filesystem::remove(t.mirror_ + "/EMPTYDIR"); }, nullptr},
        {"DeleteFile", [](ZipWriteBase&, ZipArchive& a) { return a.Delete({"SUB", "BIG.BIN"}); },
         [](ZipWriteBase& t) { std::filesystem::remove(t.mirror_ + "/SUB/BIG.BIN"); }, nullptr},
        {"DeleteLastFileOfDirectory", [](ZipWriteBase&, ZipArchive& a) { return a.Delete({"SUB", "DEEP", "LAST.TXT"}); },
         [](ZipWriteBase& t) { std::filesystem::remove(t.mirror_ + "/SUB/DEEP/LAST.TXT"); }, nullptr},
        {"RenameInPlace", [](ZipWriteBase&, ZipArchive& a) { return a.Rename({"README.TXT"}, {"READ.ME"}); },
         [](ZipWriteBase& t) { MirrorMove(t, "README.TXT", "READ.ME"); }, "READ.ME"},
        {"MoveFileIntoSubdirectory",
         [](ZipWriteBase&, ZipArchive& a) { return a.Rename({"NOEXT"}, {"SUB", "DEEP", "MOVED"}); },
         [](ZipWriteBase& t) { MirrorMove(t, "NOEXT", "SUB/DEEP/MOVED"); }, "SUB/DEEP/MOVED"},
        {"RenameDirectoryWithItsTree", [](ZipWriteBase&, ZipArchive& a) { return a.Rename({"SUB"}, {"OTHER"}); },
         [](ZipWriteBase& t) { MirrorMove(t, "SUB", "OTHER"); }, "OTHER/DEEP/LAST.TXT"},
        {"MoveDirectoryIntoAnother",
         [](ZipWriteBase&, ZipArchive& a) { return a.Rename({"SUB", "DEEP"}, {"EMPTYDIR", "DEEPER"}); },
         [](ZipWriteBase& t) { MirrorMove(t, "SUB/DEEP", "EMPTYDIR/DEEPER"); }, "EMPTYDIR/DEEPER/LAST.TXT"},
    };
    return cases;
}

// Adds the parameter to a fixture that is already a test class. ZipWriteBase itself stays free of
// it, so the rules tests can share it.
class ZipWriteTest : public ZipWriteBase, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ZipWriteTest, ArchiveIsWhatZipMakesOfTheChangedTree) {
    MakeArchive();
    ZipArchive& archive = Opened();
    ASSERT_FALSE(archive.ReadOnly()) << ZipReadOnlyText(archive.ReadOnlyWhy());
    // Read before the change, because the commit has to raise it. The refusal test relies on the
    // opposite: there the number must not move.
    std::uint64_t generation = archive.Generation();
    ASSERT_EQ(GetParam().Change(*this, archive), ZipStatus::Ok);
    GetParam().Mirror(*this);
    ExpectAsMirror();
    EXPECT_GT(archive.Generation(), generation);
    // The library's tree is the new archive's, and so is a fresh one's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as written" : "opened again");
        ZipArchive& now = Opened();
        std::size_t inTree = 0;
        for (const ZipInfoLine& line : ZipInfo(archive_)) {
            SCOPED_TRACE(line.Name);
            ZipEntry entry;
            ASSERT_EQ(now.Stat(ZipPathOf(line.Name), entry), ZipStatus::Ok);
            ++inTree;
            bool changed = GetParam().Changed != nullptr && line.Name == GetParam().Changed;
            // A rename also sets Changed, but a moved entry keeps its "unx" system and so goes to
            // the other branch, where the old time is required. READ.ME is such a case. An entry
            // with new content that was stored as "unx" by mistake would land there as well and
            // fail on its time.
            bool made = changed && line.System == "fat";
            if (made) {
                EXPECT_EQ(entry.Facts.DosDate, kNewFacts.DosDate);
                EXPECT_EQ(entry.Facts.DosTime, kNewFacts.DosTime);
                // A new file carries the 0x20 of kNewFacts. A new directory, known by its closing
                // slash, must have the directory bit 0x10 added to it: 0x20 | 0x10 = 0x30.
                EXPECT_EQ(entry.Facts.ExternalAttributes & 0xFF, line.Name.back() == '/' ? 0x30u : 0x20u);
            } else {
                // What was there keeps its time and its system.
                EXPECT_EQ(line.Time, "20010203.040506");
                EXPECT_EQ(line.System, "unx");
            }
            if (entry.Directory) continue;
            std::string expected;
            ASSERT_EQ(ZipUnzipP(archive_, line.Name, expected), 0);
            std::string bytes;
            ASSERT_EQ(ZipReadAll(now, ZipPathOf(line.Name), bytes, 4096), ZipStatus::Ok);
            EXPECT_EQ(bytes, expected);
        }
        // The loop shows that each listed entry is in the library's tree; the equal count shows
        // the reverse, that the tree holds no entry the listing lacks, such as one deleted or
        // moved away.
        EXPECT_EQ(inTree, now.EntryCount());
        Reopen();
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Changes, ZipWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

class ZipWriteRulesTest : public ZipWriteBase {};

// Each refusal says why and leaves every byte of the archive as it was.
TEST_F(ZipWriteRulesTest, RefusalsLeaveTheArchiveAsItWas) {
    // One archive serves all the cases without being made again, which works because none of them
    // may change it. If one change goes through by mistake, the cases after it fail on the byte
    // comparison as well, so look at the first failure.
    MakeArchive();
    struct Case {
        const char* Name;
        std::function<ZipStatus(ZipWriteRulesTest&, ZipArchive&)> Change;
        ZipStatus Expected;
    };
    // The expected status tells which part of the path failed. A missing parent, or a file where a
    // parent should be, gives PathNotFound; a missing last name gives FileNotFound. The empty path
    // {} is the root. Moving SUB below itself is a BadName, as it would cut the tree off from the
    // root.
    const Case cases[] = {
        {"AddOverAFile", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"README.TXT"}, 5, 1); },
         ZipStatus::Exists},
        {"AddOverADirectory", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"SUB"}, 5, 1); },
         ZipStatus::Exists},
        {"AddIntoAMissingDirectory",
         [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"NONE", "A.TXT"}, 5, 1); },
         ZipStatus::PathNotFound},
        {"AddBelowAFile",
         [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"README.TXT", "A.TXT"}, 5, 1); },
         ZipStatus::PathNotFound},
        {"AddDotDot", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"SUB", ".."}, 5, 1); },
         ZipStatus::BadName},
        {"AddASlash", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"A/B"}, 5, 1); },
         ZipStatus::BadName},
        {"AddABackslash", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"A\\B"}, 5, 1); },
         ZipStatus::BadName},
        {"AddAControlByte", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {"A\x01"}, 5, 1); },
         ZipStatus::BadName},
        {"AddAnEmptyName", [](ZipWriteRulesTest& t, ZipArchive& a) { return AddHost(t, a, {""}, 5, 1); },
         ZipStatus::BadName},
        {"MakeAnExistingDir", [](ZipWriteRulesTest&, ZipArchive& a) { return a.MakeDir({"SUB"}, kNewFacts); },
         ZipStatus::Exists},
        {"MakeDirOverAFile", [](ZipWriteRulesTest&, ZipArchive& a) { return a.MakeDir({"NOEXT"}, kNewFacts); },
         ZipStatus::Exists},
        {"RemoveAFullDir", [](ZipWriteRulesTest&, ZipArchive& a) { return a.RemoveDir({"SUB"}); },
         ZipStatus::NotEmpty},
        {"RemoveDirOfAFile", [](ZipWriteRulesTest&, ZipArchive& a) { return a.RemoveDir({"NOEXT"}); },
         ZipStatus::NotADirectory},
        {"RemoveTheRoot", [](ZipWriteRulesTest&, ZipArchive& a) { return a.RemoveDir({}); }, ZipStatus::BadName},
        {"RemoveAMissingDir", [](ZipWriteRulesTest&, ZipArchive& a) { return a.RemoveDir({"NONE"}); },
         ZipStatus::FileNotFound},
        {"DeleteADirectory", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Delete({"EMPTYDIR"}); },
         ZipStatus::NotAFile},
        {"DeleteAMissingFile", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Delete({"SUB", "NONE"}); },
         ZipStatus::FileNotFound},
        {"ReplaceADirectory", [](ZipWriteRulesTest& t, ZipArchive& a) { return ReplaceHost(t, a, {"SUB"}, 5, 1); },
         ZipStatus::NotAFile},
        {"ReplaceAMissingFile",
         [](ZipWriteRulesTest& t, ZipArchive& a) { return ReplaceHost(t, a, {"SUB", "NONE"}, 5, 1); },
         ZipStatus::FileNotFound},
        {"RenameOntoAFile", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"NOEXT"}, {"README.TXT"}); },
         ZipStatus::Exists},
        {"RenameOntoItself", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"NOEXT"}, {"NOEXT"}); },
         ZipStatus::Exists},
        {"RenameIntoItself", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"SUB"}, {"SUB", "DEEP", "X"}); },
         ZipStatus::BadName},
        {"RenameAMissingFile", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"NONE"}, {"X"}); },
         ZipStatus::FileNotFound},
        {"RenameIntoAMissingDirectory",
         [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"NOEXT"}, {"NONE", "X"}); },
         ZipStatus::PathNotFound},
        {"RenameToDotDot", [](ZipWriteRulesTest&, ZipArchive& a) { return a.Rename({"NOEXT"}, {"SUB", ".."}); },
         ZipStatus::BadName},
    };
    std::string before = ZipReadFile(archive_);
    ZipArchive& archive = Opened();
    std::uint64_t generation = archive.Generation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Change(*this, archive), c.Expected);
        EXPECT_EQ(archive.Generation(), generation);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both archives in full when
        // they differ.
        EXPECT_TRUE(ZipReadFile(archive_) == before);
        EXPECT_EQ(LeftTemporaries(), 0);
    }
}

// A directory that only its entries' paths made keeps standing when its
// last entry goes, deleted or moved away: it gets an entry of its own.
TEST_F(ZipWriteRulesTest, ImpliedDirectoryKeepsStanding) {
    // With -D zip writes no directory entries, so SUB and SUB/DEEP exist only through the files
    // below them. EMPTYDIR has no files and is not in this archive at all, which is why the set of
    // names further down lacks it.
    MakeArchive("-D");
    ZipArchive& archive = Opened();
    ZipEntry entry;
    ASSERT_EQ(archive.Stat({"SUB", "DEEP"}, entry), ZipStatus::Ok);
    ASSERT_TRUE(entry.Implied);
    // LAST.TXT is the only thing in DEEP. Without an entry of its own the directory would vanish
    // with it, so the same commit has to add SUB/DEEP/.
    ASSERT_EQ(archive.Delete({"SUB", "DEEP", "LAST.TXT"}), ZipStatus::Ok);
    ASSERT_EQ(archive.Stat({"SUB", "DEEP"}, entry), ZipStatus::Ok);
    EXPECT_TRUE(entry.Directory);
    EXPECT_FALSE(entry.Implied);
    ASSERT_EQ(archive.Rename({"SUB", "NOTES.TXT"}, {"NOTES.TXT"}), ZipStatus::Ok);
    // BIG.BIN goes out by way of DEEP, so DEEP is filled and emptied a second time, now as a
    // directory that has its own entry and must keep it.
    ASSERT_EQ(archive.Rename({"SUB", "BIG.BIN"}, {"SUB", "DEEP", "BIG.BIN"}), ZipStatus::Ok);
    ASSERT_EQ(archive.Rename({"SUB", "DEEP", "BIG.BIN"}, {"BIG.BIN"}), ZipStatus::Ok);
    std::set<std::string> names;
    for (const ZipInfoLine& line : ZipInfo(archive_)) names.insert(line.Name);
    EXPECT_EQ(names, (std::set<std::string>{"README.TXT", "NOEXT", "EMPTY.TXT", "Long Name file.data", "NOTES.TXT",
                                            "BIG.BIN", "SUB/DEEP/"}));
    ASSERT_EQ(archive.Stat({"SUB"}, entry), ZipStatus::Ok);
    EXPECT_TRUE(entry.Implied) << "SUB still holds DEEP/";
    std::string report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
    // Now SUB loses the last entry below it and must get its own in turn. It can then be removed
    // like any empty directory, and nothing is added for the root.
    ASSERT_EQ(archive.RemoveDir({"SUB", "DEEP"}), ZipStatus::Ok);
    ASSERT_EQ(archive.Stat({"SUB"}, entry), ZipStatus::Ok);
    EXPECT_FALSE(entry.Implied);
    EXPECT_EQ(archive.RemoveDir({"SUB"}), ZipStatus::Ok);
}

// An archive of no entries stays an archive (its end record alone), never
// removed.
TEST_F(ZipWriteRulesTest, EmptiedArchiveStaysAnArchive) {
    ZipWriteFile(work_ + "/one/A.TXT", "a");
    std::string error;
    ASSERT_TRUE(ZipMake(work_ + "/one", archive_, "", "A.TXT", error)) << error;
    ZipArchive& archive = Opened();
    ASSERT_EQ(archive.Delete({"A.TXT"}), ZipStatus::Ok);
    EXPECT_EQ(archive.EntryCount(), 0u);
    // The end record of a ZIP archive without a comment is 22 bytes: a signature of 4, four 2-byte
    // fields, two 4-byte fields and the 2-byte comment length.
    EXPECT_EQ(std::filesystem::file_size(archive_), 22u);
    Reopen();
    EXPECT_EQ(Opened().EntryCount(), 0u);
    // An archive without entries must be more than readable: a first entry has to go into it as
    // into any other.
    ASSERT_EQ(Opened().MakeDir({"NEW"}, kNewFacts), ZipStatus::Ok);
    std::string report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
}

// A reader open across a commit goes on reading the archive it was opened
// in; the next open sees the new one.
TEST_F(ZipWriteRulesTest, ReaderOutlivesACommit) {
    MakeArchive();
    ZipArchive& archive = Opened();
    ZipReader reader;
    ASSERT_EQ(archive.OpenFile({"SUB", "BIG.BIN"}, reader), ZipStatus::Ok);
    char head[1000];
    std::size_t done = 0;
    // Reads only the first 1000 bytes before the commits, so the reader stands in the middle of
    // the file when the archive changes.
    ASSERT_EQ(reader.Read(0, head, sizeof head, done), ZipStatus::Ok);
    ASSERT_EQ(archive.Delete({"SUB", "BIG.BIN"}), ZipStatus::Ok);
    // The same name comes back with other bytes. A reader that looked its entry up again by name,
    // or read at the old offset in the new file, would return the wrong content.
    ASSERT_EQ(AddHost(*this, archive, {"SUB", "BIG.BIN"}, 500, 9), ZipStatus::Ok);
    std::string bytes(head, done);
    std::vector<char> buffer(70000);
    // Goes on at offset 1000 and has to get all the rest in this one call. The sample may
    // therefore have at most 1000 + 70000 bytes; a larger one needs a larger buffer here.
    ASSERT_EQ(reader.Read(bytes.size(), buffer.data(), buffer.size(), done), ZipStatus::Ok);
    bytes.append(buffer.data(), done);
    // Index 4 is the place of SUB/BIG.BIN in the sample list, so a change in the order of the
    // samples has to be followed here.
    EXPECT_EQ(bytes, ZipSampleBytes(ZipSamples()[4]));
    ASSERT_EQ(ZipReadAll(archive, {"SUB", "BIG.BIN"}, bytes), ZipStatus::Ok);
    EXPECT_EQ(bytes, ZipPattern(500, 9));
}

// The new archive takes the old one's place: a link to it stays a link, and
// the mode stays.
TEST_F(ZipWriteRulesTest, LinkAndModeStay) {
    MakeArchive();
    // 0640 is neither the 0600 that mkstemp gives a new file nor the common 0644, so a commit that
    // kept a new file's own mode would be noticed.
    ASSERT_EQ(chmod(archive_.c_str(), 0640), 0);
    std::string link = work_ + "/link.zip";
    std::filesystem::create_symlink(archive_, link);
    std::string why;
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(link, ZipAccess::Write, why);
    ASSERT_TRUE(archive) << why;
    ASSERT_EQ(archive->MakeDir({"NEW"}, kNewFacts), ZipStatus::Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    // The mode and the listing are read through archive_, the link's target, while the change was
    // made through the link. This shows that the commit reached the real file and did not put a
    // new one in the link's place.
    ASSERT_EQ(stat(archive_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    bool made = false;
    for (const ZipInfoLine& line : ZipInfo(archive_)) made = made || line.Name == "NEW/";
    EXPECT_TRUE(made);
}

// Opened to be read, or over a file whose owner may not write it, an archive
// refuses every change.
TEST_F(ZipWriteRulesTest, ReadOnlyArchiveRefusesChanges) {
    MakeArchive();
    struct Case {
        const char* Name;
        ZipAccess Access;
        mode_t Mode;
        ZipReadOnlyWhy Why;
    };
    // The last row is the control: it shares its mode with the first row and its access with the
    // second, so each refusal hangs on one difference. Every row sets the mode itself, so the 0444
    // does not carry over.
    const Case cases[] = {
        {"OpenedToRead", ZipAccess::Read, 0644, ZipReadOnlyWhy::Asked},
        {"FileNotWritable", ZipAccess::Write, 0444, ZipReadOnlyWhy::FileNotWritable},
        {"Writable", ZipAccess::Write, 0644, ZipReadOnlyWhy::Writable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(chmod(archive_.c_str(), c.Mode), 0);
        std::string why;
        std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archive_, c.Access, why);
        ASSERT_TRUE(archive) << why;
        EXPECT_EQ(archive->ReadOnlyWhy(), c.Why);
        EXPECT_EQ(archive->ReadOnly(), c.Why != ZipReadOnlyWhy::Writable);
        // The writable row is done once its state is checked; the changes below would succeed
        // there.
        if (!archive->ReadOnly()) continue;
        std::string before = ZipReadFile(archive_);
        EXPECT_EQ(archive->MakeDir({"NEW"}, kNewFacts), ZipStatus::ReadOnly);
        // README.TXT and EMPTYDIR exist and the new names are free, so these changes have no other
        // ground for refusal than the archive being read-only.
        EXPECT_EQ(archive->Delete({"README.TXT"}), ZipStatus::ReadOnly);
        EXPECT_EQ(archive->Rename({"README.TXT"}, {"X"}), ZipStatus::ReadOnly);
        EXPECT_EQ(archive->RemoveDir({"EMPTYDIR"}), ZipStatus::ReadOnly);
        EXPECT_EQ(AddHost(*this, *archive, {"A.TXT"}, 5, 1), ZipStatus::ReadOnly);
        EXPECT_TRUE(ZipReadFile(archive_) == before);
    }
}

// Another committer holds the archive's lock: nothing is written.
TEST_F(ZipWriteRulesTest, HeldArchiveIsLeftAlone) {
    MakeArchive();
    ZipArchive& archive = Opened();
    std::string before = ZipReadFile(archive_);
    // A flock lock belongs to the open file description, not to the process. A second open() of
    // the same file therefore conflicts with the library's own, just as another program would.
    int other = open(archive_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(archive.MakeDir({"NEW"}, kNewFacts), ZipStatus::Held);
    EXPECT_TRUE(ZipReadFile(archive_) == before);
    EXPECT_EQ(LeftTemporaries(), 0);
    // Closing the only descriptor lets the lock go. The same object must then commit, which shows
    // that Held is an answer about the moment and not a lasting state.
    close(other);
    EXPECT_EQ(archive.MakeDir({"NEW"}, kNewFacts), ZipStatus::Ok);
}

// Held through a run, the lock stays this archive's across its own commits:
// another committer is kept out until it is let go.
TEST_F(ZipWriteRulesTest, HoldKeepsOthersOutAcrossOwnCommits) {
    MakeArchive();
    ZipArchive& archive = Opened();
    std::string why;
    std::unique_ptr<ZipArchive> other = ZipArchive::Open(archive_, ZipAccess::Write, why);
    ASSERT_NE(other, nullptr) << why;
    ASSERT_TRUE(archive.Hold(true));
    EXPECT_FALSE(other->Hold(true));
    EXPECT_EQ(archive.MakeDir({"FIRST"}, kNewFacts), ZipStatus::Ok);
    // A commit puts a new file in the old one's place, and a lock on the old file would not cover
    // it. The second commit and the refusal of THEIRS after it show that the hold has passed on to
    // the new file.
    EXPECT_EQ(archive.MakeDir({"SECOND"}, kNewFacts), ZipStatus::Ok);
    EXPECT_EQ(other->MakeDir({"THEIRS"}, kNewFacts), ZipStatus::Held);
    archive.Hold(false);
    // The other object was opened before FIRST and SECOND were written, so it must be able to
    // commit although the file has been replaced since.
    EXPECT_EQ(other->MakeDir({"THEIRS"}, kNewFacts), ZipStatus::Ok);
    std::string report;
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
}

// The watch sees a long commit go from nothing to all of it, and stopping
// it leaves the archive as it was.
TEST_F(ZipWriteRulesTest, WatchSeesTheCommitAndCanStopIt) {
    MakeArchive();
    ZipArchive& archive = Opened();
    std::vector<double> seen;
    archive.SetWatch([&seen](double done) {
        seen.push_back(done);
        return true;
    });
    ASSERT_EQ(AddHost(*this, archive, {"ONE.BIN"}, 3000000, 4), ZipStatus::Ok);
    // Three million bytes make the commit long enough for many reports. The first must be exactly
    // 0.0 and the last exactly 1.0; equal values in a row are allowed, falling ones are not.
    ASSERT_GT(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    std::string before = ZipReadFile(archive_);
    int calls = 0;
    // Answers true four times and false at the fifth call, since the reported share is not
    // negative. The count of exactly 5 below also shows that the watch is not called again once it
    // has said stop.
    archive.SetWatch([&calls](double done) { return ++calls < 5 || done < 0; });
    EXPECT_EQ(AddHost(*this, archive, {"TWO.BIN"}, 3000000, 5), ZipStatus::Cancelled);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(ZipReadFile(archive_) == before);
    EXPECT_EQ(LeftTemporaries(), 0);
    ZipEntry entry;
    EXPECT_EQ(archive.Stat({"TWO.BIN"}, entry), ZipStatus::FileNotFound);
    // The watch refers to the local counter and would answer false to every further call, so it is
    // taken away before the name is tried again. The add then shows that a stopped commit does not
    // block the next one.
    archive.SetWatch(nullptr);
    EXPECT_EQ(AddHost(*this, archive, {"TWO.BIN"}, 3000, 5), ZipStatus::Ok);
}

// A ZIP64 archive (zip -fz: ZIP64 records for every entry and for the end
// of the central directory) stays whole through changes.
TEST_F(ZipWriteRulesTest, Zip64ArchiveStaysWhole) {
    MakeArchive("-fz");
    ZipArchive& archive = Opened();
    // The add, the rename of a tree and the delete are three commits in a row, each starting from
    // what the one before wrote. The mirror follows step by step, and a single comparison at the
    // end covers them all.
    ASSERT_EQ(AddHost(*this, archive, {"SUB", "NEW.BIN"}, 40000, 3), ZipStatus::Ok);
    MirrorFile(*this, "SUB/NEW.BIN", 40000, 3);
    ASSERT_EQ(archive.Rename({"SUB"}, {"OTHER"}), ZipStatus::Ok);
    MirrorMove(*this, "SUB", "OTHER");
    ASSERT_EQ(archive.Delete({"README.TXT"}), ZipStatus::Ok);
    std::filesystem::remove(mirror_ + "/README.TXT");
    ExpectAsMirror();
}

}  // namespace
