// A search looks an entry up on the host only when it hands it out: the
// listing's first 200 entries cost 200 look-ups whatever the size of the
// directory. A search that goes on looks up runs of entries ahead, several at
// a time, and every entry must still come with its own attributes and size.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"
#include "support/first_entries.h"
#include "support/lookup_count.h"

namespace {

class DosSearchLookUpsTest : public DosDrivesTest {
protected:
    // count empty files "f0000.dat" on in the directory d/<dir>.
    void MakeFiles(const std::string& dir, int count) {
        for (int k = 0; k < count; ++k) tree.File("d/" + dir + "/" + Name(k));
    }

    static std::string Name(int k) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.dat", k);
        return name;
    }

    // Look-ups made while the first limit entries of the directory are
    // handed out and the search is closed.
    static std::size_t LookUpsForFirst(const std::string& mask, int limit) {
        LookUpCount count;
        EXPECT_EQ(HandOutFirstEntries(mask, limit), limit) << mask;
        return count.Count();
    }
};

}  // namespace

TEST_F(DosSearchLookUpsTest, TheFirstEntriesCostOneLookUpEachWhateverTheDirectorysSize) {
    MakeFiles("small", 300);
    MakeFiles("large", 5000);
    // "." and ".." and 198 files.
    EXPECT_EQ(LookUpsForFirst("D:\\SMALL\\*.*", 200), 200u);
    EXPECT_EQ(LookUpsForFirst("D:\\LARGE\\*.*", 200), 200u);
    EXPECT_EQ(LookUpsForFirst("D:\\LARGE\\*.*", 1), 1u);
}

TEST_F(DosSearchLookUpsTest, AWholeLargeDirectoryComesWithEveryEntrysOwnAttributesAndSize) {
    // Sizes that differ from one neighbour to the next, some read-only files
    // and some directories, spread over the whole name order.
    constexpr int Count = 6000;
    for (int k = 0; k < Count; ++k) {
        if (k % 97 == 0) {
            tree.Dir("d/big/" + Name(k));
        } else {
            tree.File("d/big/" + Name(k), std::string(static_cast<std::size_t>(k % 61), 'x'), k % 89 == 0 ? 0444 : 0644);
        }
    }
    LookUpCount count;
    SysSearchRec rec;
    int k = -2;  // the dots come first
    for (SysFindFirst("D:\\BIG\\*.*", 0x30, rec); SysLastError == 0; SysFindNext(rec), ++k) {
        if (k < 0) continue;
        ASSERT_LT(k, Count);
        std::string name = Name(k);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(std::string(CsView(rec.Name)), name);
        int attr = k % 97 == 0 ? 0x10 : k % 89 == 0 ? 0x21 : 0x20;
        ASSERT_EQ(rec.Attr, attr) << name;
        ASSERT_EQ(rec.Size, k % 97 == 0 ? 0 : k % 61) << name;
    }
    EXPECT_EQ(k, Count);
    // Each entry once, none twice: the runs looked up ahead are all used.
    EXPECT_EQ(count.Count(), static_cast<std::size_t>(Count + 2));
}
