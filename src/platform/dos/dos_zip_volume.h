#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a ZIP archive, as a DosVolume over the ZIP library's
// ZipArchive. Names: an entry whose name is not marked UTF-8 holds code page
// 437 bytes, as PKZIP under DOS wrote them, and one that is already a valid
// upper-case 8.3 name (high bytes allowed, as DOS allows them) is shown as
// stored; every other name (marked UTF-8, long, lower case) gets its DOS
// name by the rules of long host names, and a name handed out keeps naming
// its entry for the whole run, also when another program changes the
// archive. Attributes: the external attributes' DOS byte of an entry made
// on DOS or Windows, else a plain file (20h) or a directory (10h); dates
// are the entries' DOS dates; sizes the uncompressed ones.
//
// Every change is one commit of the library: a new file's bytes go to a
// file beside the archive that has no name, and only its close adds the
// entry, so an interruption at any moment leaves the archive as it was or
// with the whole file, never a name half there. A program served the drive
// (the export) writes as DOS lets it: a file it makes is committed empty at
// once, so it finds it by its name, and an existing file is copied into a
// scratch file that it reads and writes at any position and cuts or grows;
// each close commits the bytes written in one commit (none when nothing
// changed), so the program sees its own writes and the archive is whole
// at every moment. A read-only archive file,
// a directory that takes no new file, or a read-only mount make the drive
// refuse writes. No host program runs from it, and the emulator gets no
// mount of it of its own: the DOS view's export serves it.

#include <string>

#include "platform/dos/dos_volume.h"

// The volume of a regular file that is a ZIP archive, or why it is none that
// can be read.
DosMadeVolume DosMakeZipVolume(const std::string& archivePath);
