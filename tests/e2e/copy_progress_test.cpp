// A long copy as a user meets it in a real terminal: the answer stays on the
// screen while the copy works, the progress shows below it after half a
// second and moves on, Esc gives the copy up (nothing of its target left, the
// listing back as it was, dosfm going on), and keys typed meanwhile act on
// nothing. The source is a copy that goes through the buffer, which is slow
// enough to watch; the kernel's copy takes the same steps with the watch.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/host_file.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

constexpr long long LargeSize = 8LL << 30;  // sparse, and never copied to its end here
constexpr int QuestionRow = 5;
constexpr int ProgressRow = 6;
constexpr int LargeColumn = 53;  // LARGE.BIN, the listing's third entry

// The bytes copied, as the progress row shows them; -1 while it shows none.
long long CopiedShown(PtySession& pty) {
    std::string row = PromptRow(pty, ProgressRow);
    long long copied = -1;
    long long total = -1;
    int percent = -1;
    int end = 0;
    if (std::sscanf(row.c_str(), "%lld of %lld bytes copied (%d%%)%n", &copied, &total, &percent, &end) != 3 ||
        end != static_cast<int>(row.size()) || row[0] < '0' || row[0] > '9') {
        return -1;
    }
    if (total != LargeSize || percent != copied * 100 / LargeSize) return -1;
    return copied;
}

class CopyProgressE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
        if (!large.Why().empty()) GTEST_SKIP() << "no source a copy takes long over: " << large.Why();
    }

    // Starts the copy of LARGE.BIN and waits for its progress to show; gives
    // the bytes it shows copied.
    long long StartCopy(PtySession& pty) {
        if (!ListPath(pty, "D:\\", "A.TXT") || !SelectEntry(pty, "LARGE.BIN")) return -1;
        pty.Send("3");
        if (!WaitForQuestion(pty, "Copy file D:\\LARGE.BIN to: ")) return -1;
        pty.Send("copy.bin\r");
        long long copied = -1;
        bool shown = pty.WaitFor([&](PtySession& s) { return (copied = CopiedShown(s)) >= 0; });
        return shown ? copied : -1;
    }

    // Until the progress shows more than before; gives what it shows.
    static long long MovesOn(PtySession& pty, long long before) {
        long long copied = -1;
        bool moved = pty.WaitFor([&](PtySession& s) { return (copied = CopiedShown(s)) > before; });
        return moved ? copied : -1;
    }

    // After Esc: the window closed on the listing as it was, the selection
    // still on LARGE.BIN, no error, the target gone.
    void ExpectGivenUp(PtySession& pty) {
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_TRUE(Highlighted(pty.Cell(LargeColumn, 1))) << pty.Describe();
        EXPECT_FALSE(pty.Contains("Error #")) << pty.Describe();
        EXPECT_FALSE(drive.Exists("copy.bin"));
    }

    DriveDir drive{"progress"};
    FarSparseFile large{drive.Path() + "/large.bin", LargeSize, "head", "tail"};
};

TEST_F(CopyProgressE2E, TheAnswerStaysTheProgressMovesOnAndEscGivesTheCopyUp) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "LARGE.BIN")) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\LARGE.BIN to: ")) << pty.Describe();
    pty.Send("copy.bin\r");
    // The answer and its line end show while the copy works, before any progress.
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) {
        return PromptRow(s, QuestionRow) == "Copy file D:\\LARGE.BIN to: copy.bin" && !s.Cursor().Visible &&
               s.Cursor().Y == ProgressRow;
    })) << pty.Describe();
    // Whole or not at all: the target has no name while the copy works.
    EXPECT_FALSE(drive.Exists("copy.bin"));

    long long first = -1;
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return (first = CopiedShown(s)) >= 0; })) << pty.Describe();
    ASSERT_GT(MovesOn(pty, first), first) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, QuestionRow), "Copy file D:\\LARGE.BIN to: copy.bin");

    pty.Send(PtyKeys::Esc);
    ExpectGivenUp(pty);
    // The Esc gave up the copy only: dosfm goes on, and the next Esc ends it.
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

// Keys typed while the copy runs are dropped, so none of them acts once it is
// over: after the copy, information (5) is the next thing dosfm does, and the
// selection has not moved.
TEST_F(CopyProgressE2E, KeysTypedDuringACopyActOnNothingAfterwards) {
    PtySession pty(drive.Options());
    long long copied = StartCopy(pty);
    ASSERT_GE(copied, 0) << pty.Describe();
    pty.Send("7");
    pty.Send(PtyKeys::Left);
    pty.Send("2");
    // A redraw later, so the keys come in a look of their own before the Esc.
    ASSERT_GT(MovesOn(pty, copied), copied) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    ExpectGivenUp(pty);

    pty.Send("5");  // the fence: a key with an effect of its own
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains(" bytes free.")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(Highlighted(pty.Cell(LargeColumn, 1))) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

}  // namespace
