// The kernel's requests turned into calls of the served tree, and the
// settings that keep the kernel from answering anything on its own.
//
// No data is cached in the kernel: every file is opened for direct I/O, so
// each read and write reaches the tree, and a write has reached it when the
// client's call returns (no write-back cache, no page cache that a later
// writeback would flush after the serving ended). Missing names time out at
// once; names and attributes as the tree says (FuseTree::EntrySeconds), at
// once unless it allows more: its view may change in ways the kernel cannot
// foresee (a name, an attribute, a size the tree rounds), and only the tree
// knows how long what the client saw may stand. Without
// default_permissions the kernel checks no modes either: the tree refuses
// what it refuses, root's requests included.

#include "platform/fuse/fuse_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fuse/fuse_tree.h"

namespace {

// The preferred I/O size the client is told: with direct I/O every read is
// one request, so stdio buffers of this size keep requests few.
constexpr blksize_t PreferredIo = 64 * 1024;
constexpr unsigned long StatfsBlock = 512;

FuseServed& Served() {
    return *static_cast<FuseServed*>(fuse_get_context()->private_data);
}

FuseTree& Tree() {
    return *Served().Tree;
}

void Opened(fuse_file_info* fi, FuseHandle handle) {
    fi->fh = handle;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    Served().Open.insert(handle);
}

// An empty path for a file that is only reached by its handle.
std::string_view PathOf(const char* path) {
    return path != nullptr ? std::string_view(path) : std::string_view();
}

void ToStat(const FuseAttr& attr, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    if (attr.Directory) {
        st->st_mode = S_IFDIR | (attr.ReadOnly ? 0555 : 0755);
    } else {
        st->st_mode = S_IFREG | (attr.ReadOnly ? 0444 : 0644);
    }
    // 1 for a directory too: its subdirectories are not counted.
    st->st_nlink = 1;
    st->st_uid = geteuid();
    st->st_gid = getegid();
    st->st_size = static_cast<off_t>(attr.Size);
    st->st_blocks = static_cast<blkcnt_t>((attr.Size + 511) / 512);
    st->st_blksize = PreferredIo;
    st->st_mtim.tv_sec = attr.Modified;
    st->st_atim.tv_sec = attr.Modified;
    st->st_ctim.tv_sec = attr.Modified;
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    cfg->entry_timeout = Tree().EntrySeconds();
    cfg->attr_timeout = Tree().EntrySeconds();
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    // An erased open file is erased in the tree at once, never kept under
    // a hidden name of libfuse's own.
    cfg->hard_remove = 1;
    // Paths for every request, a directory's listing included (which has
    // none otherwise); an open file whose name is gone gets a null one.
    cfg->nullpath_ok = 0;
    cfg->use_ino = 0;
    conn->want &= ~(FUSE_CAP_WRITEBACK_CACHE | FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    FuseAttr attr;
    int error = fi != nullptr ? Tree().HandleAttr(fi->fh, attr) : Tree().Lookup(PathOf(path), attr);
    if (error != 0) return -error;
    ToStat(attr, st);
    return 0;
}

int Access(const char* path, int mask) {
    FuseAttr attr;
    int error = Tree().Lookup(PathOf(path), attr);
    if (error != 0) return -error;
    if ((mask & W_OK) != 0 && attr.ReadOnly) return -EACCES;
    if ((mask & X_OK) != 0 && !attr.Directory) return -EACCES;
    return 0;
}

class Filler : public FuseDirFiller {
public:
    Filler(void* buffer, fuse_fill_dir_t fill) : buffer_(buffer), fill_(fill) {}

    bool Add(std::string_view name, const FuseAttr& attr) override {
        // A name the kernel could not take is left out.
        if (name.empty() || name.size() > NAME_MAX || name.find('/') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos) {
            return true;
        }
        char text[NAME_MAX + 1];
        std::memcpy(text, name.data(), name.size());
        text[name.size()] = '\0';
        struct stat st;
        ToStat(attr, &st);
        return fill_(buffer_, text, &st, 0, static_cast<fuse_fill_dir_flags>(0)) == 0;
    }

private:
    void* buffer_;
    fuse_fill_dir_t fill_;
};

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    // The whole directory at once, at offset 0: libfuse keeps it and hands
    // out the parts the kernel asks for by offset.
    FuseAttr self;
    self.Directory = true;
    Filler filler(buffer, fill);
    filler.Add(".", self);
    filler.Add("..", self);
    return -Tree().ReadDir(PathOf(path), filler);
}

int Open(const char* path, fuse_file_info* fi) {
    // The kernel leaves O_TRUNC to the open (atomic_o_trunc); it writes,
    // whatever the access mode says.
    bool truncate = (fi->flags & O_TRUNC) != 0;
    bool write = truncate || (fi->flags & O_ACCMODE) != O_RDONLY;
    FuseHandle handle = 0;
    int error = Tree().Open(PathOf(path), write, handle);
    if (error != 0) return -error;
    if (truncate) {
        error = Tree().Truncate(PathOf(path), &handle, 0);
        if (error != 0) {
            Tree().Close(handle);
            return -error;
        }
    }
    Opened(fi, handle);
    return 0;
}

int Create(const char* path, mode_t, fuse_file_info* fi) {
    FuseHandle handle = 0;
    int error = Tree().Create(PathOf(path), handle);
    if (error != 0) return -error;
    Opened(fi, handle);
    return 0;
}

int Read(const char*, char* buffer, std::size_t bytes, off_t offset, fuse_file_info* fi) {
    std::size_t total = 0;
    while (total < bytes) {
        std::size_t done = 0;
        int error = Tree().Read(fi->fh, static_cast<std::uint64_t>(offset) + total, buffer + total, bytes - total, done);
        if (error != 0) return total > 0 ? static_cast<int>(total) : -error;
        if (done == 0) break;
        total += done;
    }
    return static_cast<int>(total);
}

int Write(const char*, const char* buffer, std::size_t bytes, off_t offset, fuse_file_info* fi) {
    std::size_t done = 0;
    int error = Tree().Write(fi->fh, static_cast<std::uint64_t>(offset), buffer, bytes, done);
    if (error != 0) return -error;
    // A write of nothing would tell the client to try again for ever.
    if (done == 0 && bytes > 0) return -ENOSPC;
    return static_cast<int>(done);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (size < 0) return -EINVAL;
    return -Tree().Truncate(PathOf(path), fi != nullptr ? &fi->fh : nullptr, static_cast<std::uint64_t>(size));
}

int Release(const char*, fuse_file_info* fi) {
    auto held = Served().Open.find(fi->fh);
    if (held != Served().Open.end()) Served().Open.erase(held);
    return -Tree().Close(fi->fh);
}

int Rename(const char* from, const char* to, unsigned int flags) {
    // The tree never replaces a target, which is what RENAME_NOREPLACE asks.
    if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE)) != 0) return -EINVAL;
    return -Tree().Rename(PathOf(from), PathOf(to));
}

int Unlink(const char* path) {
    return -Tree().Unlink(PathOf(path));
}

int MakeDir(const char* path, mode_t) {
    return -Tree().MakeDir(PathOf(path));
}

int RemoveDir(const char* path) {
    return -Tree().RemoveDir(PathOf(path));
}

int StatFs(const char* path, struct statvfs* st) {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    int error = Tree().Space(PathOf(path), total, free);
    if (error != 0) return -error;
    std::memset(st, 0, sizeof *st);
    st->f_bsize = StatfsBlock;
    st->f_frsize = StatfsBlock;
    st->f_blocks = total / StatfsBlock;
    st->f_bfree = free / StatfsBlock;
    st->f_bavail = free / StatfsBlock;
    st->f_namemax = NAME_MAX;
    return 0;
}

fuse_operations MakeOperations() {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.truncate = Truncate;
    ops.release = Release;
    ops.rename = Rename;
    ops.unlink = Unlink;
    ops.mkdir = MakeDir;
    ops.rmdir = RemoveDir;
    ops.statfs = StatFs;
    return ops;
}

}  // namespace

void FuseCloseForgotten(FuseServed& served) {
    for (FuseHandle handle : served.Open) served.Tree->Close(handle);
    served.Open.clear();
}

const fuse_operations& FuseTreeOperations() {
    static const fuse_operations ops = MakeOperations();
    return ops;
}
