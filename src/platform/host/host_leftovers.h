#pragma once
// The hidden files of new files, and what a killed dosfm leaves of them.
//
// Where a file system has no unnamed files, a new file is written under a
// hidden name in its directory, .dosfm-PID-N.part (PID the writer's process,
// N its attempt), until it is whole and renamed. Every end that dosfm sees
// removes it; SIGKILL or a power cut leaves it. Such leftovers are removed
// when a later dosfm lists their directory: one is abandoned when no process
// runs under its PID and nobody holds the lock that its writer takes on it
// for as long as the file is open. The PID alone would not do: it says
// nothing of a dosfm on another machine (NFS) or in another PID namespace,
// and the lock alone would not do either: the writer takes it just after it
// made the file.

#include <cstddef>

#include "platform/host/host_directory.h"

// The hidden path of attempt n of process pid in hostDir; false when it does
// not fit in size bytes.
bool HostHiddenPartPath(char* out, std::size_t size, const char* hostDir, long pid, int attempt);

// The writer's lock on its hidden file, held while the descriptor is open.
void HostHoldHidden(int fd);

// The cheap look at every name read: whether it could be a hidden file.
inline bool HostMayBeHiddenPart(const char* name) {
    return name[0] == '.' && name[1] == 'd' && name[2] == 'o' && name[3] == 's' && name[4] == 'f' &&
           name[5] == 'm' && name[6] == '-';
}

// Removes the abandoned hidden files among the entries of the directory
// open on dirFd, which dir holds as read.
void HostRemoveAbandoned(int dirFd, const HostDirectory& dir);
