#include "shell/drive_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

#include "support/dos_tree.h"
#include "support/drive_variables.h"

namespace {

// Runs StartDrives with only the given drive variables set, and gives back
// what it wrote; the caller's variables are put back afterwards.
class DriveStart : public ::testing::Test {
protected:
    static std::pair<bool, std::string> Start() {
        std::FILE* err = std::tmpfile();
        bool started = StartDrives(err);
        std::rewind(err);
        std::string text;
        for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) text += static_cast<char>(c);
        std::fclose(err);
        return {started, text};
    }
    DriveVariables drives;
    DosTree tree;
};

TEST_F(DriveStart, ADriveThatIsNeitherADirectoryNorADiskIsNamedWithItsValueAndWhyAndTheRunEnds) {
    tree.File("notes.txt");
    setenv("DOSFM_DRIVE_D", tree.Path("notes.txt").c_str(), 1);
    auto [started, err] = Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(err, "dosfm: DOSFM_DRIVE_D: " + tree.Path("notes.txt") + ": not a FAT disk image or a CD image\n");
    setenv("DOSFM_DRIVE_D", tree.Path("missing").c_str(), 1);
    std::tie(started, err) = Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(err, "dosfm: DOSFM_DRIVE_D: " + tree.Path("missing") + ": No such file or directory\n");

    // Control and non-ASCII bytes of the value reach the terminal only as text.
    setenv("DOSFM_DRIVE_D", "/x\x1b]0;owned\a\xc3\xa9", 1);
    std::tie(started, err) = Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(err, "dosfm: DOSFM_DRIVE_D: /x\\x1B]0;owned\\x07\\xC3\\xA9: No such file or directory\n");
}

TEST_F(DriveStart, DirectoriesStartQuietly) {
    tree.Dir("d");
    setenv("DOSFM_DRIVE_D", tree.Path("d").c_str(), 1);
    auto [started, err] = Start();
    EXPECT_TRUE(started);
    EXPECT_EQ(err, "");
}

}  // namespace
