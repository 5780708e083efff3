// Images made by xorriso, listed and read through the ISO volume, with
// iso-info and iso-read as the judges of what is on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/iso/iso_image_fixture.h"

namespace {

using IsoListTest = IsoImageTest;

// State one walk carries through its recursion. Volume and Kind are references, so both must
// outlive the walk; Files counts only the files whose bytes were read, not directories.
struct TreeCheck {
    IsoVolume& Volume;
    const IsoKind& Kind;
    std::string Image;
    std::string Work;
    std::string Tree;
    int Files = 0;
};

// The host file that an image path was made of, its names matched without
// case (not for level 1, whose names are shortened).
std::string HostFile(const std::string& tree, const IsoPath& path) {
    std::filesystem::path at = tree;
    for (const std::string& name : path) {
        for (const auto& item : std::filesystem::directory_iterator(at)) {
            // Both sides are lowered, so the stored LONG_NAME_FILE.DATA finds Long_Name_file.data
            // on the host.
            if (IsoLower(item.path().filename().string()) == IsoLower(name)) {
                at = item.path();
                break;
            }
        }
    }
    return at.string();
}

// Lists dir and every directory below it against iso-info, and reads every
// file against iso-read. With Rock Ridge those tools go by its names below
// the root, so there the host tree is the judge of the bytes.
void ExpectTreeMatches(TreeCheck& check, const IsoPath& dir) {
    IsoVolume& volume = check.Volume;
    std::vector<IsoEntry> entries;
    ASSERT_EQ(volume.List(dir, entries), IsoStatus::Ok) << IsoPathText(dir);
    // IsoInfo compares this text plus a colon with the heading lines of iso-info, so it must be
    // lower case and end in a slash: {"SUB"} becomes "/sub/".
    std::string where = IsoLower(IsoPathText(dir)) + "/";
    bool toolsReadIt = !check.Kind.RockRidge || dir.empty();
    std::vector<IsoInfoLine> expected = IsoInfo(check.Image, where);
    if (toolsReadIt) {
        // Must stop here on a mismatch, since the loop below indexes expected by the position in
        // entries.
        ASSERT_EQ(entries.size(), expected.size()) << where;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IsoEntry& e = entries[i];
        SCOPED_TRACE(where + e.Name);
        if (toolsReadIt) {
            // Paired by position, so the volume must also list in the order iso-info prints.
            EXPECT_EQ(IsoLower(e.Name), expected[i].Name);
            EXPECT_EQ(e.Directory, expected[i].Directory);
            EXPECT_EQ(e.Size, expected[i].Size);
            EXPECT_EQ(IsoTimeText(e.Recorded), expected[i].Time);
        }
        // Holds for HIDDEN.SYS too: a name alone does not make an entry hidden.
        EXPECT_FALSE(e.Hidden);
        IsoPath path = dir;
        path.push_back(e.Name);
        IsoEntry stated;
        // Looking the listed name up again from the root must lead to the same entry.
        ASSERT_EQ(volume.Stat(path, stated), IsoStatus::Ok);
        EXPECT_EQ(stated.Name, e.Name);
        EXPECT_EQ(stated.Size, e.Size);
        if (e.Directory) {
            // A failed ASSERT in the nested call returns from that call only; this loop goes on
            // with the next entry.
            ExpectTreeMatches(check, path);
            continue;
        }
        std::string bytes;
        ASSERT_EQ(IsoReadAll(volume, path, bytes), IsoStatus::Ok);
        EXPECT_EQ(bytes.size(), e.Size);
        if (check.Kind.RockRidge) {
            // Compared as a bool so that a mismatch does not print the files' raw bytes.
            EXPECT_TRUE(bytes == IsoReadFile(HostFile(check.Tree, path)));
        } else {
            EXPECT_TRUE(bytes == IsoReadOut(check.Image, IsoLower(IsoPathText(path)), check.Work));
        }
        ++check.Files;
    }
}

TEST_P(IsoListTest, ListingsAndBytesAreThoseOfIsoInfoAndIsoRead) {
    MakeImage();
    TreeCheck check{Opened(), Kind(), image_, work_, tree_};
    ExpectTreeMatches(check, {});
    // Without this count, a walk that skipped files could still pass.
    EXPECT_EQ(check.Files, static_cast<int>(IsoSamples().size()));
}

TEST_P(IsoListTest, NamesAreThePrimaryDescriptorsAsStored) {
    MakeImage();
    IsoVolume& volume = Opened();
    std::vector<IsoEntry> entries;
    ASSERT_EQ(volume.List({}, entries), IsoStatus::Ok);
    std::set<std::string> names;
    for (const IsoEntry& e : entries) names.insert(e.Name);
    // A set leaves the order unchecked here. Only the long name varies by kind: level 1 stores
    // LONG_NAM.DAT, the others keep its full length.
    std::set<std::string> expected = {"README.TXT", "NOEXT", "HIDDEN.SYS", "EMPTY.TXT", "SUB", Kind().LongName};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(volume.Label(), "TESTDISC");
    EXPECT_EQ(volume.SizeBytes(), IsoRecordedVolumeBytes(image_));
    EXPECT_GT(volume.SizeBytes(), 0u);
    IsoEntry root;
    // The empty path is the root, which is a directory with an empty name.
    ASSERT_EQ(volume.Stat({}, root), IsoStatus::Ok);
    EXPECT_TRUE(root.Directory);
    EXPECT_EQ(root.Name, "");
}

TEST_P(IsoListTest, ReadsAtAnyOffsetEndAtTheFileEnd) {
    MakeImage();
    IsoVolume& volume = Opened();
    // The expected bytes come from the host tree, so this test needs no iso-read and runs the same
    // for the Rock Ridge kind.
    std::string whole = IsoReadFile(tree_ + "/SUB/BIG.BIN");
    IsoFile file;
    ASSERT_EQ(volume.OpenFile({"SUB", "BIG.BIN"}, file), IsoStatus::Ok);
    EXPECT_EQ(file.Size(), whole.size());
    struct Case {
        std::uint64_t Offset;
        std::size_t Count;
    };
    // {2047, 2} takes the last byte of one 2048-byte block and the first of the next; {100, 20000}
    // starts inside block 0 and ends inside block 9. The last case starts 1 GiB in, far past the
    // end, and must still be Ok with nothing read.
    for (Case c : std::vector<Case>{{0, 1}, {2047, 2}, {2048, 4096}, {100, 20000}, {69999, 10}, {70000, 5}, {1u << 30, 5}}) {
        std::string buffer(c.Count, '\0');
        // Starts at a wrong value: if a read past the end left it at 99, substr below would return
        // the whole buffer instead of the expected empty string.
        std::size_t done = 99;
        ASSERT_EQ(file.Read(c.Offset, buffer.data(), c.Count, done), IsoStatus::Ok) << c.Offset;
        // substr throws for an offset beyond the size, hence the test; a count that runs past the
        // end is simply cut.
        std::string expected = c.Offset < whole.size() ? whole.substr(c.Offset, c.Count) : "";
        EXPECT_EQ(buffer.substr(0, done), expected) << c.Offset;
    }
    std::string bytes;
    EXPECT_EQ(IsoReadAll(volume, {"SUB", "BIG.BIN"}, bytes, 65536), IsoStatus::Ok);
    EXPECT_EQ(bytes, whole);
}

// For Stat, a missing last name is FileNotFound, while an earlier name that is missing or is a
// file gives PathNotFound.
TEST_P(IsoListTest, MissingNamesAndWrongKindsAreNamed) {
    MakeImage();
    IsoVolume& volume = Opened();
    IsoEntry entry;
    IsoFile file;
    std::vector<IsoEntry> entries;
    EXPECT_EQ(volume.Stat({"NOWHERE.TXT"}, entry), IsoStatus::FileNotFound);
    EXPECT_EQ(volume.Stat({"NOWHERE", "X"}, entry), IsoStatus::PathNotFound);
    EXPECT_EQ(volume.Stat({"README.TXT", "X"}, entry), IsoStatus::PathNotFound);
    // Stored names are matched byte for byte: no case folding, no version.
    EXPECT_EQ(volume.Stat({"readme.txt"}, entry), IsoStatus::FileNotFound);
    EXPECT_EQ(volume.Stat({"README.TXT;1"}, entry), IsoStatus::FileNotFound);
    EXPECT_EQ(volume.List({"README.TXT"}, entries), IsoStatus::NotADirectory);
    // List wants a directory, so even a missing last name is PathNotFound here, unlike in Stat.
    EXPECT_EQ(volume.List({"NOWHERE"}, entries), IsoStatus::PathNotFound);
    EXPECT_EQ(volume.OpenFile({"SUB"}, file), IsoStatus::NotAFile);
    EXPECT_EQ(volume.OpenFile({"SUB", "NONE.BIN"}, file), IsoStatus::FileNotFound);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IsoListTest, ::testing::ValuesIn(IsoKinds()), IsoKindName);

// One kind is enough for the sizes of a tree: the walk does not depend on it.
class IsoLargeTest : public IsoImageBase {
public:
    // The Level2 row, picked by position: reordering IsoKinds() changes it. Its deep_paths option
    // matters to the 20-level tree below.
    const IsoKind& Kind() const override { return IsoKinds()[1]; }
};

// A record is 33 fixed bytes plus its identifier, so 3000 names of 10 characters need at least
// 129000 bytes, over 62 blocks: the listing must carry on across block ends. The files must exist
// before MakeImage, which images the tree as it stands.
TEST_F(IsoLargeTest, AThousandsEntryDirectoryListsInFull) {
    std::filesystem::create_directories(tree_ + "/MANY");
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/MANY/F%05d.TXT", i);
        IsoWriteFile(tree_ + name, std::to_string(i));
    }
    MakeImage();
    IsoVolume& volume = Opened();
    std::vector<IsoEntry> entries;
    ASSERT_EQ(volume.List({"MANY"}, entries), IsoStatus::Ok);
    std::vector<IsoInfoLine> expected = IsoInfo(image_, "/many/");
    ASSERT_EQ(entries.size(), 3000u);
    ASSERT_EQ(expected.size(), 3000u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(IsoLower(entries[i].Name), expected[i].Name);
        EXPECT_EQ(entries[i].Size, expected[i].Size);
    }
    std::string bytes;
    ASSERT_EQ(IsoReadAll(volume, {"MANY", "F02999.TXT"}, bytes), IsoStatus::Ok);
    EXPECT_EQ(bytes, "2999");
    // Visit stops where asked, after one entry.
    int seen = 0;
    // The first call raises seen to 1 and returns 1 < 1, false, which ends the visit. Stopping
    // early is still Ok.
    EXPECT_EQ(volume.Visit({"MANY"}, [&seen](const IsoEntry&) { return ++seen < 1; }), IsoStatus::Ok);
    EXPECT_EQ(seen, 1);
}

TEST_F(IsoLargeTest, ADeepTreeWalksToItsLeafAndNoFurther) {
    std::string dir = tree_;
    IsoPath path;
    // Builds the host directory and the image path in step, D0 down to D19, so both name the same
    // leaf.
    for (int i = 0; i < 20; ++i) {
        dir += "/D" + std::to_string(i);
        path.push_back("D" + std::to_string(i));
    }
    std::filesystem::create_directories(dir);
    IsoWriteFile(dir + "/LEAF.TXT", "leaf");
    MakeImage();
    IsoVolume& volume = Opened();
    std::vector<IsoEntry> entries;
    ASSERT_EQ(volume.List(path, entries), IsoStatus::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "LEAF.TXT");
    path.push_back("LEAF.TXT");
    std::string bytes;
    ASSERT_EQ(IsoReadAll(volume, path, bytes), IsoStatus::Ok);
    EXPECT_EQ(bytes, "leaf");
    // D0 holds no D0 of its own, so this path is missing as well as too deep; the depth limit must
    // win, giving ReadFault and not PathNotFound.
    IsoPath tooDeep(kIsoMaxDepth + 1, "D0");
    EXPECT_EQ(volume.List(tooDeep, entries), IsoStatus::ReadFault);
}

}  // namespace
