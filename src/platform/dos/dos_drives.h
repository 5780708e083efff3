#pragma once
// Only the DOS view's own files use this.
//
// The drive table: which host directory is the root of each drive letter, the
// current directory of every drive (kept as host names below its root, so it
// stays the same directory whatever aliases its neighbours get) and the
// current drive, which the host process's working directory follows.

#include <string>
#include <vector>

constexpr int DosDriveCount = 26;

struct DosDrive {
    bool Valid = false;
    std::string Root;              // host directory; "/" for the host root
    std::vector<std::string> Cwd;  // host names from the root down to the current directory
};

extern DosDrive DosDrives[DosDriveCount];
extern int DosCurrentDrive;  // 0 = A:

// The drive of a number as the services take it: 0 the current drive, 1 = A:.
// -1 when the number names no letter.
int DosDriveOfNumber(int number);

bool DosDriveValid(int drive);

// The host path of a directory given by host names below a drive's root.
std::string DosHostPath(int drive, const std::vector<std::string>& hostNames);

// Makes the host working directory the current directory of the current
// drive; false when the host refuses it.
bool DosFollowHostCwd();
