#pragma once
// Only the FUSE library's own files use this.
//
// Mounting and unmounting a served tree. Root mounts with mount(2) itself;
// any other user through fusermount3, the set-user-ID helper of the fuse3
// package, which ends once it has mounted. Neither uses allow_other: only
// the mounting user reaches the tree. What libfuse and fusermount3 would say on
// standard error is caught and becomes the reason of a refused mount, so
// nothing of theirs reaches the screen.
//
// Every mount is noted in a fixed table from before it is made until it is
// gone, and a signal-safe exit hook unmounts whatever the table holds, so an
// end by a signal (or by any exit) leaves no mount point behind, nor the
// directory it lies in once that is empty (a run's directory made for it).

#include <string>

#include "platform/fuse/fuse_libfuse.h"

struct FuseServed;

// The fusermount3 that libfuse runs (its own directory, else the PATH), or
// empty when there is none.
std::string FuseFusermountPath();

// The tree mounted at an existing empty directory, its session descriptor
// closed on exec and non-blocking; null with why when it is refused.
fuse* FuseMountTree(FuseServed& served, const std::string& mountPoint, std::string& why);

// The table: a slot for a mount point, or -1 when the table is full.
int FuseNoteMount(const std::string& mountPoint);
void FuseForgetMount(int slot);

// Finds the helper for FuseUnmountLazily, once; FuseNoteMount does it too.
void FuseFindHelper();

// Detaches the mount at a path with async-signal-safe calls alone:
// umount2(MNT_DETACH), and for a user who may not, fusermount3 -u -z. A
// process still inside the tree keeps it until it lets go, and no process
// waits on the unmount. True when the mount is gone.
bool FuseUnmountLazily(const char* mountPoint);
