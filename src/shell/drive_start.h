#pragma once
// Only the shell's own files use this.
//
// The drive table set up at start, from the DOSFM_DRIVE_x variables.

#include <cstdio>

// Sets up the drives from the environment before the terminal is touched. A
// drive variable that names no directory or disk image is reported on err, as
// in "dosfm: DOSFM_DRIVE_C: /x: No such file or directory", and the answer is
// false: the program ends with 1 instead of starting with a drive that cannot
// be used.
bool StartDrives(std::FILE* err);
