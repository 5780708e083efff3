// The information screen: its lines in the prompt window, the figures of the
// listed drive (a rejected drive, a file system of size 0), the key wait, and
// the listing left as it was.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>

#include "command_fixture.h"
#include "commands/commands.h"
#include "commands/disk_percent.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t Down = 0x50;

}  // namespace

class Info : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        tree.File("d/one.txt");
        tree.File("d/two.txt");
        tree.Dir("d/sub");
    }

    // Row y of the prompt window's text area, trailing blanks taken off.
    static std::string TextRow(int y) {
        std::string row = RowText(y, 2, 79);
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    struct Shown {
        std::string Lines[5];
        ConCursorState Cursor;
    };

    // Runs the command, noting the prompt window when it waits for its key,
    // then presses that key (an extended one: both halves are taken).
    Shown RunInfo() {
        Shown shown;
        keys.OnOutOfKeys = [this, &shown] {
            for (int i = 0; i < 5; ++i) shown.Lines[i] = TextRow(5 + i);
            shown.Cursor = ConCursor();
            keys.Extended(Down);
            keys.OnOutOfKeys = [] { throw ScriptExhausted{}; };  // last: this lambda ends here
        };
        InfoCommand();
        return shown;
    }
};

TEST_F(Info, FourLinesAboutTheListingAndItsDriveThenAnyKey) {
    List("d:\\");
    SysChDir("D:\\SUB");
    SelectSecond();
    auto before = Screen();

    Shown shown = RunInfo();

    EXPECT_EQ(shown.Lines[0], "Current default directory: D:\\SUB");
    EXPECT_EQ(shown.Lines[1], "Number of files: 3");
    struct statvfs st;
    ASSERT_EQ(statvfs(tree.Path("d").c_str(), &st), 0);
    long long size = static_cast<long long>(st.f_blocks) * static_cast<long long>(st.f_frsize);
    long long free = -1;
    char tail[32] = "";
    ASSERT_EQ(std::sscanf(shown.Lines[2].c_str(), "%lld of %lld%31[^\n]", &free, &size, tail), 3)
        << shown.Lines[2];
    EXPECT_STREQ(tail, " bytes free.");
    // The whole size in 64 bits, as the file system has it.
    EXPECT_EQ(size, static_cast<long long>(st.f_blocks) * static_cast<long long>(st.f_frsize));
    EXPECT_GE(free, 0);
    EXPECT_LE(free, size);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.2f", DiskPercentFull(free, size));
    EXPECT_EQ(shown.Lines[3], "Disk " + std::string(percent) + "% full.");
    EXPECT_EQ(shown.Lines[4], "Press any key to continue...");
    EXPECT_FALSE(shown.Cursor.Visible);
    EXPECT_EQ(shown.Cursor.X, 2 + 28);
    EXPECT_EQ(shown.Cursor.Y, 9);

    // The key is taken whole; the listing comes back as it was, not reloaded.
    EXPECT_TRUE(keys.ScriptDone());
    EXPECT_FALSE(ConKeyPressed());
    EXPECT_EQ(SelIndex, 2);
    EXPECT_EQ(Screen(), before);
    ExpectBetweenKeys();
}

TEST_F(Info, DrivesWithoutFigures) {
    struct Case {
        char letter;
        const char* root;  // host directory of the drive, nullptr for none
        const char* space;
    } cases[] = {
        {'Q', nullptr, "-1 of -1 bytes free."},  // the platform rejects the drive
        {'P', "/proc", "0 of 0 bytes free."},    // a file system of size 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        std::vector<DosDriveMapping> drives = {{'D', tree.Path("d")}};
        if (c.root != nullptr) drives.push_back({c.letter, c.root});
        DosInitFrom(drives, tree.Path("d"));
        List("d:\\");
        ListPath.Ch[0] = static_cast<std::uint8_t>(c.letter);  // as if that drive were listed

        Shown shown = RunInfo();

        EXPECT_EQ(shown.Lines[0], "Current default directory: D:\\");
        EXPECT_EQ(shown.Lines[2], c.space);
        EXPECT_EQ(shown.Lines[3], "Disk  0.00% full.");
    }
}

TEST_F(Info, ADirectoryThatCannotBeReadShowsTheRootAlone) {
    List("d:\\");
    SysChDir("D:\\SUB");
    std::filesystem::remove(tree.Path("d/sub"));  // gone under the program's feet
    Shown shown = RunInfo();
    EXPECT_EQ(shown.Lines[0], "Current default directory: D:\\");
}
