#pragma once
// The file that SysCreate made and that is not closed yet. It is written as
// an unnamed file of the target directory (O_TMPFILE) and linked under its
// name when closed, so nobody sees it half written and nothing of it is left
// when the program ends before, however it ends, SIGKILL included. Where the
// file system has no unnamed files (or there is no /proc to link one through)
// it is written under a hidden name of its own in that directory
// (host_leftovers.h) and renamed at the close (host_rename.h); that name is
// kept in a fixed buffer, so a signal handler, which may make
// async-signal-safe calls only, can remove it, and what SIGKILL leaves of it
// a later listing removes. Neither the link nor the rename ever replaces an
// entry. One file is remembered at a time; only a copy creates files, one at
// a time.

#include <cstdint>
#include <string>

// Makes the new file for hostPath in hostDir, its directory, and remembers
// it; a host entry of that name already there refuses it (EEXIST). A signal
// cannot come between the creation and the remembering. Returns the
// descriptor, or -1 with errno set.
int HostCreateRemembered(const std::string& hostDir, const std::string& hostPath);

// The descriptor is being closed: a file created here gets its name. 0 when
// it has it (or the descriptor is no created file), else the host's errno
// (EEXIST: the name was taken meanwhile), nothing kept.
int HostNameCreated(int fd);

// Removes the remembered file if it is still the one under its hidden name,
// and forgets it; the descriptor stays open. Async-signal-safe.
void HostRemoveCreated();

// Removes the remembered file when fd is its descriptor, and forgets it: the
// work it was made for was given up.
void HostRemoveCreatedOf(int fd);

// Tests: whether unnamed files are tried (true) or every new file is written
// under a hidden name, as on a file system that has no unnamed files.
void HostTryUnnamedFiles(bool tried);
