// The command keys by what they do in the command loop, on a directory entry
// and on a file: each listed key reaches its command (its question, its
// listing, its move, its change on disk), and every other character and
// extended key does nothing at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/types.h"
#include "listing/listing.h"
#include "platform/console/console_backend.h"
#include "platform/memory/video.h"
#include "shell/shell.h"
#include "support/dos_tree.h"
#include "support/headless_fixture.h"

namespace {

// The listing of D:\, three entries a row:
//   A.TXT  B.TXT  C.TXT
//   D.TXT  E.TXT  EMPTY
//   F.TXT  G.TXT  H.TXT
//   I.TXT
constexpr std::int16_t OnFile = 5;       // E.TXT, with a neighbour on every side
constexpr std::int16_t OnDirectory = 6;  // EMPTY, an empty directory
constexpr std::int16_t LastEntry = 10;

enum class Effect {
    Nothing,
    Asks,     // the text is shown when the command waits for the user
    Lists,    // the listing shows the path
    Selects,  // the selection is on the entry
    Removes,  // the directory EMPTY is gone
    Quits,    // the command loop ends
};

struct KeyCase {
    const char* Name;
    bool Extended;  // Code is a scan code rather than a character
    std::uint8_t Code;
    bool OnDirectory;
    Effect Does;
    const char* Text = "";
    std::int16_t Index = 0;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.Name;
}

constexpr std::uint8_t Up = PcScanUp, Down = PcScanDown, Left = PcScanLeft, Right = PcScanRight, PgUp = PcScanPgUp,
                       PgDn = PcScanPgDn, Del = PcScanDel;

const KeyCase Cases[] = {
    {"OneOnADirectoryEntersIt", false, '1', true, Effect::Lists, "D:\\EMPTY\\*.*"},
    {"OneOnAFileAsksForAPath", false, '1', false, Effect::Asks, "Please enter directory or path:"},
    {"TwoOnADirectoryDoesNothing", false, '2', true, Effect::Nothing},
    {"TwoOnAFileRenames", false, '2', false, Effect::Asks, "Rename D:\\E.TXT to: "},
    {"ThreeOnADirectoryDoesNothing", false, '3', true, Effect::Nothing},
    {"ThreeOnAFileCopies", false, '3', false, Effect::Asks, "Copy file D:\\E.TXT to: "},
    {"FourOnADirectoryDoesNothing", false, '4', true, Effect::Nothing},
    {"FourOnAFileRuns", false, '4', false, Effect::Asks, "Enter command line: "},
    {"FiveOnADirectoryShowsInfo", false, '5', true, Effect::Asks, "Current default directory: D:\\"},
    {"FiveOnAFileShowsInfo", false, '5', false, Effect::Asks, "Current default directory: D:\\"},
    {"SixOnADirectoryChangesDirectory", false, '6', true, Effect::Asks, "Enter new default directory: "},
    {"SixOnAFileChangesDirectory", false, '6', false, Effect::Asks, "Enter new default directory: "},
    {"SevenOnADirectoryMakesADirectory", false, '7', true, Effect::Asks, "Enter directory to create: "},
    {"SevenOnAFileMakesADirectory", false, '7', false, Effect::Asks, "Enter directory to create: "},
    {"EightOnADirectoryRemovesIt", false, '8', true, Effect::Removes},
    {"EightOnAFileDoesNothing", false, '8', false, Effect::Nothing},
    {"EnterOnADirectoryEntersIt", false, 0x0D, true, Effect::Lists, "D:\\EMPTY\\*.*"},
    {"EnterOnAFileTypesIt", false, 0x0D, false, Effect::Asks, "the text of E"},
    {"EscOnADirectoryQuits", false, 0x1B, true, Effect::Quits},
    {"EscOnAFileQuits", false, 0x1B, false, Effect::Quits},
    {"DelOnADirectoryRemovesIt", true, Del, true, Effect::Removes},
    {"DelOnAFileDeletes", true, Del, false, Effect::Asks, "Are you sure you want to delete D:\\E.TXT? (Y/N)"},
    {"UpOnADirectory", true, Up, true, Effect::Selects, "", 3},
    {"UpOnAFile", true, Up, false, Effect::Selects, "", 2},
    {"DownOnADirectory", true, Down, true, Effect::Selects, "", 9},
    {"DownOnAFile", true, Down, false, Effect::Selects, "", 8},
    {"LeftOnADirectory", true, Left, true, Effect::Selects, "", 5},
    {"LeftOnAFile", true, Left, false, Effect::Selects, "", 4},
    {"RightOnADirectory", true, Right, true, Effect::Selects, "", 7},
    {"RightOnAFile", true, Right, false, Effect::Selects, "", 6},
    {"PgUpOnADirectory", true, PgUp, true, Effect::Selects, "", 1},
    {"PgUpOnAFile", true, PgUp, false, Effect::Selects, "", 1},
    {"PgDnOnADirectory", true, PgDn, true, Effect::Selects, "", LastEntry},
    {"PgDnOnAFile", true, PgDn, false, Effect::Selects, "", LastEntry},
};

class KeyEffects : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        for (const char* name : {"a", "b", "c", "d", "f", "g", "h", "i"}) tree.File(std::string("d/") + name + ".txt");
        tree.File("d/e.txt", "the text of E");
        tree.Dir("d/empty");
        tree.Map({{'D', "d"}}, "d");
        keys.Type("d:\\\r");
        StartUp();
        ASSERT_EQ(EntryCount, LastEntry);
    }

    // Moves the selection onto the entry (from the first) and lets it settle.
    void Select(std::int16_t index) {
        for (int k = 1; k < index; ++k) keys.Extended(Right);
        Press();
        ASSERT_EQ(SelIndex, index);
    }

    // Runs the command loop over the keys scripted so far, until it ends or
    // waits for a key the script does not hold (for a command's question or
    // key wait, or for the next command): true when it ended.
    bool Press() {
        QuitRequested = false;
        try {
            CommandLoop();
        } catch (const ScriptExhausted&) {
            return false;
        }
        return true;
    }

    static std::string Listed() { return std::string(CsView(ListPath)); }

    static std::string Screen() {
        std::string text;
        for (int y = 1; y <= 25; ++y) text += RowText(y) + "\n";
        return text;
    }

    static std::vector<std::uint8_t> Cells() { return {VideoMemory, VideoMemory + ScreenBytes}; }

    // A character comes with a scan code too, which means nothing for it.
    void Script(bool extended, std::uint8_t code, std::uint8_t scan = 0) {
        if (extended) {
            keys.Extended(code);
        } else {
            keys.Key(code, scan);
        }
    }

    DosTree tree;
};

class KeyEffect : public KeyEffects, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEffect, ReachesItsCommand) {
    const KeyCase& c = GetParam();
    Select(c.OnDirectory ? OnDirectory : OnFile);
    std::vector<std::uint8_t> before = Cells();
    Script(c.Extended, c.Code);
    bool ended = Press();
    EXPECT_EQ(ended, c.Does == Effect::Quits);
    EXPECT_EQ(tree.Exists("d/empty"), c.Does != Effect::Removes);
    switch (c.Does) {
    case Effect::Nothing:
        EXPECT_TRUE(Cells() == before) << Screen();
        break;
    case Effect::Asks:
        EXPECT_NE(Screen().find(c.Text), std::string::npos) << Screen();
        break;
    case Effect::Lists:
        EXPECT_EQ(Listed(), c.Text);
        break;
    case Effect::Selects:
        EXPECT_EQ(SelIndex, c.Index);
        break;
    case Effect::Removes:
    case Effect::Quits:
        break;
    }
    if (c.Does != Effect::Lists) {
        EXPECT_EQ(Listed(), "D:\\*.*");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEffect, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.Name; });

// Every character and extended key that no case above names, on a directory
// entry and on a file: the screen, the selection, the listing and the disk
// stay as they were. Character 3 is Ctrl-Break, which the console acts on
// before any key reaches the loop; 0 only introduces an extended key.
TEST_F(KeyEffects, EveryOtherKeyDoesNothing) {
    for (bool onDirectory : {true, false}) {
        Select(onDirectory ? OnDirectory : OnFile);
        std::set<std::pair<bool, int>> named;
        for (const KeyCase& c : Cases) {
            if (c.OnDirectory == onDirectory) named.insert({c.Extended, c.Code});
        }
        std::vector<std::uint8_t> before = Cells();
        for (bool extended : {false, true}) {
            for (int code = extended ? 0 : 1; code <= 255; ++code) {
                if (named.count({extended, code}) != 0 || (!extended && code == 3)) continue;
                SCOPED_TRACE((extended ? "extended key " : "character ") + std::to_string(code) +
                             (onDirectory ? " on a directory" : " on a file"));
                for (std::uint8_t scan : {std::uint8_t{0}, PcScanUp, PcScanDel}) {
                    if (extended && scan != 0) break;
                    Script(extended, static_cast<std::uint8_t>(code), scan);
                    ASSERT_FALSE(Press()) << "the loop ended (scan " << int{scan} << ")";
                    ASSERT_EQ(SelIndex, onDirectory ? OnDirectory : OnFile) << "scan " << int{scan};
                    ASSERT_EQ(Listed(), "D:\\*.*") << "scan " << int{scan};
                    ASSERT_TRUE(tree.Exists("d/empty")) << "scan " << int{scan};
                    ASSERT_TRUE(Cells() == before) << "scan " << int{scan} << "\n" << Screen();
                }
            }
        }
        keys.Extended(PgUp);  // back to the first entry, where Select starts
        Press();
    }
}

}  // namespace
