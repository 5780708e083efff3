// Archives that are not what they claim: truncated at every stretch, every
// byte of the central directory damaged in turn, offsets past the end, zip
// bombs, names that would reach elsewhere, duplicates, encryption and
// methods that cannot be undone, and files that are no archive at all.
//
// What must hold whatever the damage: opening refuses with a reason or
// gives an archive whose tree holds only allowed names; every read ends,
// never yields more than the entry claims, and a read that ends Ok gives
// the true bytes of a file that was stored.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "platform/zip/zip_archive_fixture.h"
#include "platform/zip/zip_names.h"

namespace {

struct WalkResult {
    int Entries = 0;
    int Damaged = 0;  // reads that ended Damaged
    int Read = 0;     // reads that ended Ok
};

// Walks every directory and reads every file to its end.
void WalkAll(ZipArchive& archive, const ZipPath& dir, const std::set<std::string>& stored, WalkResult& result) {
    std::vector<ZipEntry> entries;
    if (archive.List(dir, entries) != ZipStatus::Ok) return;
    for (const ZipEntry& entry : entries) {
        ++result.Entries;
        EXPECT_TRUE(ZipNameAllowed(entry.Name)) << testing::PrintToString(entry.Name);
        ZipPath path = dir;
        path.push_back(entry.Name);
        if (entry.Directory) {
            WalkAll(archive, path, stored, result);
            continue;
        }
        ZipReader reader;
        ZipStatus opened = archive.OpenFile(path, reader);
        if (opened != ZipStatus::Ok) {
            EXPECT_TRUE(opened == ZipStatus::Damaged || opened == ZipStatus::UnknownMethod ||
                        opened == ZipStatus::Encrypted) << opened;
            continue;
        }
        std::string bytes;
        std::vector<char> buffer(16384);
        std::size_t done = 0;
        ZipStatus status = ZipStatus::Ok;
        do {
            status = reader.Read(bytes.size(), buffer.data(), buffer.size(), done);
            bytes.append(buffer.data(), done);
            ASSERT_LE(bytes.size(), reader.Size());
        } while (status == ZipStatus::Ok && done > 0);
        if (status == ZipStatus::Ok) {
            ++result.Read;
            EXPECT_EQ(stored.count(bytes), 1u) << "read whole, but bytes that were never stored: "
                                               << testing::PrintToString(path);
        } else {
            EXPECT_EQ(status, ZipStatus::Damaged);
            ++result.Damaged;
        }
    }
}

class ZipDamageTest : public ZipArchiveBase {
public:
    void SetUp() override {
        ZipArchiveBase::SetUp();
        if (IsSkipped()) return;
        for (const ZipSample& sample : ZipSamples()) stored_.insert(ZipSampleBytes(sample));
    }

    // Opens the archive as it is now; walks it when it opens.
    WalkResult OpenAndWalk(bool mustOpen = false) {
        Reopen();
        std::string why;
        archiveObject_ = ZipArchive::Open(archive_, ZipAccess::Write, why);
        WalkResult result;
        if (!archiveObject_) {
            EXPECT_FALSE(mustOpen) << why;
            EXPECT_FALSE(why.empty());
            return result;
        }
        WalkAll(*archiveObject_, {}, stored_, result);
        return result;
    }

    std::size_t CentralOf(const std::string& name) {
        std::string bytes = ZipReadFile(archive_);
        for (std::size_t record : ZipRecords(bytes, "PK\1\2")) {
            if (bytes.compare(record + 46, name.size(), name) == 0) return record;
        }
        ADD_FAILURE() << name;
        return 0;
    }

    std::size_t LocalOf(const std::string& name) {
        std::string bytes = ZipReadFile(archive_);
        for (std::size_t record : ZipRecords(bytes, "PK\3\4")) {
            if (bytes.compare(record + 30, name.size(), name) == 0) return record;
        }
        ADD_FAILURE() << name;
        return 0;
    }

    // Gives a stored name other bytes of the same length, in both records.
    void Rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(from.size(), to.size());
        std::size_t central = CentralOf(from);
        std::size_t local = LocalOf(from);
        ASSERT_TRUE(ZipPatch(archive_, central + 46, to));
        ASSERT_TRUE(ZipPatch(archive_, local + 30, to));
    }

    std::set<std::string> stored_;
};

// Cut short anywhere: the end record that says where the central directory
// lies is gone, so it is no archive.
TEST_F(ZipDamageTest, TruncatedAnywhereIsNoArchive) {
    MakeArchive();
    std::string whole = ZipReadFile(archive_);
    for (std::size_t cut = 0; cut < whole.size(); cut += 97) {
        SCOPED_TRACE(cut);
        ZipWriteFile(archive_, whole.substr(0, cut));
        OpenAndWalk();
        EXPECT_FALSE(archiveObject_);
    }
}

// A stretch gone from anywhere, the central directory's end kept: its
// offsets then point past the end or at other bytes.
TEST_F(ZipDamageTest, StretchGoneFromAnywhere) {
    MakeArchive();
    std::string whole = ZipReadFile(archive_);
    for (std::size_t at = 0; at + 600 < whole.size(); at += 331) {
        SCOPED_TRACE(at);
        ZipWriteFile(archive_, whole.substr(0, at) + whole.substr(at + 600));
        OpenAndWalk();
    }
}

TEST_F(ZipDamageTest, EveryByteOfTheCentralDirectoryDamaged) {
    MakeArchive();
    std::string whole = ZipReadFile(archive_);
    std::size_t start = ZipRecords(whole, "PK\1\2").front();
    int opened = 0;
    int damaged = 0;
    for (std::size_t at = start; at < whole.size(); ++at) {
        SCOPED_TRACE(at);
        std::string bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        ZipWriteFile(archive_, bytes);
        WalkResult result = OpenAndWalk();
        opened += archiveObject_ ? 1 : 0;
        damaged += result.Damaged;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(damaged, 0) << "no damage ever reached a read";
}

// Data said to lie past the end of the file: that entry is damaged, the
// others read.
TEST_F(ZipDamageTest, OffsetPastTheEnd) {
    MakeArchive();
    ASSERT_TRUE(ZipPatch(archive_, CentralOf("SUB/NOTES.TXT") + kCentralLocalOffset, ZipLittle32(0x7FFFFFF0)));
    WalkResult result = OpenAndWalk(true);
    EXPECT_EQ(result.Damaged + result.Read, 6);
    std::string bytes;
    EXPECT_EQ(ZipReadAll(*archiveObject_, {"SUB", "NOTES.TXT"}, bytes), ZipStatus::Damaged);
    EXPECT_EQ(ZipReadAll(*archiveObject_, {"SUB", "BIG.BIN"}, bytes), ZipStatus::Ok);
    EXPECT_EQ(bytes, ZipSampleBytes(ZipSamples()[4]));
}

// An entry that claims a small size and inflates far past it: the read
// yields at most the claimed bytes and ends Damaged, at once.
TEST_F(ZipDamageTest, ZipBombEndsAsDamage) {
    ZipWriteFile(work_ + "/bomb/ZEROS.BIN", std::string(64 * 1024 * 1024, '\0'));
    std::string error;
    ASSERT_TRUE(ZipMake(work_ + "/bomb", archive_, "-9", "ZEROS.BIN", error)) << error;
    for (std::uint32_t claimed : {1000u, 0u}) {
        SCOPED_TRACE(claimed);
        ASSERT_TRUE(ZipPatch(archive_, CentralOf("ZEROS.BIN") + kCentralSize, ZipLittle32(claimed)));
        ASSERT_TRUE(ZipPatch(archive_, LocalOf("ZEROS.BIN") + kLocalSize, ZipLittle32(claimed)));
        Reopen();
        ZipArchive& archive = Opened();
        ZipReader reader;
        ASSERT_EQ(archive.OpenFile({"ZEROS.BIN"}, reader), ZipStatus::Ok);
        EXPECT_EQ(reader.Size(), claimed);
        std::vector<char> buffer(1 << 20);
        std::size_t total = 0;
        std::size_t done = 0;
        ZipStatus status = ZipStatus::Ok;
        for (int reads = 0; reads < 4 && status == ZipStatus::Ok; ++reads) {
            status = reader.Read(total, buffer.data(), buffer.size(), done);
            total += done;
        }
        EXPECT_EQ(status, ZipStatus::Damaged);
        EXPECT_LE(total, claimed);
    }
}

// A stored byte changed: the CRC no longer holds, and the read that reaches
// the end says so.
TEST_F(ZipDamageTest, BadCrcEndsAsDamage) {
    MakeArchive("-0");
    std::size_t local = LocalOf("SUB/BIG.BIN");
    ASSERT_TRUE(ZipPatch(archive_, local + 30 + 11 + 40000, "?"));
    ZipArchive& archive = Opened();
    std::string bytes;
    EXPECT_EQ(ZipReadAll(archive, {"SUB", "BIG.BIN"}, bytes), ZipStatus::Damaged);
    EXPECT_EQ(ZipReadAll(archive, {"README.TXT"}, bytes), ZipStatus::Ok);
}

// Names that would reach another entry, or that another entry took first,
// stay out of the tree; what stays in reads as itself.
TEST_F(ZipDamageTest, NamesThatWouldReachElsewhereAreLeftOut) {
    struct Placed {
        const char* Placeholder;  // the file zip stores
        const char* Stored;       // the name patched in
    };
    const Placed placed[] = {
        {"AAAAAAAAAAAA", "../evil.txt_"},   {"BBBBBBBB", "/abs.txt"},       {"CCCCCCCC", "a//b.txt"},
        {"DDDDDDDDDDDDDDD", "SUB/../../x.txt"}, {"EEEEEEE", "a\\b.txt"},    {"FFFFFFFF", "ctl\x01.txt"},
        {"GGGGGGGGGGGG", "SUB/./x.txt_"},  {"DUPB.TXT", "DUPA.TXT"},       {"CONG/X.TXT", "CONF/X.TXT"},
        {"HHHHHHHHHH", "SUB/DEEP/."},
    };
    std::string dir = work_ + "/names";
    ZipWriteFile(dir + "/DUPA.TXT", ZipSampleBytes(ZipSamples()[0]));
    ZipWriteFile(dir + "/CONF", ZipSampleBytes(ZipSamples()[1]));
    ZipWriteFile(dir + "/SUB/DEEP/LAST.TXT", ZipSampleBytes(ZipSamples()[6]));
    std::string names = "DUPA.TXT CONF SUB/DEEP/LAST.TXT";
    for (const Placed& p : placed) {
        ZipWriteFile(dir + "/" + p.Placeholder, "reaches elsewhere");
        names += std::string(" ") + p.Placeholder;
    }
    std::string error;
    ASSERT_TRUE(ZipMake(dir, archive_, "-D", names, error)) << error;
    for (const Placed& p : placed) Rename(p.Placeholder, p.Stored);
    ZipArchive& archive = Opened();
    EXPECT_EQ(archive.LeftOutCount(), std::size(placed));
    int duplicatesInTree = 0;
    for (std::size_t i = 0; i < archive.EntryCount(); ++i) {
        const ZipCentralEntry& entry = archive.Entry(i);
        bool placedName = false;
        for (const Placed& p : placed) placedName = placedName || entry.RawName == p.Stored;
        if (entry.RawName == "DUPA.TXT") {
            duplicatesInTree += entry.InTree ? 1 : 0;
        } else {
            EXPECT_EQ(entry.InTree, !placedName) << entry.RawName;
        }
    }
    EXPECT_EQ(duplicatesInTree, 1);
    std::vector<ZipEntry> root;
    ASSERT_EQ(archive.List({}, root), ZipStatus::Ok);
    std::set<std::string> listed;
    for (const ZipEntry& entry : root) listed.insert(entry.Name);
    EXPECT_EQ(listed, (std::set<std::string>{"DUPA.TXT", "CONF", "SUB"}));
    std::string bytes;
    ASSERT_EQ(ZipReadAll(archive, {"DUPA.TXT"}, bytes), ZipStatus::Ok);
    EXPECT_EQ(bytes, ZipSampleBytes(ZipSamples()[0])) << "the first of two entries of a name";
    ZipEntry entry;
    EXPECT_EQ(archive.Stat({"CONF"}, entry), ZipStatus::Ok);
    EXPECT_FALSE(entry.Directory);
    WalkResult result;
    WalkAll(archive, {}, stored_, result);
    EXPECT_EQ(result.Entries, 5);  // DUPA.TXT, CONF, SUB, DEEP, LAST.TXT
    EXPECT_EQ(result.Read, 3);
}

// Encrypted entries and methods that libzip cannot undo are listed, and
// refused before any byte with their own status.
TEST_F(ZipDamageTest, EncryptedAndUnknownMethodsAreRefused) {
    MakeArchive("-P secret");
    {
        ZipArchive& archive = Opened();
        ZipEntry entry;
        ASSERT_EQ(archive.Stat({"README.TXT"}, entry), ZipStatus::Ok);
        EXPECT_NE(entry.Facts.Encryption, 0u);
        for (const ZipInfoLine& line : ZipInfo(archive_)) EXPECT_EQ(line.Encrypted, line.Name.back() != '/') << line.Name;
        ZipReader reader;
        EXPECT_EQ(archive.OpenFile({"README.TXT"}, reader), ZipStatus::Encrypted);
        EXPECT_FALSE(reader.IsOpen());
    }
    Reopen();
    MakeArchive();
    // Method 6, imploding, which libzip does not undo.
    ASSERT_TRUE(ZipPatch(archive_, CentralOf("README.TXT") + kCentralMethod, ZipLittle16(6)));
    ASSERT_TRUE(ZipPatch(archive_, LocalOf("README.TXT") + kLocalMethod, ZipLittle16(6)));
    ZipArchive& archive = Opened();
    ZipEntry entry;
    ASSERT_EQ(archive.Stat({"README.TXT"}, entry), ZipStatus::Ok);
    EXPECT_EQ(entry.Facts.Method, 6u);
    ZipReader reader;
    EXPECT_EQ(archive.OpenFile({"README.TXT"}, reader), ZipStatus::UnknownMethod);
    std::string bytes;
    EXPECT_EQ(ZipReadAll(archive, {"NOEXT"}, bytes), ZipStatus::Ok);
}

TEST_F(ZipDamageTest, FilesThatAreNoArchiveAreRefusedWithAReason) {
    struct Case {
        const char* Name;
        std::function<void(const std::string&)> Make;
    };
    const Case cases[] = {
        {"Missing", [](const std::string&) {}},
        {"Empty", [](const std::string& path) { ZipWriteFile(path, ""); }},
        {"Text", [](const std::string& path) { ZipWriteFile(path, "not an archive\n"); }},
        {"Noise", [](const std::string& path) { ZipWriteFile(path, ZipPattern(5000, 3)); }},
        {"EndRecordAlone", [](const std::string& path) { ZipWriteFile(path, std::string("PK\5\6", 4)); }},
        {"Directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"Fifo", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = work_ + "/" + c.Name + ".zip";
        c.Make(path);
        std::string why;
        EXPECT_EQ(ZipArchive::Open(path, ZipAccess::Write, why), nullptr);
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
