#pragma once
// What a user does and sees in dosfm, step by step, for end-to-end tests:
// answer the first question, wait for the listing, select an entry by its
// DOS name, read the prompt window, wait for a question or a held message.
//
//   ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
//   ASSERT_TRUE(SelectEntry(pty, "LONGFI~1.TXT")) << pty.Describe();
//   pty.Send("2");
//   ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\LONGFI~1.TXT to: "));

#include <cstddef>
#include <string>

#include "e2e/support/pty_session.h"

inline constexpr const char* PathQuestion = "Please enter directory or path:";
inline constexpr const char* PressAnyKey = "Press any key to continue...";
// The command window's four lines of keys, and the last key they name.
inline constexpr const char* HelpLines[] = {
    "1 : new directory      2 : rename        3 : copy",
    "DEL : delete           ENTER : type      4 : run",
    "5 : directory info     6 : change dir    7 : make dir",
    "8 : remove dir         ESC : exit",
};
inline constexpr const char* HelpText = "ESC : exit";
inline const std::string DirOpen = "\xC2\xAB";   // « as a UTF-8 terminal shows it
inline const std::string DirClose = "\xC2\xBB";  // »
// The listing's grid: the columns its entries start at, and its rows.
inline constexpr int EntryColumns[] = {1, 28, 53};
inline constexpr int ListRows = 19;

// A file's text in the listing: the name padded to 15, then the size.
std::string ListedFile(const std::string& name, std::size_t size);

// Cells in the highlight attribute, 70h (black on light grey, or reverse).
bool Highlighted(const PtyCell& cell);

// The text of row y between the prompt window's frame, trailing blanks cut.
std::string PromptRow(PtySession& pty, int y);

// Until dosfm waits for a key with nothing left to do: asleep in a wait for
// input without a time limit, every byte sent to it read, every byte it wrote
// on the screen. pid is dosfm's (by default the session's program, or the
// dosfm its shell started). Input that a loaded machine keeps on its way
// through the pty for long is not seen, so wait first for the visible effect
// of the last key sent, or fence it (e2e/support/fence.h).
bool WaitForIdle(PtySession& pty, pid_t pid = -1);

// Until the listing shows the entry first, highlighted, with no prompt
// window open, the cursor hidden and dosfm waiting for a key.
bool WaitForListing(PtySession& pty, const std::string& first);

// Until the listing is back after a command, whatever it shows: an entry
// highlighted, no prompt window, the cursor hidden, dosfm waiting for a key.
bool WaitForCommandLoop(PtySession& pty);

// Answers the first question with the path and waits for the listing.
bool ListPath(PtySession& pty, const std::string& path, const std::string& first);

// Until the prompt window's first row reads the question with the cursor
// right after it (for a run: the cleared screen's first row).
bool WaitForQuestion(PtySession& pty, const std::string& question);

// Until "Press any key to continue..." is shown, the cursor hidden.
bool WaitForHeldMessage(PtySession& pty);

// Moves the selection onto the entry shown with this DOS name (a file's name
// or a directory's, without its marks) on the first screenful; false when it
// is not shown or the highlight did not get there.
bool SelectEntry(PtySession& pty, const std::string& name);

// Esc from the command loop: true when dosfm ended with 0.
bool EndWithEsc(PtySession& pty);

// What dosfm did in one second of waiting for a key: the CPU time it used
// (-1 when it cannot be read) and the bytes it sent.
struct IdleSecond {
    long long CpuNs;
    std::size_t BytesSent;
};
IdleSecond WatchOneSecond(PtySession& pty);
