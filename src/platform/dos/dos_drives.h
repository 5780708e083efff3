#pragma once
// Only the DOS view's own files use this.
//
// The drive table: the volume of each drive letter, which it owns, and the
// current drive, which the host process's working directory follows. The
// volumes keep everything else of a drive (what it was made from, its
// current directory); the table holds nothing but them.

#include <string>

#include "platform/dos/dos_volume.h"

constexpr int DosDriveCount = 26;

extern int DosCurrentDrive;  // 0 = A:

// The drive of a number as the services take it: 0 the current drive, 1 = A:.
// -1 when the number names no letter.
int DosDriveOfNumber(int number);

bool DosDriveValid(int drive);

// Makes the drive from its root (an absolute host path), or says why it
// cannot be one and leaves it no drive. A drive made from the same root
// already keeps its volume as it is: an image's lock is held once.
bool DosMakeDrive(int drive, const std::string& root, std::string& why);
// The drive is no drive any more; its volume is let go.
void DosDropDrive(int drive);

// Around a run of a program that works on the drives themselves (a PC
// emulator): every drive's volume hands itself over, and takes itself back.
void DosHandOverDrives();
void DosTakeBackDrives();
// Around the serving of the DOS view: every drive's volume hears when it
// starts and when it has stopped.
void DosServeDrives(bool serving);

// The host directory that is the drive's root, when the drive is one.
bool DosHostRoot(int drive, std::string& root);

// Makes the host working directory the current directory of the current
// drive, when that drive has one on the host (a disk image has none: the
// working directory stays where it was); false when the host refuses it.
bool DosFollowHostCwd();
