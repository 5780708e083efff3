// Rename, copy, delete and type on the selected file: the questions, the
// answers taken relative to the right directory, the error line held on
// screen until a key, and the listing reloaded only after a success.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "listing/drive_fixture.h"
#include "platform/dos/dos.h"
#include "platform/memory/heap.h"
#include "windows/prompt.h"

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
        std::string Words;
    };
    const std::string renameExists = "The new name exists already; nothing was changed.";
    const std::string copyExists = "The new name exists already; nothing was copied.";
    const std::string drive = "The new name is taken in the listed directory: type it without a drive.";
    const std::string device = "That name is a DOS device (CON, PRN, AUX, NUL, COM1, LPT1 ...).";
    const std::string badName = "Not a DOS name: 8 letters, digits or !#$%&'()-@^_`{}~, a dot, 3 more.";
    const Case cases[] = {
        {"rename onto an existing file", RenameCommand, "B.TXT", "A.TXT\r", "Rename D:\\B.TXT to: A.TXT",
         "Error #2 in renaming", renameExists},
        {"rename to a full path", RenameCommand, "B.TXT", "D:\\X.TXT\r", "Rename D:\\B.TXT to: D:\\X.TXT",
         "Error #4 in renaming", drive},
        {"rename onto a directory", RenameCommand, "B.TXT", "SUB\r", "Rename D:\\B.TXT to: SUB",
         "Error #4 in renaming", "SUB is a directory: give the new name in it, such as SUB\\B.TXT"},
        {"rename with an empty answer", RenameCommand, "B.TXT", "\r", "Rename D:\\B.TXT to:", "Error #4 in renaming",
         "No new name was typed; nothing was changed."},
        {"rename to another drive", RenameCommand, "B.TXT", "E:\\B.TXT\r", "Rename D:\\B.TXT to: E:\\B.TXT",
         "Error #4 in renaming", drive},
        {"rename to a device", RenameCommand, "B.TXT", "con\r", "Rename D:\\B.TXT to: con", "Error #4 in renaming",
         device},
        {"rename to a device with an extension", RenameCommand, "B.TXT", "Nul.Txt\r", "Rename D:\\B.TXT to: Nul.Txt",
         "Error #4 in renaming", device},
        {"rename to a port", RenameCommand, "B.TXT", "LPT9\r", "Rename D:\\B.TXT to: LPT9", "Error #4 in renaming",
         device},
        {"rename to a name with a blank", RenameCommand, "B.TXT", "MY B.TXT\r", "Rename D:\\B.TXT to: MY B.TXT",
         "Error #4 in renaming", "A DOS name holds no blank; nothing was changed."},
        {"rename to a name with a character DOS forbids", RenameCommand, "B.TXT", "A+B.TXT\r",
         "Rename D:\\B.TXT to: A+B.TXT", "Error #4 in renaming", badName},
        {"copy onto its own path", CopyCommand, "B.TXT", "D:\\B.TXT\r", "Copy file D:\\B.TXT to: D:\\B.TXT",
         "Error #2 in copying", copyExists},
        {"copy onto a directory", CopyCommand, "B.TXT", "SUB\r", "Copy file D:\\B.TXT to: SUB",
         "Error #4 in copying", "SUB is a directory: give the new file's name in it, such as SUB\\B.TXT"},
        {"copy onto a directory given with its backslash", CopyCommand, "B.TXT", "d:\\sub\\\r",
         "Copy file D:\\B.TXT to: d:\\sub\\", "Error #4 in copying",
         "d:\\sub is a directory: give the new file's name in it, such as d:\\sub\\B.TXT"},
        // Too long to be cited twice in one row: the file's name alone is.
        {"copy onto a directory typed the long way", CopyCommand, "B.TXT", "SUB\\..\\SUB\\..\\SUB\\..\\SUB\r",
         "Copy file D:\\B.TXT to: SUB\\..\\SUB\\..\\SUB\\..\\SUB", "Error #4 in copying",
         "The new name is a directory: add the file's name to it, as in ...\\B.TXT"},
        {"copy onto a read-only file", CopyCommand, "B.TXT", "RO.TXT\r", "Copy file D:\\B.TXT to: RO.TXT",
         "Error #4 in copying", "A read-only or system entry has that name already; nothing was created."},
        {"copy into a missing directory", CopyCommand, "B.TXT", "NO\\B.TXT\r", "Copy file D:\\B.TXT to: NO\\B.TXT",
         "Error #4 in copying", "The new file's directory does not exist; nothing was created."},
        {"copy with an empty answer", CopyCommand, "B.TXT", "\r", "Copy file D:\\B.TXT to:", "Error #4 in copying",
         "No name was typed for the copy; nothing was created."},
        {"copy to a mask", CopyCommand, "B.TXT", "*.TXT\r", "Copy file D:\\B.TXT to: *.TXT", "Error #4 in copying",
         badName},
        {"copy to a device", CopyCommand, "B.TXT", "PRN\r", "Copy file D:\\B.TXT to: PRN", "Error #4 in copying",
         device},
        {"copy to a port with an extension", CopyCommand, "B.TXT", "com1.txt\r", "Copy file D:\\B.TXT to: com1.txt",
         "Error #4 in copying", device},
        {"copy to the clock", CopyCommand, "B.TXT", "CLOCK$\r", "Copy file D:\\B.TXT to: CLOCK$",
         "Error #4 in copying", device},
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
        EXPECT_EQ(PromptLine(1, 7), c.Words);
        EXPECT_EQ(PromptLine(1, 8), "");
        EXPECT_EQ(PromptLine(1, 9), "Press any key to continue...");
        EXPECT_FALSE(waits_[1].Cursor.Visible);
        EXPECT_FALSE(WindowExists(PromptWindow));
        EXPECT_EQ(Listed(), before);
        EXPECT_EQ(SelIndex, Selected);
        EXPECT_EQ(tree.Read("d/b.txt"), "beta");
        EXPECT_EQ(tree.Read("d/ro.txt"), "read only");
        EXPECT_FALSE(tree.Exists("d/x.txt"));
        EXPECT_EQ(tree.List("d"), (std::vector<std::string>{"a.txt", "b.txt", "ro.txt", "sub"}));
        EXPECT_FALSE(tree.Exists("e/b.txt"));
        EXPECT_EQ(HeapBytesInUse(), heap);
    }
}

// In the deepest directory a DOS path reaches, a typed name is resolved
// before it must fit a path: ..\NEWNAME.TXT moves the file up under the name
// typed. A name still too long once resolved is refused, never cut into
// another name, and the longer question wraps without the error lines
// running into it.
TEST_F(EntryCommand, DeepNamesAreResolvedBeforeTheyAreJudged) {
    const std::string up = "d/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg";
    const std::string deep = up + "/h";
    const std::string listed = "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG\\H\\";
    ASSERT_EQ(listed.size(), 67u);
    tree.File(deep + "/filename.txt", "deep");
    tree.File(deep + "/namename.ext", "other");
    tree.Dir(deep + "/subdir");

    ListAndSelect(listed + "*.*", "FILENAME.TXT");
    Steps({"..\\NEWNAME.TXT\r"});
    RenameCommand(Selected);
    EXPECT_EQ(tree.Read(up + "/newname.txt"), "deep");
    EXPECT_EQ(tree.List(up), (std::vector<std::string>{"h", "newname.txt"}));

    struct Case {
        const char* Label;
        void (*Command)(std::int16_t);
        std::string Answer;
        std::string Error;
        std::string Words;
    };
    const Case cases[] = {
        {"rename into a directory too deep", RenameCommand, "SUBDIR\\NEWNAME.TXT", "Error #4 in renaming",
         "The new name's full path is longer than the 79 characters DOS allows."},
        // Cut to 79 characters this would be NAMENAME.EXT, which exists.
        {"copy to a name in a file", CopyCommand, "NAMENAME.EXT\\X", "Error #4 in copying",
         "The new file's full path is longer than the 79 characters DOS allows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        tree.File(deep + "/filename.txt", "deep");
        SysChDir(listed);  // a copy's name is taken from here
        ASSERT_EQ(SysIOResult(), 0);
        ListAndSelect(listed + "*.*", "FILENAME.TXT");
        Steps({c.Answer + "\r", "k"});
        c.Command(Selected);
        ASSERT_EQ(waits_.size(), 2u);
        // The question and the answer take two rows.
        std::string asked = std::string(c.Command == RenameCommand ? "Rename " : "Copy file ") + listed +
                            "FILENAME.TXT to: " + c.Answer;
        EXPECT_EQ(PromptLine(1, 5) + PromptLine(1, 6), asked);
        EXPECT_EQ(PromptLine(1, 7), c.Error);
        EXPECT_EQ(PromptLine(1, 8), c.Words);
        EXPECT_EQ(PromptLine(1, 9), "");
        EXPECT_EQ(PromptLine(1, 10), "Press any key to continue...");
        EXPECT_EQ(tree.List(deep), (std::vector<std::string>{"filename.txt", "namename.ext", "subdir"}));
        EXPECT_EQ(tree.List(deep + "/subdir"), std::vector<std::string>{});
        EXPECT_EQ(tree.Read(deep + "/namename.ext"), "other");
    }
}

// Each code a command gives is said in words on the row below its number,
// with its cause. The codes of names refused are in ErrorLinesStayUntilAKey;
// these are a file gone since it was listed and memory too short.
TEST_F(EntryCommand, EveryCodeIsSaidInWords) {
    enum class Before { FileGone, ShortMemory };
    struct Case {
        const char* Label;
        void (*Command)(std::int16_t);
        Before Making;
        std::string Answer;  // empty for type, which asks nothing
        std::string Error;
        std::string Words;
    };
    const std::string gone = "The file is no longer there: another program moved or removed it.";
    const Case cases[] = {
        {"rename", RenameCommand, Before::FileGone, "NEW.TXT\r", "Error #1 in renaming", gone},
        {"copy", CopyCommand, Before::FileGone, "NEW.TXT\r", "Error #1 in copying", gone},
        {"copy", CopyCommand, Before::ShortMemory, "NEW.TXT\r", "Error #3 in copying",
         "Too little memory for a copy; nothing was copied."},
        {"delete", DeleteCommand, Before::FileGone, "y\r", "Error #1 in deleting", gone},
        {"type", TypeCommand, Before::FileGone, "", "Error #1 in typing", gone},
        {"type", TypeCommand, Before::ShortMemory, "", "Error #2 in typing", "Too little memory to show the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Label) + (c.Making == Before::FileGone ? ", file gone" : ", short memory"));
        tree.File("d/b.txt", "beta");
        ListAndSelect("D:\\*.*", "B.TXT");
        if (c.Making == Before::FileGone) std::remove(tree.Path("d/b.txt").c_str());
        std::vector<std::pair<void*, std::uint16_t>> taken;
        // Whole free blocks of the heap, until none is larger than 1024
        // bytes, with the prompt window open.
        auto takeMemory = [&taken] {
            while (SysMaxAvail() > 1024) {
                auto size = static_cast<std::uint16_t>(SysMaxAvail());
                taken.emplace_back(SysGetMem(size), size);
            }
        };
        // Type asks nothing: its window is opened here first, and opened
        // again by the command in the same place.
        if (c.Making == Before::ShortMemory && c.Answer.empty()) {
            OpenPromptWindow();
            takeMemory();
        }
        std::vector<std::string> rows;
        bool answered = c.Answer.empty();
        keys.OnOutOfKeys = [&] {
            if (!answered) {
                answered = true;
                if (c.Making == Before::ShortMemory) takeMemory();
                keys.Type(c.Answer);
                return;
            }
            if (!rows.empty()) throw ScriptExhausted{};
            for (int y = 5; y <= 9; ++y) rows.push_back(RowText(y).substr(1, 78));
            // Given back before the window closes, which takes memory too.
            for (auto& [block, size] : taken) SysFreeMem(block, size);
            keys.Type("k");
        };
        c.Command(Selected);
        ASSERT_EQ(rows.size(), 5u);
        for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
        // Type's error comes first in the window; the others' after the question.
        std::size_t at = c.Answer.empty() ? 0 : 1;
        EXPECT_EQ(rows[at], c.Error);
        EXPECT_EQ(rows[at + 1], c.Words);
        EXPECT_EQ(rows[at + 2], "");
        EXPECT_EQ(rows[at + 3], "Press any key to continue...");
        EXPECT_EQ(SelIndex, Selected);
    }
}

// An answer longer than a DOS path is resolved whole before it must fit: 84
// characters that come to NEW.TXT rename to NEW.TXT, where a cut to 79 would
// have made NE.
TEST_F(EntryCommand, LongAnswersAreResolvedWhole) {
    std::string detour;
    for (int i = 0; i < 11; ++i) detour += "SUB\\..\\";
    ListAndSelect("D:\\*.*", "B.TXT");
    Steps({detour + "NEW.TXT\r"});
    RenameCommand(Selected);
    EXPECT_EQ(tree.Read("d/new.txt"), "beta");
    ListAndSelect("D:\\*.*", "A.TXT");
    Steps({detour + "COPY.TXT\r"});
    CopyCommand(Selected);
    EXPECT_EQ(tree.Read("d/copy.txt"), "alpha");
    EXPECT_EQ(tree.List("d"), (std::vector<std::string>{"a.txt", "copy.txt", "new.txt", "ro.txt", "sub"}));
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
