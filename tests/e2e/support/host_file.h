#pragma once
// A host file's bytes as they stand, read whole, for tests that check what a
// run wrote or left (and for /proc's small files); a large sparse file for
// tests that need a long copy.

#include <sys/types.h>

#include <string>

// Every byte of the file; "" when it cannot be opened.
std::string ReadHostFile(const std::string& path);

// Makes a file of that size holding the head at its start and the tail at
// its end, with a hole between: as large as wanted, at no cost in disk.
// False when it cannot be made.
bool MakeSparseFile(const std::string& path, off_t size, const std::string& head, const std::string& tail);
