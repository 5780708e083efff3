// Which stored names stand in the tree, and the names of their paths: one
// row a name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/zip/zip_names.h"

namespace {

// Feeds each stored name to ZipSplitName and compares the verdict, the path steps and the
// directory mark with the row's. SUB/DEEP/ must give SUB and DEEP with the mark set, its last
// slash adding no empty step, while a//b must be refused.
struct NameCase {
    std::string Raw;
    bool Allowed;
    std::vector<std::string> Names;  // when allowed
    // Compared for allowed names only: the refused rows / and SUB// hold true here, but the loop
    // skips them first.
    bool Directory;
};

TEST(ZipNamesTest, SplitsWhatMayStandAndRefusesWhatCouldReachElsewhere) {
    const NameCase cases[] = {
        {"README.TXT", true, {"README.TXT"}, false},
        {"SUB/DEEP/LAST.TXT", true, {"SUB", "DEEP", "LAST.TXT"}, false},
        {"SUB/", true, {"SUB"}, true},
        {"SUB/DEEP/", true, {"SUB", "DEEP"}, true},
        {"caf\xc3\xa9 au lait.txt", true, {"caf\xc3\xa9 au lait.txt"}, false},
        {"CAF\x90.TXT", true, {"CAF\x90.TXT"}, false},
        {"...", true, {"..."}, false},  // not a path step, only dots
        {"a..b/c", true, {"a..b", "c"}, false},
        {"b ../x", true, {"b ..", "x"}, false},  // libzip's blank for a stored NUL
        {"", false, {}, false},
        {"/", false, {}, true},
        {"/etc/passwd", false, {}, false},
        {"../evil", false, {}, false},
        {"SUB/../../evil", false, {}, false},
        {"SUB/..", false, {}, false},
        {"./x", false, {}, false},
        {"SUB/./x", false, {}, false},
        {"a//b", false, {}, false},
        {"SUB//", false, {}, true},
        {"a\\b", false, {}, false},
        {"C:\\AUTOEXEC.BAT", false, {}, false},
        {"ctl\x01name", false, {}, false},
        {"tab\tname", false, {}, false},
        {"del\x7fname", false, {}, false},
        {"line\nend", false, {}, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Raw));
        // Made anew for each row, so nothing left from the row before can pass for this one's
        // result.
        std::vector<std::string_view> names;
        bool directory = false;
        // A wrong verdict ends the whole test, so later rows are not run.
        ASSERT_EQ(ZipSplitName(c.Raw, names, directory), c.Allowed);
        if (!c.Allowed) continue;
        // Copied into strings because a vector of views has no comparison with a vector of
        // strings.
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.Names);
        EXPECT_EQ(directory, c.Directory);
    }
}

}  // namespace
