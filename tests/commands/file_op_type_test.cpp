// Typing a file to the console: every byte with the console's meaning, the
// pause and stop keys looked at after each character, Ctrl-C ending it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/file_ops_fixture.h"
#include "platform/console/console.h"
#include "platform/memory/heap.h"

namespace {

constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t Up = 0x48;

}  // namespace

class TypeFile : public FileOpsOnDrive {
protected:
    void SetUp() override {
        FileOpsOnDrive::SetUp();
        ConSetWindow(2, 5, 79, 20);  // the prompt window's text area
    }

    // The text on the window's first row, up to its last non-blank.
    static std::string FirstRow() {
        std::string row = RowText(5, 2, 79);
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    // At each wait for a key, notes the window's first row in paused_ and
    // whether all written so far was shown before the wait, and types the
    // next of the keys.
    void ResumeWith(std::vector<std::string> resumeKeys) {
        resume_ = std::move(resumeKeys);
        paused_.clear();
        shownAtPause_.clear();
        keys.OnOutOfKeys = [this] {
            if (paused_.size() == resume_.size()) throw ScriptExhausted{};
            paused_.push_back(FirstRow());
            shownAtPause_.push_back(keys.ShowsAllWritten());
            keys.Type(resume_[paused_.size() - 1]);
        };
    }

    std::vector<std::string> resume_;
    std::vector<std::string> paused_;
    std::vector<bool> shownAtPause_;
};

TEST_F(TypeFile, ShowsTheWholeFileWithoutKeys) {
    tree.File("d/a.txt", "first\r\nsecond");
    EXPECT_EQ(FileOpType(Name("A.TXT")), 0);
    EXPECT_EQ(FirstRow(), "first");
    EXPECT_EQ(RowText(6, 2, 7), "second");
    EXPECT_EQ(ConWhereX(), 7);
    EXPECT_EQ(HeapBytesInUse(), 0u);
}

TEST_F(TypeFile, EmptyFileShowsNothing) {
    tree.File("d/empty.txt");
    EXPECT_EQ(FileOpType(Name("EMPTY.TXT")), 0);
    EXPECT_EQ(FirstRow(), "");
    EXPECT_EQ(ConWhereX(), 1);
}

// Keys waiting before typing starts act after the first character.
TEST_F(TypeFile, KeysTypedAheadActAfterTheFirstCharacter) {
    struct Case {
        const char* Label;
        std::vector<std::uint8_t> Keys;  // 0 stands for the Up key, read as 0 and its scan code
        std::string Shown;
        bool ScriptUsed;
    };
    const Case cases[] = {
        {"Esc stops", {Esc}, "a", true},
        {"a key pauses, the next goes on", {'x', 'y'}, "abcdef", true},
        {"a key pauses, Esc then stops", {'x', Esc}, "a", true},
        {"an extended key pauses and goes on at once", {0}, "abcdef", true},
        {"an extended key, then Esc", {0, Esc}, "ab", true},
    };
    tree.File("d/a.txt", "abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ConClear();
        for (std::uint8_t k : c.Keys) {
            if (k == 0) {
                keys.Extended(Up);
            } else {
                keys.Key(k);
            }
        }
        EXPECT_EQ(FileOpType(Name("A.TXT")), 0);
        EXPECT_EQ(FirstRow(), c.Shown);
        EXPECT_EQ(keys.ScriptDone(), c.ScriptUsed);
        EXPECT_EQ(HeapBytesInUse(), 0u);
    }
}

// A key typed while the file is shown pauses right after the character shown
// last; the screen, that character and the cursor after it included, is shown
// before the pause waits.
TEST_F(TypeFile, PauseWaitsAfterTheCharacterShownLast) {
    tree.File("d/a.txt", "abcdef");
    keys.Key('p');
    ResumeWith({"r"});
    EXPECT_EQ(FileOpType(Name("A.TXT")), 0);
    EXPECT_EQ(paused_, std::vector<std::string>{"a"});
    EXPECT_EQ(shownAtPause_, std::vector<bool>{true});
    EXPECT_EQ(FirstRow(), "abcdef");

    ConClear();
    keys.Key('p');
    ResumeWith({"\x1b"});
    EXPECT_EQ(FileOpType(Name("A.TXT")), 0);
    EXPECT_EQ(paused_, std::vector<std::string>{"a"});
    EXPECT_EQ(FirstRow(), "a");
}

// Every byte lands in a cell as its glyph, except the console's own control
// bytes: an escape sequence is shown, never sent on.
TEST_F(TypeFile, ControlBytesHaveOnlyTheConsolesMeaning) {
    using namespace std::string_literals;
    std::string shown = "\x1b[2J\x1b]0;t\x9b" "1m\0\x7f\xff|"s;
    std::string bytes = "\x1b[2J\x1b]0;t\x07\x9b" "1m\0\x7f\xff|"s;  // the bell rings and takes no cell
    tree.File("d/esc.txt", "ab\bc\rZ\r\n" + bytes);
    EXPECT_EQ(FileOpType(Name("ESC.TXT")), 0);
    EXPECT_EQ(RowText(5, 2, 4), "Zc ");  // backspace over b, carriage return to the start
    EXPECT_EQ(RowText(6, 2, 1 + static_cast<int>(shown.size())), shown);
    EXPECT_EQ(keys.Bells(), 1);
}

TEST_F(TypeFile, CtrlCWhileTypingEndsWith255) {
    tree.File("d/a.txt", std::string(5000, 'a'));
    keys.Break();
    try {
        FileOpType(Name("A.TXT"));
        FAIL() << "typing went on after Ctrl-C";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Code, 255);
    }
    EXPECT_EQ(RowText(5, 2, 4), "a^C");
}
