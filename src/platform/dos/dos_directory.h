#pragma once
// Only the DOS view's own files use this.
//
// One host directory seen through the DOS view: its entries with their DOS
// names, and the lookups between a DOS name and its host entry.

#include <string>
#include <vector>

struct DosDirEntry {
    std::string Host;    // the host name
    std::string Dos;     // its 8.3 name in this directory
    unsigned char Type;  // the host's d_type (DT_UNKNOWN when it did not say)
};

// Reads the directory once and names every entry ("." and ".." left out), in
// host-name byte order. False, with errno set, when it cannot be read.
bool DosReadDirectory(const std::string& hostDir, std::vector<DosDirEntry>& entries);

enum class DosLookupOutcome { Found, Absent, Unreadable };

// Finds the host entry whose DOS name is dosName (upper case, 8.3). A name
// without "~" cannot be an alias, so that lookup is one pass over the
// directory without naming every entry.
DosLookupOutcome DosLookup(const std::string& hostDir, const std::string& dosName, std::string& hostName);

// The DOS name of one host entry of the directory; false when the entry is not
// there or the directory cannot be read.
bool DosNameOfHost(const std::string& hostDir, const std::string& hostName, std::string& dosName);

// hostDir + "/" + name, without doubling the slash of the host root.
std::string DosJoinHost(const std::string& hostDir, const std::string& name);
