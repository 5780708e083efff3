// Rename, copy, delete and type on the selected file: the questions, the
// answers taken relative to the right directory, the error line held on
// screen until a key, and the listing reloaded only after a success.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "listing/drive_fixture.h"
#include "platform/memory/heap.h"

namespace {

constexpr std::uint8_t Up = 0x48;

}  // namespace

class EntryCommand : public ListingOnScreen {
protected:
    void SetUp() override {
        ListingOnScreen::SetUp();
        tree.File("d/a.txt", "alpha");
        tree.File("d/b.txt", "beta");
        tree.File("d/ro.txt", "read only", 0444);
        tree.File("d/sub/c.txt", "gamma");
    }

    // Lists the path and selects the named entry.
    void ListAndSelect(const std::string& path, const std::string& name) {
        CsAssign(ListPath, path);
        ReloadListing(false);
        for (std::int16_t k = 1; k <= EntryCount; ++k) {
            if (CsEquals(Entries[k].Name, name)) Selected = k;
        }
        ASSERT_NE(Selected, 0) << name;
        SelIndex = Selected;
    }

    // At each wait for a key the screen is noted and the next step typed as it
    // is (no Enter added); a wait beyond the steps ends the command's call.
    void Steps(std::vector<std::string> steps) {
        steps_ = std::move(steps);
        waits_.clear();
        keys.OnOutOfKeys = [this] {
            if (waits_.size() == steps_.size()) throw ScriptExhausted{};
            Wait w;
            for (int y = 1; y <= 25; ++y) w.Rows.push_back(RowText(y));
            w.Cursor = ConCursor();
            waits_.push_back(w);
            const std::string& step = steps_[waits_.size() - 1];
            if (step == "Up") {
                keys.Extended(Up);
            } else {
                keys.Type(step);
            }
        };
    }

    struct Wait {
        std::vector<std::string> Rows;  // rows 1..25 at index 0..24
        ConCursorState Cursor;
    };

    // Row y of the prompt window's text area at a wait, trailing blanks cut.
    std::string PromptLine(std::size_t wait, int y) const {
        std::string row = waits_.at(wait).Rows.at(static_cast<std::size_t>(y - 1)).substr(1, 78);
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    std::vector<std::string> Listed() const { return ListedNames(); }

    std::int16_t Selected = 0;
    std::vector<std::string> steps_;
    std::vector<Wait> waits_;
};

TEST_F(EntryCommand, RenameAsksAndReloads) {
    ListAndSelect("D:\\*.*", "B.TXT");
    Steps({"NEW.TXT\r"});
    RenameCommand(Selected);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(PromptLine(0, 5), "Rename D:\\B.TXT to:");
    EXPECT_TRUE(waits_[0].Cursor.Visible);
    EXPECT_EQ(waits_[0].Cursor.X, 2 + 20);  // after "Rename D:\\B.TXT to: "
    EXPECT_EQ(tree.Read("d/new.txt"), "beta");
    EXPECT_FALSE(tree.Exists("d/b.txt"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.TXT", "NEW.TXT", "RO.TXT", "SUB"}));
    EXPECT_EQ(SelIndex, 1);
    EXPECT_FALSE(WindowExists(PromptWindow));
    EXPECT_FALSE(ConCursor().Visible);
}

TEST_F(EntryCommand, RenameIsRelativeToTheListedDirectory) {
    ListAndSelect("D:\\SUB\\*.*", "C.TXT");
    Steps({"..\\UP.TXT\r"});
    RenameCommand(Selected);
    EXPECT_EQ(tree.Read("d/up.txt"), "gamma");
    EXPECT_EQ(Listed(), (std::vector<std::string>{".", ".."}));
}

// A refused name gives the error line, held until a key; the listing comes
// back as it was, with the same selection, and nothing changed.
TEST_F(EntryCommand, ErrorLinesStayUntilAKey) {
    struct Case {
        const char* Label;
        void (*Command)(std::int16_t);
        std::string Select;
        std::string Answer;
        std::string Question;
        std::string Error;
    };
    const Case cases[] = {
        {"rename onto an existing file", RenameCommand, "B.TXT", "A.TXT\r", "Rename D:\\B.TXT to: A.TXT",
         "Error #2 in renaming"},
        {"rename to a full path", RenameCommand, "B.TXT", "D:\\X.TXT\r", "Rename D:\\B.TXT to: D:\\X.TXT",
         "Error #4 in renaming"},
        {"rename onto a directory", RenameCommand, "B.TXT", "SUB\r", "Rename D:\\B.TXT to: SUB",
         "Error #4 in renaming"},
        {"rename with an empty answer", RenameCommand, "B.TXT", "\r", "Rename D:\\B.TXT to:", "Error #4 in renaming"},
        {"rename to another drive", RenameCommand, "B.TXT", "E:\\B.TXT\r", "Rename D:\\B.TXT to: E:\\B.TXT",
         "Error #4 in renaming"},
        {"copy onto its own path", CopyCommand, "B.TXT", "D:\\B.TXT\r", "Copy file D:\\B.TXT to: D:\\B.TXT",
         "Error #2 in copying"},
        {"copy onto a read-only file", CopyCommand, "B.TXT", "RO.TXT\r", "Copy file D:\\B.TXT to: RO.TXT",
         "Error #4 in copying"},
        {"copy into a missing directory", CopyCommand, "B.TXT", "NO\\B.TXT\r", "Copy file D:\\B.TXT to: NO\\B.TXT",
         "Error #4 in copying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ListAndSelect("D:\\*.*", c.Select);
        std::vector<std::string> before = Listed();
        std::uint32_t heap = HeapBytesInUse();
        Steps({c.Answer, "Up"});
        c.Command(Selected);
        ASSERT_EQ(waits_.size(), 2u);
        EXPECT_TRUE(keys.ScriptDone());  // the extended key was read whole
        EXPECT_EQ(PromptLine(1, 5), c.Question);
        EXPECT_EQ(PromptLine(1, 6), c.Error);
        EXPECT_EQ(PromptLine(1, 7), "");
        EXPECT_EQ(PromptLine(1, 8), "");
        EXPECT_EQ(PromptLine(1, 9), "Press any key to continue...");
        EXPECT_FALSE(waits_[1].Cursor.Visible);
        EXPECT_FALSE(WindowExists(PromptWindow));
        EXPECT_EQ(Listed(), before);
        EXPECT_EQ(SelIndex, Selected);
        EXPECT_EQ(tree.Read("d/b.txt"), "beta");
        EXPECT_EQ(tree.Read("d/ro.txt"), "read only");
        EXPECT_FALSE(tree.Exists("d/x.txt"));
        EXPECT_FALSE(tree.Exists("e/b.txt"));
        EXPECT_EQ(HeapBytesInUse(), heap);
    }
}

TEST_F(EntryCommand, PressAnyKeyIsHighlighted) {
    ListAndSelect("D:\\*.*", "B.TXT");
    std::uint8_t textAttr = 0;
    std::uint8_t currentAttr = 0;
    keys.Type("A.TXT\r");
    keys.OnOutOfKeys = [&] {
        if (textAttr != 0) throw ScriptExhausted{};
        textAttr = AttrAt(2, 9);
        currentAttr = ConTextAttr;
        keys.Type("k");
    };
    RenameCommand(Selected);
    EXPECT_EQ(textAttr, HighlightAttr);
    EXPECT_EQ(currentAttr, NormalAttr);  // set back before the wait
}

// A copy's name is relative to the platform's current directory: listed in
// D:\SUB\, the copy lands in D:\, out of the reloaded listing.
TEST_F(EntryCommand, CopyIsRelativeToTheCurrentDirectory) {
    ListAndSelect("D:\\SUB\\*.*", "C.TXT");
    Steps({"COPY.TXT\r"});
    CopyCommand(Selected);
    EXPECT_EQ(PromptLine(0, 5), "Copy file D:\\SUB\\C.TXT to:");
    EXPECT_EQ(tree.Read("d/copy.txt"), "gamma");
    EXPECT_EQ(tree.Read("d/sub/c.txt"), "gamma");
    EXPECT_EQ(Listed(), (std::vector<std::string>{".", "..", "C.TXT"}));
    EXPECT_EQ(SelIndex, 1);
}

// Keys typed behind the answer come while the copy runs: they are dropped,
// so none of them acts afterwards, and an Esc among them gives the copy up,
// its target removed and the listing left as it was (no reload, no wait).
TEST_F(EntryCommand, KeysTypedDuringACopyAreDroppedAndEscGivesItUp) {
    struct Case {
        const char* name;
        const char* typed;
        bool copied;
    } cases[] = {
        {"keys typed on", "COPY.TXT\r7x\r", true},
        {"Esc among them", "COPY.TXT\ra\x1b" "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListAndSelect("D:\\*.*", "B.TXT");
        Steps({c.typed});
        CopyCommand(Selected);
        EXPECT_TRUE(keys.ScriptDone());
        EXPECT_EQ(waits_.size(), 1u);  // only the answer was waited for
        EXPECT_EQ(tree.Exists("d/copy.txt"), c.copied);
        EXPECT_EQ(SelIndex, c.copied ? 1 : Selected);
        EXPECT_FALSE(WindowExists(PromptWindow));
        std::remove(tree.Path("d/copy.txt").c_str());
    }
}

TEST_F(EntryCommand, DeleteOnlyOnAFirstLetterY) {
    struct Case {
        std::string Answer;
        bool Deletes;
    };
    const Case cases[] = {
        {"y", true}, {"Y", true}, {"yes", true}, {"Yellow", true}, {"n", false}, {"", false}, {" y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.Answer + "\"");
        tree.File("d/b.txt", "beta");
        ListAndSelect("D:\\*.*", "B.TXT");
        SelIndex = Selected;
        Steps({c.Answer + "\r"});
        DeleteCommand(Selected);
        ASSERT_EQ(waits_.size(), 1u);
        EXPECT_EQ(PromptLine(0, 5), "Are you sure you want to delete D:\\B.TXT? (Y/N)");
        EXPECT_TRUE(waits_[0].Cursor.Visible);
        EXPECT_EQ(tree.Exists("d/b.txt"), !c.Deletes);
        EXPECT_FALSE(WindowExists(PromptWindow));
        EXPECT_FALSE(ConCursor().Visible);
        // A delete reloads from the first entry; a cancel keeps the selection.
        EXPECT_EQ(SelIndex, c.Deletes ? 1 : Selected);
    }
}

TEST_F(EntryCommand, DeleteOfAFileGoneMeanwhileHoldsItsError) {
    ListAndSelect("D:\\*.*", "B.TXT");
    std::remove(tree.Path("d/b.txt").c_str());
    Steps({"y\r", "k"});
    DeleteCommand(Selected);
    ASSERT_EQ(waits_.size(), 2u);
    EXPECT_EQ(PromptLine(1, 6), "Error #1 in deleting");
    EXPECT_EQ(PromptLine(1, 9), "Press any key to continue...");
    EXPECT_EQ(SelIndex, Selected);
}

TEST_F(EntryCommand, TypeShowsTheFileAndWaits) {
    tree.File("d/b.txt", "line one\r\nline two");
    ListAndSelect("D:\\*.*", "B.TXT");
    std::uint32_t heap = HeapBytesInUse();
    Steps({"Up"});
    TypeCommand(Selected);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_TRUE(keys.ScriptDone());
    EXPECT_EQ(PromptLine(0, 5), "line one");
    EXPECT_EQ(PromptLine(0, 6), "line two");
    EXPECT_EQ(PromptLine(0, 7), "");
    EXPECT_EQ(PromptLine(0, 8), "Press any key to continue...");
    EXPECT_FALSE(waits_[0].Cursor.Visible);
    EXPECT_FALSE(WindowExists(PromptWindow));
    EXPECT_EQ(SelIndex, Selected);
    EXPECT_EQ(HeapBytesInUse(), heap);
}

TEST_F(EntryCommand, TypeStoppedWithEscStillWaits) {
    tree.File("d/b.txt", "abcdef");
    ListAndSelect("D:\\*.*", "B.TXT");
    keys.Key(27);
    Steps({"k"});
    TypeCommand(Selected);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(PromptLine(0, 5), "a");
    EXPECT_EQ(PromptLine(0, 7), "Press any key to continue...");
}

TEST_F(EntryCommand, TypeOfAFileGoneMeanwhileShowsItsError) {
    ListAndSelect("D:\\*.*", "B.TXT");
    std::remove(tree.Path("d/b.txt").c_str());
    Steps({"k"});
    TypeCommand(Selected);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(PromptLine(0, 5), "Error #1 in typing");
    EXPECT_EQ(PromptLine(0, 8), "Press any key to continue...");
}
