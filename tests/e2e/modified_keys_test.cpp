// Keys typed with Ctrl or Alt in a real terminal: they are other PC keys, so
// none of them moves the selection, acts on an entry or ends the program.

#include <gtest/gtest.h>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

TEST(ModifiedKeysE2E, CtrlAndAltKeysLeaveTheListingAsItIs) {
    DriveDir drive("keys");
    ASSERT_TRUE(drive.Made());
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}) drive.File(name, "x");
    PtySession pty(drive.Options());
    ASSERT_TRUE(pty.WaitForText("Please enter directory or path:")) << pty.Describe();
    pty.Send("D:\\\r");
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(1, 1)) && s.Contains("G.TXT"); }))
        << pty.Describe();

    const char* modified[] = {
        "\x1b\x1b[D", "\x1b\x1b[C", "\x1b\x1b[B", "\x1b\x1b[6~", "\x1b\x1b[3~",  // Alt as an ESC before the key
        "\x1b[1;5C",  "\x1b[1;5B",  "\x1b[6;5~",  "\x1b[3;5~",                   // xterm Ctrl
        "\x1b[1;3C",  "\x1b[6;3~",  "\x1b[3;3~",                                 // xterm Alt
        "\x1bOc",     "\x1b[6^",    "\x1b[3^",                                   // rxvt Ctrl
    };
    for (const char* keys : modified) pty.Send(keys);
    pty.Send(PtyKeys::Right);  // the one plain key: one step from the first entry
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(28, 1)); }) && WaitForIdle(pty))
        << pty.Describe();
    EXPECT_TRUE(pty.Running());
    EXPECT_FALSE(Highlighted(pty.Cell(1, 1)));
    EXPECT_FALSE(Highlighted(pty.Cell(53, 1)));
    EXPECT_FALSE(Highlighted(pty.Cell(1, 2)));
    EXPECT_FALSE(pty.Contains("Delete")) << pty.Describe();

    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0);
}

}  // namespace
