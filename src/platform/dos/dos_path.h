#pragma once
// Only the DOS view's own files use this.
//
// DOS paths: typed text expanded to a full path on a drive, components cut
// to 8.3, as every kind of drive takes them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One component of a DOS path.
struct DosPart {
    std::string Name;  // upper case and cut to 8.3
    std::string Host;  // the volume's own name for it where already known (a host name), else empty
};

struct DosPath {
    int Drive = 0;                // 0 = A:
    std::vector<DosPart> Parts;  // the components below the root
    bool Trailing = false;        // the text ended in a backslash
};

// The longest directory a DOS path can name, drive and colon included
// ("D:\DOS\SUB"): with its backslash and an 8.3 name it still fits the 79
// characters of a full path. Deeper directories are out of reach.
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

// The DOS components of a drive's current directory, with the volume's own
// names; false (and the root) when the directory cannot be seen through the
// DOS view, or the drive is none.
bool DosCwdView(int drive, std::vector<DosPart>& parts);

// The directory a search's mask lies in: the path without its last component.
DosPath DosDirectoryOf(const DosPath& mask);
