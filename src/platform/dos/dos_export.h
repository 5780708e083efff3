#pragma once
// Only the DOS view's own files use this.
//
// The DOS view served to another program (the emulator of a run) as a host
// directory, through the FUSE library: its root holds one directory for
// each drive, under its letter ("C", "D", ...), and below that exactly the
// entries, 8.3 names, sizes and dates that dosfm's own listing has, hidden
// and system entries included. A name is found only as the DOS view names
// it (in any case); one it would have to cut to 8.3, or that holds a
// wildcard, names nothing. Every call goes through the same checks as
// dosfm's own commands (dos_rules.h) and then the drive's volume, so a
// write the DOS view refuses is refused to the program (nothing of it
// done), a file made on an image gets the archive bit and today's date, a
// file cut gives its clusters back, and a drive that takes no writes (a CD
// image) refuses them as write-protected (EROFS). An entry a program holds
// open cannot be erased or renamed meanwhile (EBUSY): on an image that
// would free clusters the open file still writes.
//
// While the view is served, only the serving thread calls the DOS view;
// the rest of dosfm waits for the run to end. Once DosExportStop has
// returned, everything the program changed is in the volumes.

#include <string>

// Whether the view can be served at all here, or why not: found out once,
// by serving it under base for a moment.
bool DosExportUsable(const std::string& base, std::string& why);

// Serves the view in a directory of its own under base (marked with this
// process, mode 0700); root is then the directory that holds the drives.
// False with why when it cannot be served (the run then goes without).
bool DosExportStart(const std::string& base, std::string& root, std::string& why);

// Ends the serving: the mount gone, every file the program left open
// closed through its volume, the directory removed.
void DosExportStop();

// What a dosfm that no longer runs left under base (one killed by SIGKILL
// during a run): its mount detached and its directory removed.
void DosExportRemoveLeftovers(const std::string& base);
