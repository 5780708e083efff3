#pragma once
// Only the DOS view's own files use this.
//
// The rules that every kind of drive shares, checked once by the switch
// (the Sys* services) before a volume is handed the work, so that no kind
// can forget one:
// - the drive exists (15, its cause noted);
// - a path reaches no deeper than a DOS path can name: the directory an
//   entry lies in, and a directory itself, at most 66 characters (3);
// - the entry is found as the operation needs it: missing (2), a
//   directory on the way missing (3), a root (5), attributes that keep it
//   (5: a file DOS does not open, or does not erase);
// - "." and ".." are never the name of an entry made or removed (5);
// - the current directory and every directory above it stay (16);
// - a rename stays on its drive (17);
// - a new name is a valid 8.3 name that is no device (3, its cause noted),
//   and nothing of that name is there (5);
// - a drive that takes no writes now refuses them (5, its cause noted).

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"

// What an operation needs of the path it is given.
enum class DosNeed {
    Directory,     // an existing directory, the root included (a search's, ChDir's)
    Opens,         // a file that DOS opens for reading and writing
    Existing,      // an entry that is no root (what a rename moves)
    Erasable,      // a file that may be erased
    New,           // a name for a new file, or the new name of a rename
    NewDirectory,  // a name for a new directory, itself within reach
    Removable,     // a directory that may be removed
};

// 0 when the path meets the need, else the DOS error with its cause noted.
// typed is the text the path was expanded from, whose last component is
// checked against "." and "..".
std::uint16_t DosCheck(const DosPath& path, DosNeed need, std::string_view typed = {});

// The last component as typed, separators at the end left out.
std::string_view DosLastTyped(std::string_view text);
