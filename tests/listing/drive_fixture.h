#pragma once
// Listing tests over a real directory tree: D: is the tree's "d", the current
// drive at its root; E: is "e", an empty drive.

#include <string>
#include <vector>

#include "common/types.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "shell/shell.h"
#include "windows/prompt.h"
#include "support/dos_tree.h"
#include "support/headless_fixture.h"
#include "windows/windows.h"

class ListingOnDrive : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        tree.Map({{'D', "d"}, {'E', "e"}}, "d");
    }

    // Name and display text of every entry, in table order.
    static std::vector<std::string> ListedNames() {
        std::vector<std::string> names;
        for (int k = 1; k <= EntryCount; ++k) names.emplace_back(CsView(Entries[k].Name));
        return names;
    }

    static std::string Display(int index) { return std::string(CsView(Entries[index].Display)); }

    static std::string Dir(const std::string& name) {
        return std::string(1, static_cast<char>(DirOpenMark)) + name + static_cast<char>(DirCloseMark);
    }

    DosTree tree;
};

// The fixed screen of the program, as the shell lays it out: the listing
// window above the command window and its help lines (covered by every
// prompt window, put back after it), the listing window current, the cursor
// hidden.
class ListingOnScreen : public ListingOnDrive {
protected:
    void SetUp() override {
        ListingOnDrive::SetUp();
        InitWindows();
        LayOutFixedScreen();
    }

    // Answers each question for the path with the next text (Enter added),
    // noting the screen as it stood when the question was asked. A question
    // beyond the answers ends the test's call with ScriptExhausted.
    void Answer(std::vector<std::string> answers) {
        answers_ = std::move(answers);
        asked_.clear();
        keys.OnOutOfKeys = [this] {
            if (asked_.size() == answers_.size()) throw ScriptExhausted{};
            Question q;
            for (int y = 1; y <= 25; ++y) q.Rows.push_back(RowText(y));
            q.Cursor = ConCursor();
            asked_.push_back(q);
            keys.Type(answers_[asked_.size() - 1] + "\r");
        };
    }

    // Lists the path as if typed at the question; later questions get no answer.
    void List(const std::string& path) {
        Answer({path});
        ReloadListing(true);
        Answer({});
    }

    // The index of the listed entry of that name (1 with a failure when none).
    static std::int16_t IndexOf(const std::string& name) {
        for (int k = 1; k <= EntryCount; ++k) {
            if (CsView(Entries[k].Name) == name) return static_cast<std::int16_t>(k);
        }
        ADD_FAILURE() << name << " is not listed";
        return 1;
    }

    struct Question {
        std::vector<std::string> Rows;  // rows 1..25 at index 0..24
        ConCursorState Cursor;
    };
    const std::vector<Question>& Asked() const { return asked_; }

private:
    std::vector<std::string> answers_;
    std::vector<Question> asked_;
};
