#pragma once
// Only the ZIP library's own files use this.
//
// Which stored names may stand in the tree, and how a stored name splits
// into the names of its path. Pure: bytes in, names out.

#include <string_view>
#include <vector>

// One name of a path that the tree may hold: not empty, not "." or "..", and
// no "/", "\", byte below 20h or 7Fh in it.
bool ZipNameAllowed(std::string_view name);

// Splits a stored entry name at its "/" into names, each a view into raw;
// directory is set when it ends in "/". False (names then unspecified) when
// any of its names is not allowed, which an absolute path ("/x"), an empty
// name inside ("a//b"), ".." and a lone "/" all come to.
bool ZipSplitName(std::string_view raw, std::vector<std::string_view>& names, bool& directory);
