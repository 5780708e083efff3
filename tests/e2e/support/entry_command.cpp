/*
 * Plays one command against a live session and works out the tree it should leave. RunEntryCommand
 * returns at the first step that does not show, so a later key is not sent to a screen in an
 * unexpected state. ExpectedTree touches neither disk nor session: it edits a copy of the earlier
 * snapshot.
 */
#include "e2e/support/entry_command.h"

#include "e2e/support/user_steps.h"

std::string RunEntryCommand(PtySession& pty, const EntryCommandCase& c) {
    if (!c.EnterFirst.empty()) {
        if (!SelectEntry(pty, c.EnterFirst)) return "no directory " + c.EnterFirst + " to enter";
        pty.Send(PtyKeys::Enter);
        if (!WaitForListing(pty, ".")) return "the directory " + c.EnterFirst + " was not listed";
    }
    if (!SelectEntry(pty, c.Entry)) return "the entry " + c.Entry + " could not be selected";
    pty.Send(c.Key);
    if (!WaitForQuestion(pty, c.Question)) return "the question \"" + c.Question + "\" was not asked";
    pty.Send(c.Answer);
    pty.Send(PtyKeys::Enter);
    if (!c.Error.empty()) {
        if (!WaitForHeldMessage(pty)) return "no held error line";
        std::string line = PromptRow(pty, 6);
        if (line != c.Error) return "the error line read \"" + line + "\", not \"" + c.Error + "\"";
        pty.Send("k");
    }
    if (!WaitForCommandLoop(pty)) return "the listing did not come back";
    if (!EndWithEsc(pty)) return "Esc did not end dosfm with 0";
    return "";
}

TreeSnapshot ExpectedTree(const TreeSnapshot& before, const TreeSnapshot& after, const EntryCommandCase& c) {
    TreeSnapshot expected = before;
    if (!c.Removed.empty()) expected.erase(c.Removed);
    if (!c.Added.empty()) {
        TreeEntry added = before.at(c.AddedFrom);
        // With Removed equal to AddedFrom the entry has moved and keeps its old mode. Otherwise it
        // is a copy, whose mode is taken from the result.
        if (c.Removed != c.AddedFrom && after.count(c.Added) != 0) added.Mode = after.at(c.Added).Mode;  // a new file
        expected[c.Added] = added;
    }
    return expected;
}
