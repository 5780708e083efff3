#pragma once
// Only the host library's own files use this.
//
// What the entries of one directory look like on the host: attribute byte,
// size and time, one statx each (and for a file on another device than its
// directory, a look at that file's mount). A look-up costs the kernel a path
// walk and an inode read, far more than reading the name did, so a search
// that goes on past its first block looks up a run of entries ahead, spread
// over a few threads that the host serves side by side.
// The threads live only within one call, block every signal, and run on
// stacks of their own that are given back when they end: between two calls
// the program has one thread, as ever.

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "platform/host/host_attributes.h"

struct HostEntryFacts {
    std::int64_t Size = 0;  // 0 for a directory or a system entry
    time_t Modified = 0;  // turned into the DOS date and time when handed out
    std::uint8_t Attr = 0;
    bool Gone = false;  // no longer there since the directory was read
};

// The entry host (a name in the directory dirFd; "." and ".." are
// directories).
HostEntryFacts HostEntryFactsOf(int dirFd, const char* host, const HostFsHint* hint);

// looked[i] := HostEntryFactsOf(hosts[i]) for i below count, on several threads when
// there are enough entries to repay starting them.
void HostEntryFactsOfMany(int dirFd, const char* const* hosts, std::size_t count, const HostFsHint* hint,
                   HostEntryFacts* looked);
