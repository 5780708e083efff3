#pragma once
// The face of the FAT library: the other fat_*.h headers are its own. It
// knows nothing of the DOS view above it, which makes drives of its volumes.
//
// A FAT12, FAT16 or FAT32 file system in an image file, seen as DOS sees it:
// its directories of 8.3 entries with their attribute bytes, sizes and
// dates, its files read and written through handles, and its free space.
// The file system starts at byte 0 of the image (a floppy or superfloppy) or
// is the first FAT partition of an MBR (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh);
// sectors of 512 to 4096 bytes; images larger than 4 GiB. A BPB whose 16-bit
// FAT size is 0 is FAT32, whatever its cluster count.
//
// What it writes, another DOS can read: every FAT copy, the FSInfo sector of
// FAT32 kept right (the free count, or unknown; the next-free hint read at
// mount, used, and never overwritten with unknown), "." and ".." in a new
// directory, a directory grown by a zeroed cluster up to 65,536 entries,
// long-name entries removed with their short entry (delete, rename) in one
// write where they lie together. Writes are ordered so that an interruption
// at any point leaves at worst lost clusters (and, where a long name spans
// two clusters apart in the image, long-name parts that no entry follows,
// which fsck deletes): for a new file the data clusters, then the FAT
// copies, then a sync, and only then the directory entry, so a new file
// never has a name before its data are there; for a delete the directory
// entry, then the clusters. Every operation that changes the image ends
// with it synced.
//
// Another writer: the lock keeps out programs that flock or take an fcntl
// lock, not those that take none (mtools given an image with -i). So every
// operation but those on an open file starts from what is on the disk now:
// no FAT sector, free count or next-free hint read before it is used (the
// directories are read from the disk each time), whatever the host file
// system's time resolution, since no time is asked. While a file this
// volume creates is open, the image is taken to be its own; at its close
// its name and entry are looked for afresh, so a name another program took
// meanwhile is kFatFileExists, nothing of the new file kept.
//
// Another file on the path: when the image's path names another file than
// the one open (replaced by rename, as rsync and save-as tools do), the
// next operation with no file open mounts the new one (lock, FAT and
// directories read afresh); when it holds no usable FAT file system, or the
// path names nothing, the volume is read-only (FatReadOnlyWhy::Replaced)
// until the path names an image again.
//
// A damaged image never crashes or hangs the program: chains that loop or
// point outside the FAT, impossible BPB values and entries with bad start
// clusters are handled; walks are bounded by the cluster count; a read of a
// broken chain ends with the read-fault code; nothing is ever read or written
// outside the file system's own sectors, nor past the end of its MBR
// partition. A file system larger than its partition is mounted read-only,
// with one line on stderr saying why. A directory entry whose stored name
// holds bytes DOS never puts there (a "\", "/" or "." inside it, wildcards,
// other path syntax, control bytes, lower case) is left out of listings and
// never found, so no name handed out can lead to another entry.
//
// The checks are the volume's own, made once here so that a caller need not
// repeat them: a write to a read-only volume, a name that exists already,
// opening a read-only, system, directory or label entry, erasing a read-only,
// directory or label entry, moving a directory into its own subtree are all
// refused with kFatAccessDenied, after the path is found (so a missing entry
// gives kFatFileNotFound or kFatPathNotFound first); a name no new entry may
// have is kFatPathNotFound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dos_codes.h"

// The results: DOS error codes, kFatOk for success.
constexpr std::uint16_t kFatOk = 0;
// A copy inside the kernel that it cannot make between these two files.
constexpr std::uint16_t kFatNoKernelCopy = 1;
constexpr std::uint16_t kFatFileNotFound = 2;
// A directory of the path missing, a name no new entry may have, RemoveDir of
// something that is no directory.
constexpr std::uint16_t kFatPathNotFound = 3;
constexpr std::uint16_t kFatNoHandleLeft = 4;
// A read-only volume, an entry the operation may not touch, an entry that
// exists already, a directory that is not empty, a write that failed.
constexpr std::uint16_t kFatAccessDenied = 5;
constexpr std::uint16_t kFatBadHandle = 6;
// No cluster left for a new entry, a full FAT12/16 root, a directory at its cap.
constexpr std::uint16_t kFatDiskFull = 39;
// A created file's name taken by another program before the file was closed.
constexpr std::uint16_t kFatFileExists = 80;
// A broken chain, an image that cannot be read.
constexpr std::uint16_t kFatReadFault = 100;

// The same codes as the DOS view's, which it hands on as they are.
static_assert(kFatNoKernelCopy == DosInvalidFunction && kFatFileNotFound == DosFileNotFound &&
              kFatPathNotFound == DosPathNotFound && kFatNoHandleLeft == DosTooManyOpenFiles &&
              kFatAccessDenied == DosAccessDenied && kFatBadHandle == DosBadHandle && kFatDiskFull == DosDiskFull &&
              kFatReadFault == DosReadFault);

// One directory entry as the search hands it out.
struct FatEntry {
    std::string Name;        // the 8.3 name as stored, "NAME.EXT" or "NAME", "." and ".."
    std::uint8_t Attr = 0;   // the stored attribute byte
    std::uint32_t Size = 0;  // 0 for a directory
    std::uint32_t Time = 0;  // DOS packed date (high word) and time (low word), as stored
};

// Why an image is mounted read-only: another program holds its lock, its file
// may not be written by this process, or the file lies on a read-only mount.
enum class FatReadOnlyWhy : std::uint8_t {
    Writable,
    Held,             // another program holds its lock
    FileNotWritable,  // its file may not be written (or its owner write bit is clear)
    ReadOnlyMount,    // its file lies on a read-only mount
    Oversized,        // the file system is larger than its partition
    Lent,             // released to another program until Reacquire
    Replaced,         // its path names another file than the one open, or none
};

// The reason in words, for a line on standard error.
const char* FatReadOnlyText(FatReadOnlyWhy why);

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
    // An image this process cannot write, whose owner write bit is clear
    // (for root too), whose lock another program holds (flock, or a
    // conflicting fcntl write lock: then this volume takes no lock at all),
    // or whose file system is larger than its partition is mounted read-only.
    static std::unique_ptr<FatVolume> Mount(const std::string& imagePath, std::string& why);
    virtual ~FatVolume() = default;

    virtual bool ReadOnly() const = 0;
    // Why it is read-only (Writable when it is not).
    virtual FatReadOnlyWhy ReadOnlyWhy() const = 0;

    // For another program that is to use the image meanwhile (one that
    // takes no locks, as an emulator): Release flushes and syncs everything
    // and leaves the volume read-only, its lock held on, so that a third
    // program that takes locks does not write alongside; Reacquire writes
    // again (or stays read-only when another program held the lock before)
    // and forgets everything read before, so the image is read afresh. No created file
    // may be open across them. Release gives kFatAccessDenied when what it
    // had could not be written and synced.
    virtual std::uint16_t Release() = 0;
    virtual void Reacquire() = 0;
    virtual FatLayout Layout() const = 0;

    // The entries of the directory, in the order stored, long-name entries and
    // the volume label left out; "." and ".." come in subdirectories only.
    virtual std::uint16_t List(const FatPath& dir, std::vector<FatEntry>& entries) = 0;
    // The entry a path names (for the root: Attr 10h and the rest 0).
    virtual std::uint16_t Stat(const FatPath& path, FatEntry& entry) = 0;

    // Handles of open files, from 0 up.
    virtual std::uint16_t OpenRead(const FatPath& path, int& handle) = 0;
    // A new, empty file with the archive bit and the local time; never
    // replaces an entry. It has no directory entry until Close gives it
    // one, once its data and chain are on the disk: ended before, it leaves
    // no name, only clusters no entry reaches.
    virtual std::uint16_t Create(const FatPath& path, int& handle) = 0;
    // The same as DOS opens a file for reading alone: its read-only and
    // system bits do not keep it shut.
    virtual std::uint16_t OpenToRead(const FatPath& path, int& handle) = 0;
    // An existing file for reading and writing, with the checks of OpenRead
    // and a read-only volume refused. Written or cut, it gets the archive
    // bit and the local time when it is closed, its new start and size
    // reaching the entry after its chain is in every FAT copy (before it,
    // when it became shorter, so the entry never holds more than the chain).
    virtual std::uint16_t OpenWrite(const FatPath& path, int& handle) = 0;
    // Done is 0 at the end; a write on a full disk ends short without an
    // error. Both go on from the position; a write reaches past the end of
    // a file that Create or OpenWrite opened, a gap before it filled with
    // zeros. A created file reads back what was written to it.
    virtual std::uint16_t Read(int handle, void* buffer, std::size_t count, std::size_t& done) = 0;
    virtual std::uint16_t Write(int handle, const void* buffer, std::size_t count, std::size_t& done) = 0;
    // The position of the next read or write, from the file's start.
    virtual std::uint16_t Seek(int handle, std::uint32_t offset) = 0;
    // A file that Create or OpenWrite opened cut to size, its clusters past
    // the end given back, or grown with zeros (kFatDiskFull when the disk
    // filled first). The position stays.
    virtual std::uint16_t Truncate(int handle, std::uint32_t size) = 0;
    // The same inside the kernel, between an open file and a host descriptor
    // at its own position, with no buffer: up to most bytes, one copy per run
    // of contiguous clusters; done is 0 at the end. kFatNoKernelCopy with
    // nothing moved when the kernel cannot copy between the two files, and
    // kFatDiskFull when the target's disk took nothing more. A copy in keeps
    // the order of a write: the chain is linked in the FAT and reaches the
    // directory entry only when the file is closed.
    virtual std::uint16_t CopyOut(int handle, int hostFd, std::int64_t most, std::int64_t& done) = 0;
    virtual std::uint16_t CopyIn(int handle, int hostFd, std::int64_t most, std::int64_t& done) = 0;
    virtual std::int64_t FileSize(int handle) = 0;
    // For a created file: kFatFileExists, nothing of the file kept, when
    // another program gave an entry that name meanwhile, or took a cluster
    // the file had taken before the FAT on the disk showed it.
    virtual std::uint16_t Close(int handle) = 0;
    // Closes a file this volume created without naming it, its clusters freed.
    virtual std::uint16_t Discard(int handle) = 0;
    // For the signal path: a created file whose close is writing its entry
    // has that entry marked deleted with one write of the image, and no
    // other call is made that is not async-signal-safe (no allocation, no
    // lock). Clusters are left lost, which fsck frees.
    virtual void DropCreatedAtEnd() = 0;

    // Within one volume; a new name in another directory moves the entry (a
    // directory moved gets its ".." set right; never into itself or below
    // it, which its clusters tell, whatever the path). Never replaces an entry.
    virtual std::uint16_t Rename(const FatPath& from, const FatPath& to) = 0;
    virtual std::uint16_t Erase(const FatPath& path) = 0;
    virtual std::uint16_t MakeDir(const FatPath& path) = 0;
    virtual std::uint16_t RemoveDir(const FatPath& path) = 0;

    // Free clusters and all data clusters, times the cluster size.
    virtual std::int64_t FreeBytes() = 0;
    virtual std::int64_t TotalBytes() = 0;
};
