#pragma once
// Only the DOS view's own files use this.
//
// DOS paths: expanding typed text to a full path on a drive, and finding the
// host entry that a full path names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One component of a DOS path.
struct DosPart {
    std::string Name;  // upper case and cut to 8.3
    std::string Host;  // its host name where already known, else empty
};

struct DosPath {
    int Drive = 0;                // 0 = A:
    std::vector<DosPart> Parts;  // the components below the root
    bool Trailing = false;        // the text ended in a backslash
};

// The longest directory a DOS path can name, drive and colon included
// ("D:\DOS\SUB"): with its backslash and an 8.3 name it still fits the 79
// characters of a full path. Deeper host directories are out of reach.
constexpr std::size_t DosMaxDirectoryText = 66;

// Length of "D:\A\B" for the first count components of the path.
std::size_t DosDirectoryTextLength(const DosPath& path, std::size_t count);

// True when the text begins with a drive letter and a colon.
bool DosDriveGiven(std::string_view text);

// Drive and current directory supplied, "/" taken as "\", upper case, each
// component cut to 8.3 (HostCut83), "." and ".." resolved without climbing
// above the root. The whole is not cut to any length.
DosPath DosExpand(std::string_view text);

// "D:\DOS\SUB", with a final backslash when the path had one ("D:\" for a root).
std::string DosPathText(const DosPath& path);

// The DOS components of a drive's current directory, with their host names;
// false (and the root) when the directory cannot be seen through the DOS view.
bool DosCwdView(int drive, std::vector<DosPart>& parts);

// The directory a search's mask lies in: the path without its last component.
DosPath DosDirectoryOf(const DosPath& mask);

// Where a full path leads on the host.
struct DosTarget {
    std::uint16_t Error = 0;             // 15 invalid drive, 3 a directory on the way is missing
    int Drive = 0;
    std::vector<std::string> ParentHosts;  // host names from the root to the parent directory
    std::string ParentHost;              // host path of the parent directory (the root for a root)
    bool IsRoot = false;                 // the path names the drive's root itself
    std::string Name;                    // the last component (empty for a root)
    bool Exists = false;
    std::string Host;                    // host name of the last component when it exists
    std::string HostPath;                // host path of the entry (the root for a root)
};

DosTarget DosResolve(const DosPath& path);

// The host path of a directory named by the text, or a DOS error code (3 when
// it is missing or not a directory, 15 for an invalid drive).
std::uint16_t DosResolveDirectory(const DosPath& path, std::string& hostPath,
                                  std::vector<std::string>& hostNames);
