#pragma once
// The commands over a real directory tree, on the program's fixed screen (see
// ListingOnScreen, which lists a path): a snapshot of the whole screen, so a
// test can tell a command that left it as it was, and the state between keys.

#include <vector>

#include "listing/drive_fixture.h"
#include "platform/memory/video.h"

class CommandTest : public ListingOnScreen {
protected:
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
