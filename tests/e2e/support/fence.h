#pragma once
// Proof that dosfm has handled a key: the key under test, then keys whose
// effect is known and visible, and a wait for that effect. Input is handled
// in order, so once the fence shows, whatever the key under test did is on
// the screen and on disk; a test that something did not happen checks then,
// rather than after a pause that a slow machine outlasts.
//
//   ScreenCells before = TakeScreen(pty);
//   Fence fence = ListingFence(pty);
//   ASSERT_TRUE(SendFenced(pty, "9", fence)) << pty.Describe();
//   EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "");

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/pty_session.h"

// Keys sent, then the state that shows they were handled.
struct FenceStep {
    std::string Keys;
    std::function<bool(PtySession&)> Shown;
};
// Each step waits for the one before; the last leaves the screen as the
// fence found it.
using Fence = std::vector<FenceStep>;

// At the listing: the selection moved onto a neighbouring entry and back,
// on the side with two entries where there is one (with fewer, a key that
// itself moves the selection one step could pass for the fence's first).
// Empty when the listing has no entry beside the selected one.
Fence ListingFence(PtySession& pty);

// At a question, the cursor after it: a character typed, then rubbed out.
Fence QuestionFence(PtySession& pty);

// Sends the key, then the fence, and waits until dosfm waits for a key again;
// false when a step of the fence did not show.
bool SendFenced(PtySession& pty, std::string_view key, const Fence& fence);

// The bytes dosfm sent for the key and the fence together, less those the
// fence alone sends (measured just before, after a first run of the fence
// puts the terminal writer where the fence leaves it): 0 when the key sent
// nothing; -1 when the fence did not show.
long long BytesBeyondFence(PtySession& pty, std::string_view key, const Fence& fence);
