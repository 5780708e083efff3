#pragma once
// Only the FUSE library's own files use this.
//
// libfuse 3 with the one API version the library is written against: the
// path-based interface (fuse.h) and the session calls of the serving loop
// (fuse_lowlevel.h).

#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <fuse_lowlevel.h>
