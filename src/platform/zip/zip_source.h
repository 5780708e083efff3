#pragma once
// Only the ZIP library's own files use this.
//
// The sources that libzip reads and writes through, our own rather than
// libzip's file source: it names its temporary file as it likes (libzip's
// own, "<archive>.XXXXXX", could not be told from a user's file after a
// SIGKILL), stats the file once rather than at every entry, never syncs,
// and never checks before its rename that the archive is still the one it
// read.
//
// - A host file read through pread of its own descriptor (a dup), up to the
//   size it had when the source was made, through a 64 KiB read-ahead
//   buffer, so libzip's many small reads of the central directory cost few
//   calls. It leaves the position of the caller's descriptor alone.
// - The same over the archive, able to write a new archive: into a locked
//   temporary file (zip_temp.h), which the commit syncs, gives the old
//   archive's mode and owner, and renames over it once the archive's lock
//   is had and its stamp still holds; then the directory is synced. Where
//   libzip would remove an archive that lost its last entry, the commit
//   writes the archive of no entries instead (its end record alone).
// - A caller's stream, pulled once in order.

#include <zip.h>

#include <string>

#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_stamp.h"

// The commit of one change: what it must find, and what it leaves.
struct ZipCommitPlan {
    std::string Path;         // the archive, links resolved
    int ArchiveFd = -1;       // the archive as read; its flock is taken for the rename
    ZipStamp Expected;        // what the archive at Path must still be just before the rename
    bool Held = false;        // the lock stays on the new archive from its rename on (Hold)
    // Set by the source: the cause it met (Ok when the failure was
    // libzip's), and once renamed into place, the new archive's descriptor
    // (the caller's to close).
    ZipStatus Status = ZipStatus::Ok;
    int NewFd = -1;
};

// Null with error set when it cannot be made.
zip_source_t* ZipFileSource(int fd, zip_error_t* error);
zip_source_t* ZipArchiveSource(int fd, ZipCommitPlan& plan, zip_error_t* error);
zip_source_t* ZipStreamSource(ZipInput& input, zip_error_t* error);
