#pragma once
// Only the ZIP library's own files use this.
//
// The temporary file that a new archive is written into, beside the archive:
// ".<name>.dosfm-XXXXXX" in its directory (the name cut so that the whole
// fits NAME_MAX), hidden from a listing of the directory. Its writer holds a
// flock on it from the moment it is made until it is renamed over the
// archive or removed, so a file of that name that can be locked belongs to a
// writer that no longer runs: the kernel drops a lock with its last holder,
// also after SIGKILL.
//
// The race between a writer that has just made its file and a sweep that
// finds it before the lock: the sweep removes only what it holds locked, and
// a writer that then cannot lock its file, or finds it unlinked once locked,
// makes another.

#include <string>

struct ZipTemp {
    int Fd = -1;
    std::string Path;
};

// The prefix of every temporary name beside the archive, its directory included.
std::string ZipTempPrefix(const std::string& archivePath);

// Makes and locks a new temporary file (mode 0600); false with errno set.
bool ZipTempCreate(const std::string& archivePath, ZipTemp& temp);
// Removes the temporary file and closes it.
void ZipTempDiscard(ZipTemp& temp);

// Removes every temporary file beside the archive whose writer no longer
// runs; only files of this user (of anyone for root). How many it removed.
int ZipTempSweep(const std::string& archivePath);
