#pragma once
// Only the FUSE library's own files use this.
//
// The kernel's requests, as libfuse's path-based interface hands them over,
// turned into calls of a FuseTree. A FuseServed is the user data given to
// fuse_new.

#include <unordered_set>

#include "platform/fuse/fuse_libfuse.h"
#include "platform/fuse/fuse_tree.h"

struct FuseServed {
    FuseTree* Tree = nullptr;
    // The handles the kernel holds. A client still holding one when the
    // serving ends never releases it (the connection is gone), so
    // FuseCloseForgotten closes it in the tree then.
    std::unordered_multiset<FuseHandle> Open;
};

const fuse_operations& FuseTreeOperations();

// After the serving thread has ended.
void FuseCloseForgotten(FuseServed& served);
