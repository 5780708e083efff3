/*
 * Serves a FUSE tree out of two maps: one from full path to node, the other from open handle to
 * node. Calls that name a path search the first; Open and Create enter the node in the second as
 * well, and reads, writes and attribute queries by handle then go through that alone. Nodes are
 * shared between the maps, so a file stays usable through its handle after its name is removed or
 * moved. One mutex guards both maps, the planned failures and the room left; the private helpers
 * take no lock and count on the caller where they touch that state.
 */
#pragma once
// A FuseTree held in memory for the FUSE library's tests: directories and
// files by their full path, case as given, a disk of a set size, and
// failures put in by operation and path. Every call takes one lock, so the
// test may look at the tree while the serving thread answers a client.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fuse/fuse_tree.h"

class MemoryTree : public FuseTree {
public:
    struct Node {
        bool Directory = false;
        bool ReadOnly = false;
        std::string Data;
        std::int64_t Modified = 0;
    };

    // The root has to exist from the start: Create looks up the parent of a new path, and for "/a"
    // that is "/".
    MemoryTree() { nodes_["/"] = DirNode(); }

    // What a test puts in or looks at.
    void Dir(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        nodes_[path] = DirNode();
    }
    // Puts a fresh node under the path without asking for a parent directory. Handles opened on an
    // earlier file of that path keep the old node and its bytes.
    void File(const std::string& path, const std::string& data, bool readOnly = false, std::int64_t modified = 0) {
        std::lock_guard<std::mutex> hold(lock_);
        nodes_[path] = std::make_shared<Node>(Node{false, readOnly, data, modified});
    }
    bool Has(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        return nodes_.count(path) != 0;
    }
    std::string Data(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = nodes_.find(path);
        // A missing path gives "(none)", which tells it from an empty file; a directory gives an
        // empty string.
        return found == nodes_.end() ? "(none)" : found->second->Data;
    }
    // The next call of that operation on that path (any path: "") fails so.
    void Fail(const std::string& operation, const std::string& path, int error) {
        std::lock_guard<std::mutex> hold(lock_);
        // The key has to match exactly what the operation passes to Failure: Read, Write, Space
        // and Truncate by handle pass an empty path, the others their own path. A second entry for
        // the same key replaces the first.
        failures_[operation + " " + path] = error;
    }
    void Room(std::size_t bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        room_ = bytes;
    }
    // Counts handles, not files: one file opened twice counts as two until each handle is closed.
    int OpenCount() {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(open_.size());
    }
    // A plain field that tests set outside the lock, so set it before requests are being served.
    std::uint64_t Total = 1 << 20;

    int Lookup(std::string_view path, FuseAttr& attr) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Lookup", path)) return error;
        auto found = nodes_.find(std::string(path));
        if (found == nodes_.end()) return ENOENT;
        attr = AttrOf(*found->second);
        return 0;
    }
    int HandleAttr(FuseHandle handle, FuseAttr& attr) override {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = open_.find(handle);
        if (found == open_.end()) return EBADF;
        attr = AttrOf(*found->second);
        return 0;
    }
    int ReadDir(std::string_view path, FuseDirFiller& filler) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("ReadDir", path)) return error;
        auto dir = nodes_.find(std::string(path));
        if (dir == nodes_.end()) return ENOENT;
        if (!dir->second->Directory) return ENOTDIR;
        for (const auto& [name, node] : nodes_) {
            // Only direct children are listed, by their last component: for "/a", "/a/b.txt" gives
            // "b.txt" and "/a/c/d" is passed over. The root is its own parent and would otherwise
            // list itself. A filler that takes no more ends the listing, which still counts as
            // success.
            if (name != "/" && ParentOf(name) == path && !filler.Add(name.substr(name.rfind('/') + 1), AttrOf(*node))) break;
        }
        return 0;
    }
    int Open(std::string_view path, bool write, FuseHandle& handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Open", path)) return error;
        auto found = nodes_.find(std::string(path));
        if (found == nodes_.end()) return ENOENT;
        if (found->second->Directory) return EISDIR;
        // The read-only flag is checked here and not again in Write, since the handle does not
        // record how it was opened.
        if (write && found->second->ReadOnly) return EACCES;
        // Handles count up from 1 and are not reused after Close, so a stale one gives EBADF
        // instead of reaching another file.
        handle = ++lastHandle_;
        open_[handle] = found->second;
        return 0;
    }
    int Create(std::string_view path, FuseHandle& handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Create", path)) return error;
        if (nodes_.count(std::string(path)) != 0) return EEXIST;
        if (nodes_.count(ParentOf(path)) == 0) return ENOENT;
        auto node = std::make_shared<Node>();
        nodes_[std::string(path)] = node;
        handle = ++lastHandle_;
        open_[handle] = node;
        return 0;
    }
    int Read(FuseHandle handle, std::uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Read", "")) return error;
        auto found = open_.find(handle);
        if (found == open_.end()) return EBADF;
        const std::string& data = found->second->Data;
        // The offset is compared first because the unsigned subtraction would wrap past the end.
        // With 10 bytes of data, a read of 4 at offset 8 gives 2, and at offset 10 gives 0 with
        // success.
        done = offset >= data.size() ? 0 : std::min<std::size_t>(bytes, data.size() - offset);
        if (done > 0) std::memcpy(buffer, data.data() + offset, done);
        return 0;
    }
    int Write(FuseHandle handle, std::uint64_t offset, const void* buffer, std::size_t bytes,
              std::size_t& done) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Write", "")) return error;
        auto found = open_.find(handle);
        if (found == open_.end()) return EBADF;
        // A nearly full disk gives a short write, and ENOSPC follows once nothing is left. With
        // room for 10, writing 16 bytes at offset 4 stores 10 and leaves 0. Overwritten bytes use
        // up room like new ones.
        done = std::min(bytes, room_);
        if (done == 0) return ENOSPC;
        room_ -= done;
        std::string& data = found->second->Data;
        // Growing fills any gap before the offset with zero bytes; a write inside the data leaves
        // the length alone.
        if (data.size() < offset + done) data.resize(offset + done);
        std::memcpy(data.data() + offset, buffer, done);
        return 0;
    }
    int Truncate(std::string_view path, const FuseHandle* handle, std::uint64_t size) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Truncate", handle != nullptr ? "" : path)) return error;
        std::shared_ptr<Node> node;
        if (handle != nullptr) {
            auto found = open_.find(*handle);
            if (found != open_.end()) node = found->second;
        } else {
            auto found = nodes_.find(std::string(path));
            if (found != nodes_.end()) node = found->second;
            if (node != nullptr && node->ReadOnly) return EACCES;
        }
        // Both routes leave the node null when nothing is found; which one was taken decides the
        // error.
        if (node == nullptr) return handle != nullptr ? EBADF : ENOENT;
        // Shrinking cuts the tail and growing adds zeros; neither changes the room left.
        node->Data.resize(size);
        return 0;
    }
    int Close(FuseHandle handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        return open_.erase(handle) == 1 ? 0 : EBADF;
    }
    int Rename(std::string_view from, std::string_view to) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Rename", from)) return error;
        auto found = nodes_.find(std::string(from));
        if (found == nodes_.end()) return ENOENT;
        // An existing target is refused, never replaced.
        if (nodes_.count(std::string(to)) != 0) return EEXIST;
        if (nodes_.count(ParentOf(to)) == 0) return ENOENT;
        // Holds the node across the erase, which makes the iterator invalid.
        std::shared_ptr<Node> node = found->second;
        nodes_.erase(found);
        nodes_[std::string(to)] = node;
        return 0;
    }
    int Unlink(std::string_view path) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Unlink", path)) return error;
        auto found = nodes_.find(std::string(path));
        if (found == nodes_.end()) return ENOENT;
        if (found->second->Directory) return EISDIR;
        nodes_.erase(found);
        return 0;
    }
    int MakeDir(std::string_view path) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("MakeDir", path)) return error;
        if (nodes_.count(std::string(path)) != 0) return EEXIST;
        nodes_[std::string(path)] = DirNode();
        return 0;
    }
    int RemoveDir(std::string_view path) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("RemoveDir", path)) return error;
        auto found = nodes_.find(std::string(path));
        if (found == nodes_.end()) return ENOENT;
        if (!found->second->Directory) return ENOTDIR;
        for (const auto& entry : nodes_) {
            // Any entry whose parent is this path blocks the removal; the root is left out because
            // ParentOf gives "/" for it too.
            if (ParentOf(entry.first) == path && entry.first != "/") return ENOTEMPTY;
        }
        nodes_.erase(found);
        return 0;
    }
    int Space(std::string_view, std::uint64_t& totalBytes, std::uint64_t& freeBytes) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (int error = Failure("Space", "")) return error;
        totalBytes = Total;
        // Room starts at the largest size_t, so until a test limits it the whole disk is reported
        // free.
        freeBytes = std::min<std::uint64_t>(room_, Total);
        return 0;
    }

private:
    static std::shared_ptr<Node> DirNode() {
        auto node = std::make_shared<Node>();
        node->Directory = true;
        return node;
    }
    // Expects a path starting with a slash: "/a/b" gives "/a", while "/a" and "/" give "/".
    static std::string ParentOf(std::string_view path) {
        std::size_t slash = path.rfind('/');
        return slash == 0 ? "/" : std::string(path.substr(0, slash));
    }
    static FuseAttr AttrOf(const Node& node) {
        FuseAttr attr;
        attr.Directory = node.Directory;
        attr.ReadOnly = node.ReadOnly;
        attr.Size = node.Directory ? 0 : node.Data.size();
        attr.Modified = node.Modified;
        return attr;
    }
    // Takes the planned error out as it returns it, so each one strikes once and a retry goes
    // through. Callers hold the lock and ask before looking anything up, so a planned error wins
    // over ENOENT or EBADF.
    int Failure(const std::string& operation, std::string_view path) {
        auto found = failures_.find(operation + " " + std::string(path));
        if (found == failures_.end()) return 0;
        int error = found->second;
        failures_.erase(found);
        return error;
    }

    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::map<FuseHandle, std::shared_ptr<Node>> open_;
    std::map<std::string, int> failures_;
    FuseHandle lastHandle_ = 0;
    std::size_t room_ = static_cast<std::size_t>(-1);
};
