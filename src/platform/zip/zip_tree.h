#pragma once
// Only the ZIP library's own files use this.
//
// The directory tree over the central directory. Each node names one entry,
// or an implied directory; its name is a slice of the raw name of the entry
// that brought it in, so the tree holds no copy of the names. Children are
// kept in the order of the central directory, and one open-addressing table
// over (parent, name) finds a child in constant time, so a directory of any
// size is walked and searched in one pass.
//
// The first entry of a path takes it: a later one of the same path, a
// directory entry where a file stands, a file where a directory stands (or
// runs through), and a name that ZipSplitName refuses are left out, with
// their InTree false. An entry "a/" after files below "a" makes the implied
// directory "a" its own. Entries past the 2^31st are left out too: a node
// is 40 bytes, and a directory of any size costs that an entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/zip_archive.h"

constexpr std::uint32_t kZipNoNode = UINT32_MAX;
constexpr std::uint32_t kZipRootNode = 0;

struct ZipNode {
    std::uint32_t Parent = kZipNoNode;
    std::uint32_t FirstChild = kZipNoNode;
    std::uint32_t LastChild = kZipNoNode;
    std::uint32_t Next = kZipNoNode;     // the next child of the same parent
    std::uint32_t NameEntry = 0;         // the central entry whose raw name holds the name
    std::uint32_t NameOffset = 0;
    std::uint32_t NameLength = 0;
    std::uint32_t Children = 0;
    std::int32_t Index = -1;             // the central entry; -1 for an implied directory
    bool Directory = false;
};

class ZipTree {
public:
    // Builds the tree over entries, setting each one's InTree. The entries
    // must outlive the tree and stay as they are.
    void Build(std::vector<ZipCentralEntry>& entries);
    void Clear();

    const ZipNode& Node(std::uint32_t node) const { return nodes_[node]; }
    std::string_view NameOf(std::uint32_t node) const;
    // The node's path as a stored name: "a/b" for a file, "a/b/" for a
    // directory, "" for the root.
    std::string StoredPath(std::uint32_t node) const;
    ZipEntry EntryOf(std::uint32_t node) const;
    std::uint32_t Find(std::uint32_t parent, std::string_view name) const;
    // The node a path names, or kZipNoNode with FileNotFound (the last name
    // is missing) or PathNotFound (a directory on the way is missing or a file).
    ZipStatus Walk(const ZipPath& path, std::uint32_t& node) const;
    // Whether node lies below (or is) ancestor.
    bool Within(std::uint32_t node, std::uint32_t ancestor) const;
    std::size_t LeftOut() const { return leftOut_; }

private:
    std::uint32_t Add(std::uint32_t parent, std::uint32_t entry, std::string_view name, bool directory);
    void Grow();
    std::size_t SlotOf(std::uint32_t parent, std::string_view name) const;

    const std::vector<ZipCentralEntry>* entries_ = nullptr;
    std::vector<ZipNode> nodes_;
    std::vector<std::uint32_t> slots_;  // node numbers, kZipNoNode where free
    std::size_t leftOut_ = 0;
};
