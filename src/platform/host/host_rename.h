#pragma once
// A rename that never replaces an entry, on every host file system.
//
// renameat2(RENAME_NOREPLACE) does it in one step where the file system
// takes the flag. NFS, 9p and the FUSE file systems on the old library API
// refuse it (EINVAL); there the rename is made the best way the file system
// allows:
//   - a file gets a second link under the new name, which never replaces
//     either, and loses the old one (an end in between leaves both names);
//   - where there are no links, the new name is first taken by an empty file
//     of this process's own, made exclusively, and the file renamed over it,
//     so only that empty file can be replaced (an end by SIGKILL in between
//     leaves it, the file under its old name);
//   - a directory is renamed once the new name is seen free, and a rename
//     can replace only an empty directory, which another program would have
//     to make in that moment.
// Signals wait while a step that must not be cut off runs.

// Renames from to to (host paths); 0, or the host's errno (EEXIST: the new
// name is taken), nothing changed.
int HostRenameNoReplace(const char* from, const char* to);
