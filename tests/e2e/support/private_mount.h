#pragma once
// A small real file system for a test that runs as root: a tmpfs mounted in
// a mount namespace of the test process's own, with every mount private, so
// no other process sees it and it goes with the process even if the test
// is cut off.

#include <sys/types.h>

#include <cstddef>
#include <string>

// Mounts a tmpfs of that many bytes at dir, its root with that mode, and with
// at most that many inodes, its root's included (0: as many as tmpfs gives).
// Returns an empty text, or why it cannot be done (not root, no namespaces),
// for the skip message.
std::string MountPrivateTmpfs(const std::string& dir, std::size_t bytes, mode_t mode = 0755,
                              std::size_t inodes = 0);

// Unmounts what MountPrivateTmpfs put at dir.
void UnmountPrivate(const std::string& dir);
