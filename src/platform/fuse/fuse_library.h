#pragma once
// Only the FUSE library's own files use this.
//
// libfuse 3 is loaded at the first run that serves a tree, not when dosfm
// starts, so a dosfm that never runs a DOS program holds none of its pages.
// fuse_library.cpp defines each libfuse call this library makes, each
// forwarding to the loaded one.

#include <string>

// True once libfuse is loaded with every call this library makes; false,
// with why set, when it cannot be.
bool FuseLibraryLoaded(std::string& why);
