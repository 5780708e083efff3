#pragma once
// The face of the FUSE library: a tree (fuse_tree.h, which belongs to it)
// served as a directory of the host through libfuse 3, for another program
// to work in. It knows nothing of what the tree stands for. fuse_ops.h,
// fuse_mount.h and fuse_libfuse.h are its own.
//
// The tree is served by one thread of this process, one request at a time,
// with every signal blocked there (they reach the rest of the process as
// before). The thread calls the tree and nothing else, and waits on nothing
// but the kernel's next request and its own stop, so whatever the rest of
// the process does meanwhile (wait for a child, take a signal, reach into
// the served directory itself) it cannot deadlock with it. While the tree is
// served, only the serving thread may call it; once Stop has returned,
// everything a client did is in the tree.
//
// The mount is private to the user: its directory has mode 0700, and no
// other user reaches it (no allow_other). It is gone when Stop returns, and
// when the process ends in any other way but SIGKILL (a signal-safe exit
// hook detaches it and removes the mount point, and the directory that
// holds it once that is empty). After a SIGKILL, FuseRemoveLeftovers at the next start
// clears what was left (fuse_leftovers.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fuse/fuse_tree.h"

// Whether FUSE can be used here, so far as it can be told without mounting:
// false with why (no /dev/fuse, one that root may not open, no fusermount3
// for another user). A mount may still be refused (a container without the
// permission, fusermount3's own rules), which FuseServe then says.
bool FuseUsable(std::string& why);

class FuseServer {
public:
    ~FuseServer();
    FuseServer(const FuseServer&) = delete;
    FuseServer& operator=(const FuseServer&) = delete;

    // Ends the serving (a request being answered is finished first),
    // unmounts lazily (a process still inside gets ENOTCONN from then on,
    // and none waits) and removes the mount point. Again: nothing.
    void Stop();
    const std::string& MountPoint() const;

    struct State;
    explicit FuseServer(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// For a process forked from the serving one that outlives it (a run's
// keeper, once the serving process is gone): every mount of the serving
// process detached and its mount point removed, as the exit hook does, with
// async-signal-safe calls alone. Never while the serving process runs.
void FuseUnmountAllAtEnd();

// Makes the mount point (mode 0700; it must not exist yet, its parent must),
// mounts the tree there and serves it. Null with why set when it cannot be
// done; nothing is left then.
std::unique_ptr<FuseServer> FuseServe(FuseTree& tree, const std::string& mountPoint, std::string& why);

// A directory for one run's mounts and files, marked with the process that
// made it: <base>/<prefix>-<pid>-<start>-XXXXXX (the process's start time
// since boot, so a later process that gets the same pid is not taken for
// it), mode 0700. Empty with why when it cannot be made.
std::string FuseMakeRunDirectory(const std::string& base, std::string_view prefix, std::string& why);

// Removes every such directory under base of this user whose process is
// gone: every mount of this library inside it detached first, then what it
// holds, never crossing into another file system (a mount that would not go
// keeps its directory). A directory of a process that still runs, or of
// another user, or that is no directory, is left as it is.
void FuseRemoveLeftovers(const std::string& base, std::string_view prefix);
