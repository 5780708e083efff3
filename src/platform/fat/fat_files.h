#pragma once
// Only the FAT volume's own files use this.
//
// Open files of a FAT volume: a fixed table of handles (so the signal path
// can look through it without allocating), each a file read along its chain,
// or written: a new file, or an existing one opened for writing, written at
// any position (what lies past the end grown on clusters taken as it goes,
// a gap before it zeros) and cut to any size, the clusters past its end
// given back. A new file has no directory entry until it is closed: its
// name and the free entry it will take are held here, so that no other
// entry of this volume takes either meanwhile.

#include <cstddef>
#include <cstdint>

#include "platform/fat/fat_directory.h"
#include "platform/fat/fat_table.h"

struct FatOpenFile {
    bool Used = false;
    bool Created = false;            // written by this volume, its entry not final yet
    bool Named = false;              // a created file whose entry is being written at its close
    bool Writable = false;           // an existing file opened for writing
    bool Changed = false;            // written or cut since it was opened
    std::uint32_t StoredSize = 0;    // the size its entry holds on the disk
    std::uint32_t StoredFirst = 0;   // the first cluster its entry holds
    std::uint64_t EntryOffset = 0;   // of its short entry in the directory (kept free for a created file)
    FatDir Parent = 0;               // of a created file: the directory its entry goes in
    std::uint8_t Name[11] = {};      // of a created file: its packed name
    std::uint32_t First = 0;         // first cluster, 0 for none yet
    std::uint32_t Size = 0;
    std::uint32_t Position = 0;
    std::uint32_t Cluster = 0;       // the cluster holding byte ClusterIndex * cluster size
    std::uint32_t ClusterIndex = 0;
    FatLoopGuard Guard;              // over the clusters followed from First
};

constexpr int kFatMaxHandles = 32;

struct FatHandles {
    FatOpenFile Files[kFatMaxHandles];

    // A free handle, or -1 when every one is taken.
    int Take();
    FatOpenFile* Get(int handle);
};

// Reads from the position on; error 100 where the chain ends before the size.
std::uint16_t FatFileRead(FatStore& store, FatOpenFile& file, void* buffer, std::size_t count, std::size_t& done);
// Appends; ends short, without an error, when the disk is full.
std::uint16_t FatFileWrite(FatStore& store, FatOpenFile& file, const void* buffer, std::size_t count, std::size_t& done);
// Writes at the position: over the bytes the file has, then on past its end
// (a position past the end is reached with zeros first). Ends short, without
// an error, when the disk is full.
std::uint16_t FatFileWriteAt(FatStore& store, FatOpenFile& file, const void* buffer, std::size_t count,
                             std::size_t& done);
// Cuts the file to size, the clusters past it given back in the FAT cache,
// or grows it with zeros; kFatDiskFull, the file as long as the disk
// allowed, when it cannot grow that far.
std::uint16_t FatFileTruncate(FatStore& store, FatOpenFile& file, std::uint32_t size);

// The same moves inside the kernel, between the file and a host descriptor
// at its position, with no buffer: one copy per run of contiguous clusters,
// up to count bytes. kFatNoKernelCopy with nothing moved when the kernel
// cannot copy between the two files (the caller then goes on through a
// buffer from where the files are), kFatDiskFull when the target's disk took
// no more (what was moved is kept and counted).
std::uint16_t FatFileCopyOut(FatStore& store, FatOpenFile& file, int toFd, std::size_t count, std::size_t& done);
// The clusters of each run are taken and linked in the FAT cache before the
// run's bytes are copied to them, as a write does; those a short copy did
// not fill are given back, so the chain ends where the data ends.
std::uint16_t FatFileCopyIn(FatStore& store, FatOpenFile& file, int fromFd, std::size_t count, std::size_t& done);
