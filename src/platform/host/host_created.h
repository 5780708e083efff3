#pragma once
// The file that SysCreate made and that is not closed yet: its host path is
// kept in a fixed buffer, so that it can be removed when the work it was made
// for is given up, and also when the program is ended meanwhile, by a signal
// whose handler may make async-signal-safe calls only. It was created
// exclusively, so it is nobody else's file. One file is remembered at a time;
// only a copy creates files, one at a time.

#include <string>

// Creates the host file exclusively (never replacing an entry) and remembers
// it; a signal cannot come between the creation and the remembering. Returns
// the descriptor, or -1 with errno set.
int DosCreateRemembered(const std::string& hostPath);

// The descriptor is being closed: its file is kept from now on.
void DosForgetCreated(int fd);

// Removes the remembered file if it is still the one under its path, and
// forgets it; the descriptor stays open. Async-signal-safe.
void DosRemoveCreated();

// Removes the remembered file when fd is its descriptor, and forgets it: the
// work it was made for was given up.
void DosRemoveCreatedOf(int fd);
