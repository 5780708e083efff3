// The directory tree over the central directory, built in one pass.

#include "platform/zip/zip_tree.h"

#include "platform/zip/zip_names.h"

namespace {

// The parent seeds the hash, so equal names in different directories start apart. The last shift
// folds high bits into the low ones, the only ones SlotOf's mask keeps.
std::uint64_t HashOf(std::uint32_t parent, std::string_view name) {
    std::uint64_t hash = 1469598103934665603ULL ^ (std::uint64_t(parent) * 0x9E3779B97F4A7C15ULL);
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash ^ (hash >> 29);
}

}  // namespace

// The root is node 0 and its Parent stays kZipNoNode, which is where Within stops climbing.
void ZipTree::Clear() {
    nodes_.clear();
    slots_.clear();
    leftOut_ = 0;
    ZipNode root;
    root.Directory = true;
    nodes_.push_back(root);
}

std::string_view ZipTree::NameOf(std::uint32_t node) const {
    if (node == kZipRootNode) return {};
    const ZipNode& n = nodes_[node];
    return std::string_view((*entries_)[n.NameEntry].RawName).substr(n.NameOffset, n.NameLength);
}

std::string ZipTree::StoredPath(std::uint32_t node) const {
    if (node == kZipRootNode) return {};
    std::vector<std::uint32_t> chain;
    // Climbing yields the names leaf first, so they are joined in reverse: for "b" below "a" the
    // chain is b, a and the path "a/b".
    for (std::uint32_t at = node; at != kZipRootNode; at = nodes_[at].Parent) chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += NameOf(*it);
    }
    if (nodes_[node].Directory) path += '/';
    return path;
}

ZipEntry ZipTree::EntryOf(std::uint32_t node) const {
    const ZipNode& n = nodes_[node];
    ZipEntry entry;
    entry.Name = std::string(NameOf(node));
    entry.Directory = n.Directory;
    entry.Implied = n.Index < 0;
    entry.Index = n.Index;
    if (n.Index >= 0) entry.Facts = (*entries_)[static_cast<std::size_t>(n.Index)].Facts;
    return entry;
}

// Linear probing: returns the slot holding the child, or the free slot where it would go. The mask
// needs a table size that is a power of two, and the loop ends only because Add keeps free slots.
std::size_t ZipTree::SlotOf(std::uint32_t parent, std::string_view name) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(HashOf(parent, name)) & mask;
    while (slots_[slot] != kZipNoNode) {
        std::uint32_t at = slots_[slot];
        if (nodes_[at].Parent == parent && NameOf(at) == name) return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

std::uint32_t ZipTree::Find(std::uint32_t parent, std::string_view name) const {
    // Before the first Add there is no table, and SlotOf's mask would wrap to all ones.
    if (slots_.empty()) return kZipNoNode;
    return slots_[SlotOf(parent, name)];
}

void ZipTree::Grow() {
    std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(size, kZipNoNode);
    // Starts at 1 because the root is never in the table.
    for (std::uint32_t node = 1; node < nodes_.size(); ++node) {
        slots_[SlotOf(nodes_[node].Parent, NameOf(node))] = node;
    }
}

std::uint32_t ZipTree::Add(std::uint32_t parent, std::uint32_t entry, std::string_view name, bool directory) {
    // Keeps the table at most half full: 64 slots serve until nodes_ holds 32, root included; the
    // next Add doubles them.
    if ((nodes_.size() + 1) * 2 > slots_.size()) Grow();
    ZipNode node;
    node.Parent = parent;
    node.NameEntry = entry;
    // An offset only if name is a slice of this very entry's RawName, not a copy.
    node.NameOffset = static_cast<std::uint32_t>(name.data() - (*entries_)[entry].RawName.data());
    node.NameLength = static_cast<std::uint32_t>(name.size());
    node.Directory = directory;
    auto number = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    // Taken after push_back, which may move the nodes.
    ZipNode& up = nodes_[parent];
    if (up.LastChild == kZipNoNode) {
        up.FirstChild = number;
    } else {
        nodes_[up.LastChild].Next = number;
    }
    up.LastChild = number;
    ++up.Children;
    slots_[SlotOf(parent, name)] = number;
    return number;
}

void ZipTree::Build(std::vector<ZipCentralEntry>& entries) {
    // Set before any Add, since NameOf reads names through it.
    entries_ = &entries;
    Clear();
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ZipCentralEntry& entry = entries[i];
        entry.InTree = false;
        bool directory = false;
        if (i > static_cast<std::size_t>(INT32_MAX) || !ZipSplitName(entry.RawName, names, directory)) {
            ++leftOut_;
            continue;
        }
        // The directories on the way: those there must be directories; the
        // first missing one and all below it are made only once the whole
        // path is known to fit.
        std::uint32_t parent = kZipRootNode;
        // Counts the leading directories already there. For "a/b/c.txt" with only "a" present it
        // stops at 1 with parent at "a"; the later loop then adds "b", and "c.txt" follows.
        std::size_t made = 0;
        bool fits = true;
        for (; made + 1 < names.size(); ++made) {
            std::uint32_t next = Find(parent, names[made]);
            if (next == kZipNoNode) break;
            if (!nodes_[next].Directory) {
                fits = false;
                break;
            }
            parent = next;
        }
        std::uint32_t last = made + 1 == names.size() ? Find(parent, names.back()) : kZipNoNode;
        bool claimsImplied = last != kZipNoNode && directory && nodes_[last].Directory && nodes_[last].Index < 0;
        // Decided before the first Add, so a refused entry leaves no implied directories behind.
        if (!fits || (last != kZipNoNode && !claimsImplied)) {
            ++leftOut_;
            continue;
        }
        auto index = static_cast<std::uint32_t>(i);
        for (; made + 1 < names.size(); ++made) parent = Add(parent, index, names[made], true);
        if (last == kZipNoNode) last = Add(parent, index, names.back(), directory);
        // A claimed directory gains only its Index; its name slice and its place among its
        // siblings stay those of the entry that first implied it.
        nodes_[last].Index = static_cast<std::int32_t>(i);
        entry.InTree = true;
    }
}

ZipStatus ZipTree::Walk(const ZipPath& path, std::uint32_t& node) const {
    node = kZipRootNode;
    for (std::size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        // Tested a turn after the step, so a path may end on a file but not pass through one.
        if (!nodes_[node].Directory) {
            node = kZipNoNode;
            return ZipStatus::PathNotFound;
        }
        std::uint32_t next = Find(node, path[i]);
        if (next == kZipNoNode) {
            node = kZipNoNode;
            return last ? ZipStatus::FileNotFound : ZipStatus::PathNotFound;
        }
        node = next;
    }
    return ZipStatus::Ok;
}

bool ZipTree::Within(std::uint32_t node, std::uint32_t ancestor) const {
    for (std::uint32_t at = node; at != kZipNoNode; at = nodes_[at].Parent) {
        if (at == ancestor) return true;
    }
    return false;
}
