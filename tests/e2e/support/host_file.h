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

// A large sparse file on another file system than the drive's (/dev/shm's
// tmpfs), reached through a link in the drive. The kernel cannot copy it
// into the drive, so the copy goes through its buffer and reads every hole
// as zeros: long enough to be caught in the middle. Removed with the
// object.
class FarSparseFile {
public:
    FarSparseFile(const std::string& linkPath, off_t size, const std::string& head, const std::string& tail);
    ~FarSparseFile();
    FarSparseFile(const FarSparseFile&) = delete;
    FarSparseFile& operator=(const FarSparseFile&) = delete;

    // Empty when made, else why not, for the skip message.
    const std::string& Why() const { return why_; }

private:
    std::string dir_;
    std::string why_;
};
