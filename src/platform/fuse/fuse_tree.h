#pragma once
// What the FUSE library serves: a tree of directories and files, given by
// whoever mounts it through this small interface. The library knows nothing
// of what the tree stands for; it turns the kernel's requests into these
// calls, one at a time, on its serving thread (fuse_serve.h).
//
// Paths are those the kernel hands over: "/" for the root, else "/" and the
// components joined by "/", each as the client typed or listed it (the tree
// decides whether "readme.txt" and "README.TXT" are one entry). Results are
// 0 or a positive errno value, which reaches the client as it is.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct FuseAttr {
    bool Directory = false;
    // Written by nobody: a write, truncate or open for writing is refused,
    // and the mode shows no write bit.
    bool ReadOnly = false;
    std::uint64_t Size = 0;  // 0 for a directory
    std::int64_t Modified = 0;  // seconds since 1970, UTC
};

// The tree's answer to an open or create: whatever it needs to find the open
// file again in Read, Write, Truncate and Close.
using FuseHandle = std::uint64_t;

// Receives a directory's entries, "." and ".." left out (the library adds
// them). False when no more can be taken; the tree then stops.
class FuseDirFiller {
public:
    virtual bool Add(std::string_view name, const FuseAttr& attr) = 0;

protected:
    ~FuseDirFiller() = default;
};

class FuseTree {
public:
    virtual ~FuseTree() = default;

    // The entry at a path: every lookup of a name and every getattr comes here.
    virtual int Lookup(std::string_view path, FuseAttr& attr) = 0;
    // The same of an open file, which may have no path any more.
    virtual int HandleAttr(FuseHandle handle, FuseAttr& attr) = 0;
    virtual int ReadDir(std::string_view path, FuseDirFiller& filler) = 0;

    // An existing file, for reading only or for reading and writing.
    virtual int Open(std::string_view path, bool write, FuseHandle& handle) = 0;
    // A new file, open for reading and writing; an existing entry is EEXIST.
    virtual int Create(std::string_view path, FuseHandle& handle) = 0;
    // Reads at an offset; done < bytes only at the end of the file.
    virtual int Read(FuseHandle handle, std::uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) = 0;
    // Writes at an offset, the file grown as needed; done < bytes when the
    // disk fills (ENOSPC when not one byte fits).
    virtual int Write(FuseHandle handle, std::uint64_t offset, const void* buffer, std::size_t bytes,
                      std::size_t& done) = 0;
    // Cuts or grows a file to size, by its open handle (ftruncate, and open
    // with O_TRUNC) or, with handle null, by its path.
    virtual int Truncate(std::string_view path, const FuseHandle* handle, std::uint64_t size) = 0;
    virtual int Close(FuseHandle handle) = 0;

    // Never replaces an entry: an existing target is EEXIST.
    virtual int Rename(std::string_view from, std::string_view to) = 0;
    virtual int Unlink(std::string_view path) = 0;
    virtual int MakeDir(std::string_view path) = 0;
    virtual int RemoveDir(std::string_view path) = 0;

    // The size and free room of the disk that holds the path.
    virtual int Space(std::string_view path, std::uint64_t& totalBytes, std::uint64_t& freeBytes) = 0;

    // How long the kernel may keep the names and attributes the tree gave
    // it before it asks again: 0 (the default) has every lookup and every
    // getattr reach the tree. A name found missing is never kept, and no
    // write is ever kept back, whatever this says.
    virtual double EntrySeconds() const { return 0; }
};
