#include "platform/host/host_aliases.h"
#include "platform/host/names_83.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Host names of one directory and the DOS name each must get.
const std::vector<std::pair<std::string, std::string>> AliasTable = {
    {"README.TXT", "README.TXT"},      // valid 8.3 and upper case: itself
    {"Readme.Txt", "README~1.TXT"},    // same name differing by case: the byte-first one wins it
    {"readme.txt", "README~2.TXT"},
    {"notes.md", "NOTES.MD"},
    {"Makefile", "MAKEFILE"},
    {"FOO", "FOO"},
    {"foo~1", "FOO~1"},                // valid 8.3 names are served before any alias
    {"foo.", "FOO~2"},                 // so the alias takes the next free number
    {"Long file name.text", "LONGFI~1.TEX"},
    {"ABCDEFGHI", "ABCDEF~1"},
    {"abcdefghij.txt", "ABCDEF~1.TXT"},  // another extension: its own numbers
    {"archive.tar.gz", "ARCHIV~1.GZ"},   // the last extension
    {"a.b.c", "AB~1.C"},                 // dots of the base dropped
    {".bashrc", "BASHRC~1"},             // leading dots dropped
    {"+plus", "_PLUS~1"},                // characters DOS does not allow become "_"
    {"x y", "XY~1"},                     // blanks dropped
    {"r\xc3\xa9sum\xc3\xa9.doc", "R_SUM_~1.DOC"},  // one "_" per UTF-8 character
    {"...", "_~1"},                      // nothing usable left
    {std::string(300, 'z') + ".log", "ZZZZZZ~1.LOG"},  // longer than a host name may be: still named
};

std::vector<std::string> NamesOf(std::vector<std::pair<std::string, std::string>> table) {
    std::sort(table.begin(), table.end());
    std::vector<std::string> hosts;
    for (const auto& [host, dos] : table) hosts.push_back(host);
    return HostNamesOf(std::vector<std::string_view>(hosts.begin(), hosts.end()));
}

}  // namespace

TEST(DosNames, EveryHostNameGetsItsDosName) {
    std::vector<std::pair<std::string, std::string>> sorted = AliasTable;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names = NamesOf(AliasTable);
    ASSERT_EQ(names.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(names[i], sorted[i].second) << sorted[i].first;
}

TEST(DosNames, AliasNumbersGrowIntoTheBase) {
    std::vector<std::string> hosts;
    for (int i = 1; i <= 12; ++i) hosts.push_back("longname" + std::to_string(100 + i) + ".txt");
    std::vector<std::string> names = HostNamesOf(std::vector<std::string_view>(hosts.begin(), hosts.end()));
    EXPECT_EQ(names[0], "LONGNA~1.TXT");
    EXPECT_EQ(names[8], "LONGNA~9.TXT");
    EXPECT_EQ(names[9], "LONGN~10.TXT");
    EXPECT_EQ(names[11], "LONGN~12.TXT");
}

TEST(DosNames, ManyClashingNamesAllGetDistinctValidNames) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 20000; ++i) hosts.push_back("same prefix " + std::to_string(100000 + i) + ".data");
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> names = HostNamesOf(std::vector<std::string_view>(hosts.begin(), hosts.end()));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const std::string& n : names) EXPECT_TRUE(HostValid83(n)) << n;
    EXPECT_EQ(names.back(), "SA~20000.DAT");
}

TEST(DosNames, ValidNamesAndCuts) {
    struct Case {
        const char* text;
        bool valid;
        const char* cut;
    };
    const Case cases[] = {
        {"readme.txt", true, "README.TXT"},
        {"{}~.!#$", true, "{}~.!#$"},
        {"A.", false, "A"},
        {".A", false, ".A"},
        {"ABCDEFGHI", false, "ABCDEFGH"},
        {"longfilename.text", false, "LONGFILE.TEX"},
        {"A B", false, "A B"},
        {"a+b", false, "A+B"},
        {"a.b.c", false, "A.B.C"},
        {"*.TXT", false, "*.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostValid83(c.text), c.valid) << c.text;
        EXPECT_EQ(HostCut83(c.text), c.cut) << c.text;
    }
    EXPECT_TRUE(HostAcceptableNewName(HostCut83("longfilename.text")));
    EXPECT_FALSE(HostAcceptableNewName(HostCut83("a.b.c")));
    EXPECT_FALSE(HostAcceptableNewName(HostCut83("new?.txt")));
    EXPECT_FALSE(HostAcceptableNewName(HostCut83("")));
}

// The names DOS gives its character devices, with any extension and in any
// case; names that only look like them are ordinary.
TEST(DosNames, DeviceNamesAreNeverNewNames) {
    struct Case {
        const char* typed;
        bool device;
    };
    const Case cases[] = {
        {"CON", true},       {"con", true},        {"Con.Txt", true},    {"PRN", true},      {"aux.doc", true},
        {"NUL", true},       {"nul.", true},       {"CLOCK$", true},     {"clock$.x", true}, {"COM1", true},
        {"com9.txt", true},  {"LPT1", true},       {"Lpt9.log", true},   {"COM0", false},    {"LPT0.TXT", false},
        {"COM10", false},    {"LPT", false},       {"CONSOLE", false},   {"CO", false},      {"NULL.TXT", false},
        {"AUXDATA", false},  {"ACON.TXT", false},  {"TXT.CON", false},   {"CLOCK", false},   {"PRN1", false},
    };
    for (const Case& c : cases) {
        std::string cut = HostCut83(c.typed);
        EXPECT_EQ(HostDeviceName(cut), c.device) << c.typed;
        EXPECT_EQ(HostAcceptableNewName(cut), !c.device) << c.typed;
    }
}

TEST(DosNames, MasksMatchLikeDosSearches) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "README.TXT", true},  {"*.*", "FOO", true},          {"*", "FOO", true},
        {"*", "README.TXT", false},   {"*.", "FOO", true},           {"*.", "A.B", false},
        {"S*.*", "SUB", true},        {"S*.*", "SORT.EXE", true},    {"S*.*", "README.TXT", false},
        {"?", "A", true},             {"?", "AB", false},            {"A?", "A", true},
        {"A?C", "AC", false},         {"A?C", "ABC", true},          {"*.T?T", "README.TXT", true},
        {"*.T?", "X.T", true},        {"A*B.TXT", "AXY.TXT", true},  {"????????.???", "ABCDEFGH.IJK", true},
        {"README.TXT", "README.TXT", true}, {"README.TXT", "README.TX", false},
        {"*.*", ".", true},           {"*", "..", true},             {"S*.*", ".", false},
        {"?", ".", true},             {"??", "..", true},            {"*.TXT", ".", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostMaskMatches(HostFcbForm(c.mask), HostFcbForm(c.name)), c.matches) << c.mask << " " << c.name;
    }
}

// A host name keeps its own DOS name exactly when its upper case is a valid
// 8.3 name, and then the key is that upper case: over names of every length
// up to 13 from bytes that matter (a dot, letters of both cases, a digit, a
// character DOS allows, one it does not, a byte above 127).
TEST(DosNames, OwnNameIsTheValidUpperCase) {
    const char bytes[] = {'.', 'a', 'Z', '7', '~', '+', ' ', '\xE9'};
    std::uint32_t state = 1;
    for (int round = 0; round < 20000; ++round) {
        state = state * 1103515245u + 12345u;
        std::string host;
        for (std::size_t n = (state >> 8) % 14; host.size() < n;) {
            state = state * 1103515245u + 12345u;
            host += bytes[(state >> 16) % sizeof bytes];
        }
        HostNameKey key;
        bool own = HostOwnName(host, key);
        ASSERT_EQ(own, !host.empty() && HostValid83(host)) << '"' << host << '"';
        if (own) {
            EXPECT_EQ(key, HostKeyOf(HostUpper(host))) << host;
        }
    }
    const std::pair<const char*, bool> edges[] = {
        {"ABCDEFGH.TXT", true}, {"ABCDEFGHI", false}, {"A.TXTX", false}, {"A.", false}, {".A", false},
        {"A.B.C", false},       {"a.b", true},        {"", false},       {"ABCDEFGH", true}, {"ABCDEFGHI.T", false},
    };
    for (auto [host, own] : edges) {
        HostNameKey key;
        EXPECT_EQ(HostOwnName(host, key), own) << host;
    }
}

TEST(DosNames, AliasLeadIsTheFirstByteOfTheAlias) {
    const char bytes[] = {'.', 'a', 'Z', '7', '~', '+', ' ', '\xC3', '\xA9'};
    const unsigned numbers[] = {1, 9, 10, 999999, 1000000, 9999999};
    std::uint32_t state = 7;
    for (int round = 0; round < 20000; ++round) {
        state = state * 1103515245u + 12345u;
        std::string host;
        for (std::size_t n = (state >> 8) % 12; host.size() < n;) {
            state = state * 1103515245u + 12345u;
            host += bytes[(state >> 16) % sizeof bytes];
        }
        unsigned number = numbers[(state >> 4) % std::size(numbers)];
        char text[12];
        ASSERT_GT(HostKeyText(HostAliasName(HostAliasStem(host), number), text), 0u);
        ASSERT_EQ(HostAliasLead(host, number), static_cast<unsigned char>(text[0])) << '"' << host << "\" " << number;
    }
}
