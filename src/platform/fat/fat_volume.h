#pragma once
// The face of the FAT library: the other fat_*.h headers are its own. It
// knows nothing of the DOS view above it, which makes drives of its volumes.
//
// A FAT12, FAT16 or FAT32 file system in an image file, seen as DOS sees it:
// its directories of 8.3 entries with their attribute bytes, sizes and
// dates, its files read and written through handles, and its free space.
// The file system starts at byte 0 of the image (a floppy or superfloppy) or
// is the first FAT partition of an MBR (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh);
// sectors of 512 to 4096 bytes; images larger than 4 GiB.
//
// What it writes, another DOS can read: every FAT copy, the FSInfo sector of
// FAT32 kept right (or marked unknown), "." and ".." in a new directory, a
// directory grown by a zeroed cluster, long-name entries never left orphaned
// (deleted with their short entry, removed by a rename). Writes are ordered so
// that an interruption at any point leaves at worst lost clusters: for a new
// file the data clusters, then the FAT copies, then the directory entry; for
// a delete the directory entry, then the clusters. Every operation that
// changes the image ends with it synced.
//
// A damaged image never crashes or hangs the program: chains that loop or
// point outside the FAT, impossible BPB values and entries with bad start
// clusters are handled; walks are bounded by the cluster count; a read of a
// broken chain ends with the read-fault code; nothing is ever written outside
// the file system's own sectors.
//
// Results are DOS error codes (0 for success): 2 file not found, 3 path not
// found, 5 access denied (a read-only disk, a read-only or directory entry
// where a file is wanted, an entry that exists already, a directory that is
// not empty), 6 bad handle, 39 disk full (no cluster left for a new entry, or
// a full FAT12/16 root directory), 100 read fault (a broken chain, an image
// that cannot be read).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One directory entry as the search hands it out.
struct FatEntry {
    std::string Name;        // the 8.3 name as stored, "NAME.EXT" or "NAME", "." and ".."
    std::uint8_t Attr = 0;   // the stored attribute byte
    std::uint32_t Size = 0;  // 0 for a directory
    std::uint32_t Time = 0;  // DOS packed date (high word) and time (low word), as stored
};

// Components below the root, each an upper-case 8.3 name ("SUB", "FILE.TXT").
using FatPath = std::vector<std::string>;

// Where the file system lies in the image and how wide its FAT entries are,
// for a program that mounts the image by itself (an emulator).
struct FatLayout {
    int Bits = 0;              // 12, 16 or 32
    bool Partitioned = false;  // in a partition of an MBR, not at byte 0
    std::uint32_t SectorSize = 0;
};

class FatVolume {
public:
    // Mounts the image. Null with why set ("no FAT file system", "a GPT disk",
    // "an extended partition", ...) when the file holds none that can be used.
    // An image this process cannot write, or whose lock another program holds
    // (flock, or a conflicting fcntl write lock), is mounted read-only.
    static std::unique_ptr<FatVolume> Mount(const std::string& imagePath, std::string& why);
    virtual ~FatVolume() = default;

    virtual bool ReadOnly() const = 0;
    virtual FatLayout Layout() const = 0;

    // The entries of the directory, in the order stored, long-name entries and
    // the volume label left out; "." and ".." come in subdirectories only.
    virtual std::uint16_t List(const FatPath& dir, std::vector<FatEntry>& entries) = 0;
    // The entry a path names (for the root: Attr 10h and the rest 0).
    virtual std::uint16_t Stat(const FatPath& path, FatEntry& entry) = 0;

    // Handles of open files, from 0 up.
    virtual std::uint16_t OpenRead(const FatPath& path, int& handle) = 0;
    // A new, empty file with the archive bit and the local time; never
    // replaces an entry. The file is a whole, fsck-clean empty file from the
    // start: its data reach the directory entry only as written and closed.
    virtual std::uint16_t Create(const FatPath& path, int& handle) = 0;
    // Done is 0 at the end; a write on a full disk ends short without an error.
    virtual std::uint16_t Read(int handle, void* buffer, std::size_t count, std::size_t& done) = 0;
    virtual std::uint16_t Write(int handle, const void* buffer, std::size_t count, std::size_t& done) = 0;
    virtual std::int64_t FileSize(int handle) = 0;
    virtual std::uint16_t Close(int handle) = 0;
    // Closes a file this volume created and removes it, its clusters freed.
    virtual std::uint16_t Discard(int handle) = 0;
    // For the signal path: marks the entry of a created file that is not
    // closed yet as deleted with one write of the image, and makes no other
    // call that is not async-signal-safe (no allocation, no lock). Its
    // clusters are left lost, which fsck frees.
    virtual void DropCreatedAtEnd() = 0;

    // Within one volume; a new name in another directory moves the entry (a
    // directory moved gets its ".." set right). Never replaces an entry.
    virtual std::uint16_t Rename(const FatPath& from, const FatPath& to) = 0;
    virtual std::uint16_t Erase(const FatPath& path) = 0;
    virtual std::uint16_t MakeDir(const FatPath& path) = 0;
    virtual std::uint16_t RemoveDir(const FatPath& path) = 0;

    // Free clusters and all data clusters, times the cluster size.
    virtual std::int64_t FreeBytes() = 0;
    virtual std::int64_t TotalBytes() = 0;
};
