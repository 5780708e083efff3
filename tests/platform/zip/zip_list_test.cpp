// The tree and the facts of archives that zip makes, each judged by zipinfo
// (names, sizes, methods, times, encryption) and unzip -p (bytes): one row a
// kind of archive, and the names and attributes that need a patched one.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/zip/zip_archive_fixture.h"

namespace {

struct ZipKind {
    const char* Name;
    const char* Options;   // of zip
    bool DirectoryEntries;  // zip stores an entry for each directory
    const char* Method;     // zipinfo's method of the deflatable files
};

void PrintTo(const ZipKind& kind, std::ostream* out) { *out << kind.Name; }

const std::vector<ZipKind>& ZipKinds() {
    static const std::vector<ZipKind> kinds = {
        {"Deflated", "", true, "defN"},
        {"Stored", "-0", true, "stor"},
        {"Bzip2", "-Z bzip2", true, "bzp2"},
        // ZIP64 records for every entry and the end of the central directory.
        {"Zip64", "-fz", true, "defN"},
        // Directories implied by their files' paths alone.
        {"NoDirectoryEntries", "-D", false, "defN"},
    };
    return kinds;
}

class ZipListTest : public ZipArchiveBase, public ::testing::WithParamInterface<ZipKind> {};

std::string ParentOf(const std::string& stored) {
    std::string name = stored.back() == '/' ? stored.substr(0, stored.size() - 1) : stored;
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

TEST_P(ZipListTest, EveryEntryIsWhatZipinfoAndUnzipSay) {
    MakeArchive(GetParam().Options);
    ZipArchive& archive = Opened(ZipAccess::Read);
    std::vector<ZipInfoLine> lines = ZipInfo(archive_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(archive.EntryCount(), lines.size());
    EXPECT_EQ(archive.LeftOutCount(), 0u);
    // What each directory holds by zipinfo, the implied directories included.
    std::map<std::string, std::set<std::string>> held;
    for (const ZipInfoLine& line : lines) {
        SCOPED_TRACE(line.Name);
        ZipEntry entry;
        ASSERT_EQ(archive.Stat(ZipPathOf(line.Name), entry), ZipStatus::Ok);
        EXPECT_EQ(entry.Directory, line.Name.back() == '/');
        EXPECT_FALSE(entry.Implied);
        EXPECT_EQ(archive.Entry(static_cast<std::size_t>(entry.Index)).RawName, line.Name);
        EXPECT_EQ(entry.Facts.Size, line.Size);
        EXPECT_EQ(entry.Facts.CompressedSize, line.Compressed);
        EXPECT_EQ(ZipTimeText(entry.Facts.DosDate, entry.Facts.DosTime), line.Time);
        EXPECT_EQ(entry.Facts.MadeBy, kZipMadeOnUnix);
        EXPECT_EQ(entry.Facts.Encryption, 0u);
        EXPECT_FALSE(entry.Facts.Utf8);
        const std::map<std::string, std::uint16_t> methods = {{"stor", 0}, {"defN", 8}, {"bzp2", 12}};
        ASSERT_EQ(methods.count(line.Method), 1u) << line.Method;
        EXPECT_EQ(entry.Facts.Method, methods.at(line.Method));
        for (std::string dir = line.Name, parent = ParentOf(dir);; dir = parent, parent = ParentOf(dir)) {
            held[parent].insert(dir);
            if (parent.empty()) break;
        }
        if (entry.Directory) continue;
        std::string expected;
        ASSERT_EQ(ZipUnzipP(archive_, line.Name, expected), 0);
        std::string bytes;
        ASSERT_EQ(ZipReadAll(archive, ZipPathOf(line.Name), bytes, 777), ZipStatus::Ok);
        EXPECT_EQ(bytes, expected);
    }
    bool anyDeflatable = false;
    for (const ZipInfoLine& line : lines) anyDeflatable = anyDeflatable || line.Method == GetParam().Method;
    EXPECT_TRUE(anyDeflatable) << "no entry was stored with " << GetParam().Method;
    for (const auto& [dir, names] : held) {
        SCOPED_TRACE(dir);
        std::vector<ZipEntry> entries;
        ASSERT_EQ(archive.List(ZipPathOf(dir), entries), ZipStatus::Ok);
        std::set<std::string> listed;
        for (const ZipEntry& entry : entries) {
            listed.insert(dir + entry.Name + (entry.Directory ? "/" : ""));
            EXPECT_EQ(entry.Implied, entry.Directory && !GetParam().DirectoryEntries);
        }
        EXPECT_EQ(listed, names);
        EXPECT_EQ(entries.size(), names.size()) << "a name listed twice";
    }
}

TEST_P(ZipListTest, PathsThatNameNothingSayWhy) {
    MakeArchive(GetParam().Options);
    ZipArchive& archive = Opened(ZipAccess::Read);
    struct Case {
        ZipPath Path;
        ZipStatus Stat;
        ZipStatus Open;
    };
    const Case cases[] = {
        {{"MISSING.TXT"}, ZipStatus::FileNotFound, ZipStatus::FileNotFound},
        {{"NODIR", "A.TXT"}, ZipStatus::PathNotFound, ZipStatus::PathNotFound},
        {{"README.TXT", "A.TXT"}, ZipStatus::PathNotFound, ZipStatus::PathNotFound},
        {{"SUB"}, ZipStatus::Ok, ZipStatus::NotAFile},
        {{"sub"}, ZipStatus::FileNotFound, ZipStatus::FileNotFound},  // names match byte for byte
        {{"SUB", "DEEP", "LAST.TXT"}, ZipStatus::Ok, ZipStatus::Ok},
        {{}, ZipStatus::Ok, ZipStatus::NotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Path));
        ZipEntry entry;
        EXPECT_EQ(archive.Stat(c.Path, entry), c.Stat);
        ZipReader reader;
        EXPECT_EQ(archive.OpenFile(c.Path, reader), c.Open);
        EXPECT_EQ(reader.IsOpen(), c.Open == ZipStatus::Ok);
    }
    std::vector<ZipEntry> entries;
    EXPECT_EQ(archive.List({"README.TXT"}, entries), ZipStatus::NotADirectory);
    EXPECT_EQ(archive.List({"NODIR"}, entries), ZipStatus::PathNotFound);
    // Without directory entries, nothing tells of an empty directory.
    EXPECT_EQ(archive.List({"EMPTYDIR"}, entries),
              GetParam().DirectoryEntries ? ZipStatus::Ok : ZipStatus::PathNotFound);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZipListTest, ::testing::ValuesIn(ZipKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

class ZipNamesAndFactsTest : public ZipArchiveBase {};

// Reads at any offset, backwards too, and never past the end.
TEST_F(ZipNamesAndFactsTest, ReadsAtAnyOffset) {
    MakeArchive();
    ZipArchive& archive = Opened(ZipAccess::Read);
    std::string expected = ZipSampleBytes(ZipSamples()[5]);  // SUB/NOTES.TXT, deflated
    ZipReader reader;
    ASSERT_EQ(archive.OpenFile({"SUB", "NOTES.TXT"}, reader), ZipStatus::Ok);
    EXPECT_EQ(reader.Size(), expected.size());
    const std::size_t offsets[] = {5000, 100, 0, 8990, 9000, 20000, 4000};
    for (std::size_t offset : offsets) {
        SCOPED_TRACE(offset);
        char buffer[64];
        std::size_t done = 0;
        ASSERT_EQ(reader.Read(offset, buffer, sizeof buffer, done), ZipStatus::Ok);
        std::size_t left = offset < expected.size() ? expected.size() - offset : 0;
        ASSERT_EQ(done, std::min(sizeof buffer, left));
        EXPECT_EQ(std::string(buffer, done), expected.substr(std::min(offset, expected.size()), done));
    }
}

// A name as stored in code page 437 by DOS, and a UTF-8 name with and without
// the flag: the raw bytes are kept, and the flag read.
TEST_F(ZipNamesAndFactsTest, NamesKeepTheirBytesAndTheirFlag) {
    ZipWriteFile(work_ + "/names/CAF\x90.TXT", "cp437");
    ZipWriteFile(work_ + "/names/caf\xc3\xa9 au lait.txt", "utf-8");
    ZipWriteFile(work_ + "/names/PLAIN.TXT", "plain");
    std::string error;
    ASSERT_TRUE(ZipMake(work_ + "/names", archive_, "-r", ".", error)) << error;
    {
        ZipArchive& archive = Opened(ZipAccess::Read);
        ZipEntry entry;
        ASSERT_EQ(archive.Stat({"CAF\x90.TXT"}, entry), ZipStatus::Ok);
        EXPECT_FALSE(entry.Facts.Utf8);
        ASSERT_EQ(archive.Stat({"caf\xc3\xa9 au lait.txt"}, entry), ZipStatus::Ok);
        EXPECT_FALSE(entry.Facts.Utf8) << "zip set no flag: the bytes are code page 437";
        std::string bytes;
        ASSERT_EQ(ZipReadAll(archive, {"CAF\x90.TXT"}, bytes), ZipStatus::Ok);
        EXPECT_EQ(bytes, "cp437");
    }
    Reopen();
    // Bit 11 set by hand on the UTF-8 name, in its central and local records.
    std::string bytes = ZipReadFile(archive_);
    std::size_t name = bytes.find("caf\xc3\xa9");
    for (std::size_t record : ZipRecords(bytes, "PK\1\2")) {
        if (record + 46 != bytes.find("caf\xc3\xa9", record)) continue;
        ASSERT_TRUE(ZipPatch(archive_, record + kCentralFlags, ZipLittle16(0x800)));
    }
    ASSERT_NE(name, std::string::npos);
    ASSERT_TRUE(ZipPatch(archive_, name - 30 + kLocalFlags, ZipLittle16(0x800)));
    std::string report;
    ASSERT_TRUE(ZipTestsClean(archive_, report)) << report;
    // As read, and as libzip writes them again in a commit of something else.
    for (const char* when : {"as zip wrote them", "after a commit"}) {
        SCOPED_TRACE(when);
        ZipArchive& archive = Opened(ZipAccess::Write);
        ZipEntry entry;
        ASSERT_EQ(archive.Stat({"caf\xc3\xa9 au lait.txt"}, entry), ZipStatus::Ok);
        EXPECT_TRUE(entry.Facts.Utf8);
        ASSERT_EQ(archive.Stat({"CAF\x90.TXT"}, entry), ZipStatus::Ok);
        EXPECT_FALSE(entry.Facts.Utf8);
        ASSERT_EQ(archive.Stat({"PLAIN.TXT"}, entry), ZipStatus::Ok);
        EXPECT_FALSE(entry.Facts.Utf8);
        ZipNewFacts facts;
        ASSERT_EQ(archive.MakeDir({std::string("NEW") + std::to_string(std::strlen(when))}, facts), ZipStatus::Ok);
        Reopen();
    }
    // New names: code page 437 ones stay unmarked, UTF-8 ones are marked, and
    // code page 437 bytes that also read as UTF-8 can only be stored marked.
    struct NewName {
        std::string Name;
        bool Utf8Name;
        bool Marked;
    };
    const NewName added[] = {
        {"NEW\x90.TXT", false, false},
        {"\xc3\xa9T\xc3\xa9.TXT", false, true},
        {"\xc3\xa9t\xc3\xa9.txt", true, true},
        {"PLAIN2.TXT", true, false},  // ASCII alone reads the same either way: no mark is seen
    };
    ZipWriteFile(work_ + "/host.txt", "new");
    for (const NewName& n : added) {
        int fd = open((work_ + "/host.txt").c_str(), O_RDONLY);
        ZipNewFacts facts;
        facts.Utf8Name = n.Utf8Name;
        EXPECT_EQ(Opened().AddFile({n.Name}, fd, facts), ZipStatus::Ok);
        close(fd);
    }
    // A directory renamed takes its entries' names along, each keeping its mark.
    ZipWriteFile(work_ + "/names/DIR/caf\xc3\xa9.txt", "unmarked utf-8");
    ZipWriteFile(work_ + "/names/DIR/CAF\x90.TXT", "cp437");
    std::string out;
    ASSERT_EQ(ZipRun("cd " + ShellQuote(work_ + "/names") + " && zip -q -X -r " + ShellQuote(archive_) + " DIR", out), 0)
        << out;
    Reopen();
    ASSERT_EQ(Opened().Rename({"DIR"}, {"MOVED"}), ZipStatus::Ok);
    Reopen();
    for (const NewName& n : added) {
        SCOPED_TRACE(testing::PrintToString(n.Name));
        ZipEntry entry;
        ASSERT_EQ(Opened().Stat({n.Name}, entry), ZipStatus::Ok);
        EXPECT_EQ(entry.Facts.Utf8, n.Marked);
    }
    ZipEntry entry;
    ASSERT_EQ(Opened().Stat({"MOVED", "CAF\x90.TXT"}, entry), ZipStatus::Ok);
    EXPECT_FALSE(entry.Facts.Utf8);
    ASSERT_EQ(Opened().Stat({"MOVED", "caf\xc3\xa9.txt"}, entry), ZipStatus::Ok);
    EXPECT_TRUE(entry.Facts.Utf8) << "unmarked before, libzip stores the bytes marked";
    EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
}

// An entry made on DOS carries its attribute byte, which zipinfo shows in
// its own way (system "fat", "r" for read-only, "a" for the archive bit).
TEST_F(ZipNamesAndFactsTest, EntriesMadeOnDosKeepTheirAttributes) {
    MakeArchive();
    std::string bytes = ZipReadFile(archive_);
    std::size_t readme = std::string::npos;
    for (std::size_t record : ZipRecords(bytes, "PK\1\2")) {
        if (bytes.compare(record + 46, 10, "README.TXT") == 0) readme = record;
    }
    ASSERT_NE(readme, std::string::npos);
    ASSERT_TRUE(ZipPatch(archive_, readme + kCentralMadeBy, std::string{20, 0}));  // 2.0, MS-DOS
    ASSERT_TRUE(ZipPatch(archive_, readme + kCentralExternal, ZipLittle32(0x21)));  // read-only, archive
    bool seen = false;
    for (const ZipInfoLine& line : ZipInfo(archive_)) {
        if (line.Name != "README.TXT") continue;
        seen = true;
        EXPECT_EQ(line.System, "fat");
        EXPECT_EQ(line.Mode, "-r--a--");
    }
    EXPECT_TRUE(seen);
    ZipArchive& archive = Opened(ZipAccess::Read);
    ZipEntry entry;
    ASSERT_EQ(archive.Stat({"README.TXT"}, entry), ZipStatus::Ok);
    EXPECT_TRUE(entry.Facts.MadeOnDos());
    EXPECT_EQ(entry.Facts.ExternalAttributes, 0x21u);
    ASSERT_EQ(archive.Stat({"NOEXT"}, entry), ZipStatus::Ok);
    EXPECT_FALSE(entry.Facts.MadeOnDos());
    EXPECT_EQ(entry.Facts.ExternalAttributes >> 16, 0100644u) << "the Unix mode, as zip stores it";
}

// One directory of 10,000 files: listed whole, each found by its name.
TEST_F(ZipNamesAndFactsTest, TenThousandEntriesInOneDirectory) {
    std::string dir = work_ + "/many/DIR";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 10000; ++i) ZipWriteFile(dir + "/F" + std::to_string(i) + ".TXT", std::to_string(i));
    std::string error;
    ASSERT_TRUE(ZipMake(work_ + "/many", archive_, "", "-r .", error)) << error;
    ZipArchive& archive = Opened(ZipAccess::Read);
    std::vector<ZipEntry> entries;
    ASSERT_EQ(archive.List({"DIR"}, entries), ZipStatus::Ok);
    ASSERT_EQ(entries.size(), 10000u);
    std::set<std::string> names;
    for (const ZipEntry& entry : entries) names.insert(entry.Name);
    std::set<std::string> expected;
    for (const ZipInfoLine& line : ZipInfo(archive_)) {
        if (line.Name != "DIR/") expected.insert(line.Name.substr(4));
    }
    EXPECT_EQ(names, expected);
    for (int i : {0, 1, 4999, 9999}) {
        std::string bytes;
        ASSERT_EQ(ZipReadAll(archive, {"DIR", "F" + std::to_string(i) + ".TXT"}, bytes), ZipStatus::Ok);
        EXPECT_EQ(bytes, std::to_string(i));
    }
    ZipEntry entry;
    EXPECT_EQ(archive.Stat({"DIR", "F10000.TXT"}, entry), ZipStatus::FileNotFound);
}

}  // namespace
