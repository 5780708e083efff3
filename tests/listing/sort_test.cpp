#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "listing/listing.h"

namespace {

// Each entry's Display tells which Name it was loaded with, so a sort that
// moves the fields apart shows.
std::string Marked(std::string_view name) {
    std::string text = "<";
    text.append(name);
    text += '>';
    return text;
}

void Load(const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        CsAssign(Entries[k + 1].Name, names[k]);
        CsAssign(Entries[k + 1].Display, Marked(names[k]));
    }
    EntryCount = static_cast<std::int16_t>(names.size());
}

std::vector<std::string> SortedNames() {
    std::vector<std::string> names;
    for (int k = 1; k <= EntryCount; ++k) {
        EXPECT_EQ(CsView(Entries[k].Display), Marked(CsView(Entries[k].Name)));
        names.emplace_back(CsView(Entries[k].Name));
    }
    return names;
}

}  // namespace

TEST(SortEntries, NamesInByteOrderShorterFirstOnACommonPrefix) {
    Load({"AB.TXT", "..", "ZETA", "$TMP", ".", "A.TXT", "!README", "a.low", "\x82T\x90.DAT", "A"});
    SortEntries(1, EntryCount);
    // ! and $ are below the dot; . before ..; A before A.TXT before AB.TXT (the
    // dot is below B); lower case and bytes from 80h on come last.
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"!README", "$TMP", ".", "..", "A", "A.TXT", "AB.TXT", "ZETA",
                                                        "a.low", "\x82T\x90.DAT"}));
}

TEST(SortEntries, EmptyAndSingleRangesLeaveTheTableAsItIs) {
    Load({"ZZZ", "B", "A"});
    CsAssign(Entries[0].Name, "MMM");  // index 0 is not part of any range
    ListEntry before[MaxEntries + 1];
    std::memcpy(before, Entries, sizeof Entries);

    SortEntries(1, 0);
    EXPECT_EQ(std::memcmp(before, Entries, sizeof Entries), 0);
    SortEntries(2, 2);
    EXPECT_EQ(std::memcmp(before, Entries, sizeof Entries), 0);
    SortEntries(3, 1);
    EXPECT_EQ(std::memcmp(before, Entries, sizeof Entries), 0);
}

TEST(SortEntries, AgreesWithTheLibrarySortOnRandomNames) {
    std::mt19937 random(7);
    // DOS name characters, the dot, and a few bytes above 7Fh.
    const std::string alphabet = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~.\x80\x99\xE1";
    for (int round = 0; round < 300; ++round) {
        int count = static_cast<int>(random() % (MaxEntries + 1));
        std::set<std::string> unique;
        while (static_cast<int>(unique.size()) < count) {
            std::string name;
            int length = 1 + static_cast<int>(random() % 12);
            for (int i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
            unique.insert(name);
        }
        std::vector<std::string> names(unique.begin(), unique.end());
        std::shuffle(names.begin(), names.end(), random);
        if (round % 10 == 0) std::sort(names.begin(), names.end());  // already sorted input
        Load(names);

        SortEntries(1, EntryCount);

        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return CsCompare(CsMake<12>(a), CsMake<12>(b)) < 0;
        });
        ASSERT_EQ(SortedNames(), expected) << "round " << round << ", " << count << " names";
    }
}
