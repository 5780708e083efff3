// Changing the default directory, making and removing directories: what the
// platform is asked, the hint under the question, the reload after a success
// and the silence after a failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "command_fixture.h"
#include "commands/commands.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"

namespace {

std::string HostCwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::filesystem::canonical(buffer).string() : "";
}

struct Asking {
    std::string Row5, Row6;
    std::uint8_t Attrs[81];  // row 6, columns 1..80
    ConCursorState Cursor;
};

}  // namespace

class DirCommands : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        tree.File("d/other.txt", "x");
        tree.File("d/sub/a.txt", "abc");
        tree.Dir("d/sub/inner");
        tree.Dir("d/sub/empty");
        tree.File("d/sub/full/f.txt");
        tree.Dir("d/sub/cur");
        tree.File("d/sub/ro.txt", "", 0444);
        tree.Dir("e/data");
    }

    // Fresh drives (D: current at its root) and the listing of path.
    void Start(const std::string& path) {
        tree.Map({{'D', "d"}, {'E', "e"}}, "d");
        List(path);
    }

    std::string Host(const std::string& rel) const { return std::filesystem::canonical(tree.Path(rel)).string(); }

    // Types the answer at the question and notes the screen as it was asked.
    void AnswerNoting(const std::string& answer, Asking& asked) {
        keys.OnOutOfKeys = [this, answer, &asked] {
            asked.Row5 = RowText(5);
            asked.Row6 = RowText(6);
            for (int x = 1; x <= 80; ++x) asked.Attrs[x] = AttrAt(x, 6);
            asked.Cursor = ConCursor();
            keys.Type(answer + "\r");
            keys.OnOutOfKeys = [] { throw ScriptExhausted{}; };  // last: this lambda ends here
        };
    }

    // The question on the first text row of the prompt window, the hint in
    // the highlight on the row below from the text area's left edge.
    static void ExpectQuestionAndHint(const Asking& asked, const std::string& question, const std::string& hint) {
        EXPECT_EQ(asked.Row5, "+" + question + std::string(78 - question.size(), ' ') + "+");
        EXPECT_EQ(asked.Row6, "+" + hint + std::string(78 - hint.size(), ' ') + "+");
        for (int x = 1; x <= 80; ++x) {
            bool inHint = x >= 2 && x < 2 + static_cast<int>(hint.size());
            EXPECT_EQ(asked.Attrs[x], inHint ? HighlightAttr : NormalAttr) << "column " << x;
        }
        // The console did not see the hint: the cursor waits after the question.
        EXPECT_TRUE(asked.Cursor.Visible);
        EXPECT_EQ(asked.Cursor.X, 2 + static_cast<int>(question.size()));
        EXPECT_EQ(asked.Cursor.Y, 5);
    }
};

TEST_F(DirCommands, ChangeDirAsksWithTheHintAndMovesTheDefaultDirectoryOnly) {
    // 83 characters, resolved whole: cut to 79 they would name the root.
    std::string longSub;
    for (int i = 0; i < 5; ++i) longSub += "sub\\inner\\..\\..\\";
    longSub += "sub";
    struct Case {
        const char* typed;
        bool changes;         // the platform reports success: the listing is reloaded
        const char* current;  // SysGetDir(0) afterwards
        const char* host;     // the host working directory afterwards
    } cases[] = {
        {"", true, "D:\\", "d"},  // nothing to change, and that is a success
        {"sub", true, "D:\\SUB", "d/sub"},
        {"d:\\sub\\inner", true, "D:\\SUB\\INNER", "d/sub/inner"},
        {"e:\\data", true, "E:\\DATA", "e/data"},  // the other drive becomes current too
        {"e:", true, "E:\\", "e"},
        {"nope", false, "D:\\", "d"},
        {"other.txt", false, "D:\\", "d"},
        {"q:\\", false, "D:\\", "d"},
        {longSub.c_str(), true, "D:\\SUB", "d/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        Start("d:\\");
        SelectSecond();
        auto before = Screen();
        Asking asked;
        AnswerNoting(c.typed, asked);

        ChangeDirCommand();

        ExpectQuestionAndHint(asked, "Enter new default directory: ", "The directory MUST be entered exactly right");
        EXPECT_EQ(CsView(SysGetDir(0)), c.current);
        EXPECT_EQ(HostCwd(), Host(c.host));
        // The listing still shows the listed directory, from its first entry after a change.
        EXPECT_EQ(CsView(ListPath), "D:\\*.*");
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"OTHER.TXT", "SUB"}));
        EXPECT_EQ(SelIndex, c.changes ? 1 : 2);
        if (!c.changes) {
            EXPECT_EQ(Screen(), before);
        }
        ExpectBetweenKeys();
    }
}

TEST_F(DirCommands, MakeDirCreatesInTheListedDirectory) {
    // 84 characters, resolved whole: cut to 79 they would name INNER.
    std::string longNew;
    for (int i = 0; i < 9; ++i) longNew += "inner\\..\\";
    longNew += "new";
    struct Case {
        const char* typed;
        const char* made;  // host directory created, or nullptr when it fails
    } cases[] = {
        {"new", "d/sub/new"},
        {"inner\\new", "d/sub/inner/new"},  // a path, although the hint asks for a name
        {"", nullptr},                      // the listed directory itself
        {"nope\\new", nullptr},
        {"inner", nullptr},
        {"a.txt", nullptr},
        {"bad+name", nullptr},
        {"e:\\new", nullptr},  // another drive: the answer is taken in the listed directory
        // DOS device names, with or without an extension, in any case.
        {"con", nullptr},
        {"NUL.TXT", nullptr},
        {"Aux", nullptr},
        {"prn.dir", nullptr},
        {"com1", nullptr},
        {"LPT9", nullptr},
        {"clock$", nullptr},
        {"com0", "d/sub/com0"},  // never a device
        {longNew.c_str(), "d/sub/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        std::filesystem::remove_all(tree.Path("d/sub/new"));
        std::filesystem::remove_all(tree.Path("d/sub/inner/new"));
        std::filesystem::remove_all(tree.Path("e/new"));
        std::filesystem::remove_all(tree.Path("d/sub/com0"));
        Start("d:\\sub\\");
        SelectSecond();
        auto listed = ListedNames();
        auto before = Screen();
        Asking asked;
        AnswerNoting(c.typed, asked);

        MakeDirCommand();

        ExpectQuestionAndHint(asked, "Enter directory to create: ", "Enter JUST the name, NOT the path");
        EXPECT_EQ(CsView(ListPath), "D:\\SUB\\*.*");
        if (c.made != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(tree.Path(c.made)));
            EXPECT_EQ(SelIndex, 1);
        } else {
            EXPECT_EQ(tree.List("d/sub"), (std::vector<std::string>{"a.txt", "cur", "empty", "full", "inner",
                                                                    "ro.txt"}));
            EXPECT_EQ(ListedNames(), listed);
            EXPECT_EQ(SelIndex, 2);
            EXPECT_EQ(Screen(), before);
        }
        EXPECT_FALSE(std::filesystem::exists(tree.Path("e/new")));
        ExpectBetweenKeys();
    }
}

// In the deepest directory a DOS path reaches, the name typed is resolved
// before its length is judged: ..\\..\\NEWDIR is made two levels up, under
// the name typed. One still too long once resolved (a directory path holds
// 66 characters) is not made, and nothing is made in its place.
TEST_F(DirCommands, MakeDirResolvesTheNameBeforeItIsJudged) {
    const std::string e = "d/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee";
    const std::string listed = "d:\\aaaaaaaa\\bbbbbbbb\\cccccccc\\dddddddd\\eeeeeeee\\ffffffff\\ggggggg\\h\\";
    tree.Dir(e + "/ffffffff/ggggggg/h/sub");
    auto entries = [this] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path("d"))) {
            found.insert(entry.path().string().substr(tree.Path("").size()));
        }
        return found;
    };
    struct Case {
        const char* typed;
        const char* made;  // the host directory made, or nullptr
    } cases[] = {
        {"..\\..\\..\\NEWNAME.EXT", "/eeeeeeee/newname.ext"},  // cut to 79 it was NEW
        {"..\\..\\NEWDIR", "/ffffffff/newdir"},
        {"..\\X", "/ggggggg/x"},  // 66 characters
        {"..\\..\\NEWNAME.EXT", nullptr},  // 68; cut to 79 it was NEWNAM
        {"X", nullptr},                     // 68
        {"SUB\\NEW", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        Start(listed);
        ASSERT_GT(EntryCount, 0);
        std::set<std::string> expected = entries();
        auto before = Screen();
        keys.Type(std::string(c.typed) + "\r");
        MakeDirCommand();
        std::set<std::string> after = entries();
        if (c.made != nullptr) {
            std::string made;
            for (const std::string& path : after) {
                if (expected.count(path) == 0) made = path;
            }
            EXPECT_TRUE(made.size() >= std::strlen(c.made) && made.substr(made.size() - std::strlen(c.made)) == c.made)
                << made;
            EXPECT_EQ(after.size(), expected.size() + 1);
            std::filesystem::remove(tree.Path("") + made);
        } else {
            EXPECT_EQ(after, expected);
            EXPECT_EQ(Screen(), before);
        }
        ExpectBetweenKeys();
    }
}

TEST_F(DirCommands, MadeDirectoryIsListedAfterTheReload) {
    Start("d:\\sub\\");
    keys.Type("zeta\r");
    MakeDirCommand();
    EXPECT_EQ(ListedNames().back(), "ZETA");
    EXPECT_EQ(RowText(3, 53, 58), Dir("ZETA"));  // the ninth entry: third row, third column
}

TEST_F(DirCommands, RemoveDirRemovesOnlyAnEmptyDirectoryAndOpensNoWindow) {
    struct Case {
        const char* entry;
        bool removed;
    } cases[] = {
        {"EMPTY", true}, {"FULL", false}, {".", false}, {"..", false},
        {"CUR", false},    // the current directory
        {"RO.TXT", false}, // a read-only file, shown as a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        tree.Dir("d/sub/empty");
        Start("d:\\sub\\");
        SysChDir("D:\\SUB\\CUR");
        ASSERT_EQ(SysIOResult(), 0);
        std::int16_t index = IndexOf(c.entry);
        ASSERT_TRUE(IsDirectoryEntry(index));
        SelectSecond();
        auto before = Screen();
        auto hostBefore = tree.List("d/sub");
        keys.OnOutOfKeys = [] { throw ScriptExhausted{}; };  // no question may be asked

        RemoveDirCommand(index);

        if (c.removed) {
            EXPECT_FALSE(tree.Exists("d/sub/empty"));
            EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "A.TXT", "CUR", "FULL", "INNER", "RO.TXT"}));
            EXPECT_EQ(SelIndex, 1);
        } else {
            EXPECT_EQ(tree.List("d/sub"), hostBefore);
            EXPECT_EQ(SelIndex, 2);
            EXPECT_EQ(Screen(), before);
        }
        EXPECT_EQ(SysIOResult(), 0);  // the command read the outcome itself
        ExpectBetweenKeys();
    }
}
