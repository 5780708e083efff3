#pragma once
// The commands over a real directory tree, on the program's fixed screen (see
// ListingOnScreen): lists a path, then snapshots the whole screen so a test can
// tell a command that left it as it was.

#include <cstring>
#include <string>
#include <vector>

#include "listing/drive_fixture.h"
#include "platform/memory/video.h"

class CommandTest : public ListingOnScreen {
protected:
    // Lists the path as if typed at the question; later questions get no answer.
    void List(const std::string& path) {
        Answer({path});
        ReloadListing(true);
        Answer({});
    }

    static std::int16_t IndexOf(const std::string& name) {
        for (int k = 1; k <= EntryCount; ++k) {
            if (CsView(Entries[k].Name) == name) return static_cast<std::int16_t>(k);
        }
        ADD_FAILURE() << name << " is not listed";
        return 1;
    }

    // Moves the selection off entry 1, so a reload shows by putting it back.
    static void SelectSecond() {
        MoveRight();
        ASSERT_EQ(SelIndex, 2);
    }

    static std::vector<std::uint8_t> Screen() { return {VideoMemory, VideoMemory + ScreenBytes}; }

    // The program's state between two keys.
    static void ExpectBetweenKeys() {
        EXPECT_FALSE(WindowExists(PromptWindow));
        EXPECT_FALSE(WindowExists(RunWindow));
        EXPECT_EQ(RootWindow->Next->Id, ListWindow);
        EXPECT_FALSE(ConCursor().Visible);
        EXPECT_EQ(ConWindowOrigin().X, 0);
        EXPECT_EQ(ConWindowOrigin().Y, 0);
    }
};
