#pragma once
// Only the host library's own files use this, but for HostNamesOf, which the
// DOS view uses to name the entries of a CD image by the same rules.
//
// Naming a directory's entries: which keep their own 8.3 name, which get an
// alias and its number, and which keep a name handed out before
// (host_aliases.cpp says how and why it is shaped so).

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"

// Gives every entry of the directory its DOS name (or none, see HostNamesOf).
// An entry that was handed a name before keeps it, and no other entry gets a
// name that was handed out, even one whose entry is gone; given may be null.
bool HostNameEntries(HostDirectory& dir, const HostGivenNames* given);

// The DOS names of one directory's host entries. The host names must be
// unique; the result gives each its DOS name, in the same order, or an empty
// text for one left without a name (every alias number of its stem taken).
// First every name that is already valid 8.3 takes its upper-cased self
// (where several differ only by case, the first in byte order wins); then
// every other name, in byte order, gets an alias: up to six usable characters
// of its base, "~" and the lowest number that is still free, and up to three
// characters of its last extension.
std::vector<std::string> HostNamesOf(const std::vector<std::string_view>& sortedHostNames);
