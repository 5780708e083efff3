#pragma once
// A host directory tree as it stands, byte for byte: every entry's kind,
// permission bits and content (a link's target), keyed by its path relative
// to the root, names taken as raw bytes. Two snapshots taken around a run
// tell exactly what the run created, changed or removed.

#include <sys/types.h>

#include <map>
#include <string>

struct TreeEntry {
    char Kind = '?';      // 'f' file, 'd' directory, 'l' symbolic link, 'o' anything else
    mode_t Mode = 0;      // permission bits
    std::string Content;  // a file's bytes, a link's target
    bool operator==(const TreeEntry&) const = default;
};

using TreeSnapshot = std::map<std::string, TreeEntry>;

// A directory that cannot be read is recorded without what it holds.
TreeSnapshot SnapshotTree(const std::string& root);

// One line per path that differs ("+ created", "- removed", "~ changed"),
// names with their unprintable bytes escaped; empty when the two agree.
std::string TreeDifference(const TreeSnapshot& before, const TreeSnapshot& after);

// A name with every byte outside printable ASCII written as \xNN.
std::string PrintableName(const std::string& name);
