// Running the selected program: the parameter line asked on the cleared whole
// screen, the program found in the listed directory and run in the current
// default directory, and the screen and listing put back after any outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/commands.h"
#include "platform/dos/dos.h"

class Run : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        tree.Dir("d/work");
        tree.File("d/bin/args.sh",
                  "#!/bin/sh\n"
                  "pwd > out.txt\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> out.txt; done\n"
                  "touch \"$(dirname \"$0\")/made.txt\"\n",
                  0755);
        tree.File("d/bin/plain.sh", "#!/bin/sh\ntouch out.txt\n", 0644);
        tree.File("d/bin/fails.sh", "#!/bin/sh\nkill -KILL $$\n", 0755);
        keys.OnHandToChild = [this] {
            handedOver.push_back(Screen());
            cursorAtHandOver = ConCursor();
        };
    }

    std::vector<std::vector<std::uint8_t>> handedOver;  // the screen each time a child was started
    ConCursorState cursorAtHandOver{};
};

TEST_F(Run, ParameterLineOnTheClearedScreenThenTheProgramInTheDefaultDirectory) {
    List("d:\\bin\\");
    SysChDir("D:\\WORK");
    ASSERT_EQ(SysIOResult(), 0);
    SelectSecond();
    keys.Type("one \"two words\" \"\" $HOME *\r");

    RunCommand(IndexOf("ARGS.SH"));

    ASSERT_EQ(handedOver.size(), 1u);
    // The child gets the whole screen blank but for the question and the line,
    // with the cursor visible at the start of the next row.
    std::vector<std::uint8_t> expected(ScreenBytes);
    for (int i = 0; i < ScreenBytes; i += 2) expected[i] = ' ', expected[i + 1] = NormalAttr;
    std::string first = "Enter command line: one \"two words\" \"\" $HOME *";
    for (std::size_t i = 0; i < first.size(); ++i) expected[i * 2] = static_cast<std::uint8_t>(first[i]);
    EXPECT_EQ(handedOver[0], expected);
    EXPECT_TRUE(cursorAtHandOver.Visible);
    EXPECT_EQ(cursorAtHandOver.X, 1);
    EXPECT_EQ(cursorAtHandOver.Y, 2);

    EXPECT_EQ(tree.Read("d/work/out.txt"),
              std::filesystem::canonical(tree.Path("d/work")).string() + "\n[one]\n[two words]\n[]\n[$HOME]\n[*]\n");
    // What the program changed in the listed directory is listed, from entry 1.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "ARGS.SH", "FAILS.SH", "MADE.TXT", "PLAIN.SH"}));
    EXPECT_EQ(SelIndex, 1);
    EXPECT_EQ(RowText(2, 28, 35), "MADE.TXT");
    EXPECT_EQ(AttrAt(1, 1), HighlightAttr);
    ExpectBetweenKeys();
}

TEST_F(Run, AnyOutcomePutsTheScreenBackAndReloads) {
    struct Case {
        const char* entry;
        bool started;
    } cases[] = {
        {"PLAIN.SH", false},  // not executable
        {"FAILS.SH", true},   // killed by a signal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        handedOver.clear();
        List("d:\\bin\\");
        auto before = Screen();
        keys.Type("\r");  // an empty parameter line

        RunCommand(IndexOf(c.entry));

        EXPECT_EQ(handedOver.size(), c.started ? 1u : 0u);
        EXPECT_FALSE(tree.Exists("d/out.txt"));
        EXPECT_EQ(Screen(), before);
        ExpectBetweenKeys();
    }
}

// The parameter line holds 79 characters: the editor takes no more, so what
// is echoed is what the program gets, and Backspace takes off the last of them.
TEST_F(Run, TheParameterLineStopsAt79Characters) {
    List("d:\\bin\\");
    SysChDir("D:\\WORK");
    ASSERT_EQ(SysIOResult(), 0);
    std::string typed;
    for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);
    keys.Type(typed + "\b\r");

    RunCommand(IndexOf("ARGS.SH"));

    ASSERT_EQ(handedOver.size(), 1u);
    std::string kept = typed.substr(0, 78);
    std::string shown = "Enter command line: " + kept;
    std::vector<std::uint8_t> expected(ScreenBytes);
    for (int i = 0; i < ScreenBytes; i += 2) expected[i] = ' ', expected[i + 1] = NormalAttr;
    for (std::size_t i = 0; i < shown.size(); ++i) expected[i * 2] = static_cast<std::uint8_t>(shown[i]);
    EXPECT_EQ(handedOver[0], expected);
    EXPECT_EQ(tree.Read("d/work/out.txt"),
              std::filesystem::canonical(tree.Path("d/work")).string() + "\n[" + kept + "]\n");
}
