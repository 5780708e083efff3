#pragma once
// Only the DOS view's own files use this.
//
// The run's files: its temporary directory, the files written into it, the
// output caught there, and its removal. A run whose files are not all there
// whole is never started, so each failure keeps its errno for the one line
// that says why.

#include <string>

// Where a run's directories go: TMPDIR, unless it holds a byte the
// emulator's configuration could not take in a quoted path; then /tmp.
std::string EmulatorFilesBase();

// A new directory under TMPDIR (or /tmp), marked with this process
// (dosfm-run-<pid>-<start>-XXXXXX), or "" with why it cannot be made.
std::string EmulatorFilesMakeDirectory(std::string& why);

// The run directories of dosfm processes that are gone (killed together
// with their keepers), removed, never following a link out of them.
void EmulatorFilesRemoveLeftovers();

// Why the run's files could not be made, from the errno of the call that
// failed: "Not run: the run's files cannot be written in TMPDIR: No space
// left on device".
std::string EmulatorFilesWhy(int error);

// The text as the file's whole content, every write and the close checked;
// false, with errno set, when any of them fails.
bool EmulatorFilesWrite(const std::string& path, const std::string& text);

// The caught output: its end, should a program write more than the run
// screen keeps.
std::string EmulatorFilesCaught(const std::string& path);

// The directory and all it holds; links are removed, never followed. Only
// async-signal-safe calls on the path given, so that a child forked from
// dosfm may remove it too.
void EmulatorFilesRemove(const char* dir);

// Calls each with every name of the open directory but "." and "..", read
// with getdents64 from where the directory's offset is: async-signal-safe,
// for the removal above and for the run's keeper. Returns how many it saw.
using EmulatorFilesVisit = void (*)(int dirFd, const char* name, void* context);
int EmulatorFilesEachName(int dirFd, EmulatorFilesVisit each, void* context);
