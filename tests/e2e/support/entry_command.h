#pragma once
// One file command on one listed entry, as the hostile end-to-end tests give
// it: the entry selected, the key pressed, the question answered, a held
// error line read and closed, dosfm ended with Esc; then the tree is the
// tree before with exactly the case's change.
//
//   TreeSnapshot before = SnapshotTree(drive.Path());
//   PtySession pty(drive.Options());
//   ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
//   EXPECT_EQ(RunEntryCommand(pty, c), "") << pty.Describe();
//   EXPECT_EQ(TreeDifference(ExpectedTree(before, SnapshotTree(drive.Path()), c), SnapshotTree(drive.Path())), "");

#include <ostream>
#include <string>

#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"

struct EntryCommandCase {
    std::string Name;
    std::string Entry;  // the DOS name of the entry the command is given
    std::string Key;
    std::string Question;
    std::string Answer;
    std::string Error = "";       // the held error line, or empty for a success
    std::string Removed = "";     // the host path (from the drive's root) gone afterwards
    std::string Added = "";       // the host path that appears ...
    std::string AddedFrom = "";   // ... holding what this one held
    std::string EnterFirst = "";  // a directory (its DOS name) entered before, or empty
};

inline void PrintTo(const EntryCommandCase& c, std::ostream* os) {
    *os << c.Name;
}

// Carries the command out from the listing and ends dosfm; "" when every
// step showed as the case says, else the step that did not.
std::string RunEntryCommand(PtySession& pty, const EntryCommandCase& c);

// The tree before with the case's change: the removed path gone, the added
// one holding what AddedFrom held (with the mode it was given, for a new
// file). after is the tree as the command left it.
TreeSnapshot ExpectedTree(const TreeSnapshot& before, const TreeSnapshot& after, const EntryCommandCase& c);
