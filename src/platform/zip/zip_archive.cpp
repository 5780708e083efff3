// Opening an archive, reading it afresh, and the tree's queries.

#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/zip/zip_library.h"
#include "platform/zip/zip_state.h"
#include "platform/zip/zip_temp.h"

const char* ZipStatusText(ZipStatus status) {
    switch (status) {
        case ZipStatus::Ok:
            return "done";
        case ZipStatus::FileNotFound:
            return "no such entry in the archive";
        case ZipStatus::PathNotFound:
            return "no such directory in the archive";
        case ZipStatus::NotAFile:
            return "a directory, not a file";
        case ZipStatus::NotADirectory:
            return "a file, not a directory";
        case ZipStatus::Exists:
            return "the name is taken in the archive";
        case ZipStatus::NotEmpty:
            return "the directory is not empty";
        case ZipStatus::BadName:
            return "a name that no entry of an archive may have";
        case ZipStatus::ReadOnly:
            return "the archive is only read";
        case ZipStatus::Encrypted:
            return "the entry is encrypted";
        case ZipStatus::UnknownMethod:
            return "the entry is compressed by a method that cannot be unpacked here";
        case ZipStatus::Damaged:
            return "the archive is damaged";
        case ZipStatus::Changed:
            return "another program changed the archive meanwhile";
        case ZipStatus::Held:
            return "another program is writing the archive";
        case ZipStatus::DiskFull:
            return "the disk is full";
        case ZipStatus::WriteFailed:
            return "the new archive could not be written";
        case ZipStatus::Cancelled:
            return "the change was stopped";
    }
    return "";
}

const char* ZipReadOnlyText(ZipReadOnlyWhy why) {
    switch (why) {
        case ZipReadOnlyWhy::Writable:
            return "it is written";
        case ZipReadOnlyWhy::Asked:
            return "it was opened to be read";
        case ZipReadOnlyWhy::FileNotWritable:
            return "the archive file is read-only";
        case ZipReadOnlyWhy::DirectoryNotWritable:
            return "no file may be made in the archive's directory";
        case ZipReadOnlyWhy::ReadOnlyMount:
            return "the archive lies on a read-only mount";
    }
    return "";
}

ZipArchiveState::~ZipArchiveState() {
    if (Fd >= 0) close(Fd);
}

std::uint64_t ZipArchiveState::TailBytes() const {
    // A central record is 46 bytes and its name, with extra fields of
    // usually under 40 bytes; the end records and a comment fit in 64 KiB.
    std::uint64_t bytes = 64 * 1024 + 128;
    for (const ZipCentralEntry& entry : Entries) bytes += 46 + 40 + entry.RawName.size();
    return bytes;
}

bool ZipArchiveState::Read(int fd, std::string& why) {
    if (Fd >= 0 && Fd != fd) close(Fd);
    Fd = fd;
    KeepHold();
    Handle.reset();
    ++Generation;
    std::shared_ptr<ZipHandle> handle = ZipOpenHandle(fd, why);
    bool read = handle != nullptr && ZipReadCentral(handle->Archive, Entries, Names, why);
    if (!read) {
        Entries.clear();
        Names.clear();
    }
    Tree.Build(Entries);
    Stamp = ZipStampOf(fd, TailBytes());
    Health = read ? ZipStatus::Ok : ZipStatus::Damaged;
    // libzip's own reading (about 250 bytes an entry) is given up now; the
    // heap it took goes back to the system rather than stay the program's.
    handle.reset();
    malloc_trim(0);
    return read;
}

void ZipArchiveState::KeepHold() {
    if (Held && Fd >= 0) (void)flock(Fd, LOCK_EX | LOCK_NB);
}

bool ZipArchive::Hold(bool hold) {
    ZipArchiveState& s = *state_;
    if (!hold) {
        if (s.Held && s.Fd >= 0) flock(s.Fd, LOCK_UN);
        s.Held = false;
        return true;
    }
    s.Refresh();
    if (s.Fd < 0 || flock(s.Fd, LOCK_EX | LOCK_NB) != 0) return false;
    s.Held = true;
    return true;
}

bool ZipArchiveState::Refresh() {
    if (ZipStampHolds(Path, Stamp)) return false;
    int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string why;
        Read(fd, why);
        return true;
    }
    if (fd >= 0) close(fd);
    // Gone, or no file any more: nothing to be found until it is back.
    if (Fd >= 0) close(Fd);
    Fd = -1;
    Handle.reset();
    Entries.clear();
    Tree.Build(Entries);
    Stamp = ZipStamp();
    Health = ZipStatus::Damaged;
    ++Generation;
    return true;
}

ZipStatus ZipArchiveState::Usable() {
    Refresh();
    return Health;
}

std::shared_ptr<ZipHandle> ZipArchiveState::SharedHandle() {
    std::shared_ptr<ZipHandle> handle = Handle.lock();
    if (handle == nullptr) {
        std::string why;
        handle = ZipOpenHandle(Fd, why);
        Handle = handle;
    }
    return handle;
}

namespace {

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why an archive that was asked to be written can only be read.
ZipReadOnlyWhy WhyOnlyRead(const std::string& path, const struct stat& st) {
    if ((st.st_mode & S_IWUSR) == 0) return ZipReadOnlyWhy::FileNotWritable;
    if (access(path.c_str(), W_OK) != 0) {
        return errno == EROFS ? ZipReadOnlyWhy::ReadOnlyMount : ZipReadOnlyWhy::FileNotWritable;
    }
    if (access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0) {
        return errno == EROFS ? ZipReadOnlyWhy::ReadOnlyMount : ZipReadOnlyWhy::DirectoryNotWritable;
    }
    return ZipReadOnlyWhy::Writable;
}

}  // namespace

ZipArchive::ZipArchive() : state_(std::make_unique<ZipArchiveState>()) {}
ZipArchive::~ZipArchive() = default;

namespace {

// libzip turns every entry's DOS time into a moment with mktime as it reads
// the central directory, and glibc's mktime, while TZ is unset, looks at
// /etc/localtime again each time: a stat for each entry, which doubles the
// time an archive of 10,000 entries takes to open. TZ set to that same file
// names the same zone and is read once. Done at the first open, before any
// thread of the program could read the environment.
void NameTheLocalZone() {
    static const bool named = [] {
        if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
        return true;
    }();
    (void)named;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string& path, ZipAccess access, std::string& why) {
    if (!ZipLibraryLoaded(why)) return nullptr;
    NameTheLocalZone();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (stat(resolved, &st) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // A FIFO or a device could block the open or the reads.
    if (!S_ISREG(st.st_mode)) {
        why = "not an archive file";
        return nullptr;
    }
    ZipTempSweep(resolved);
    int fd = open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        close(fd);
        why = st.st_size == 0 ? kZipNoArchive : "not an archive file";
        return nullptr;
    }
    std::unique_ptr<ZipArchive> archive(new ZipArchive());
    ZipArchiveState& state = *archive->state_;
    state.Path = resolved;
    if (!state.Read(fd, why)) return nullptr;
    state.ReadOnlyWhy = access == ZipAccess::Write ? WhyOnlyRead(state.Path, st) : ZipReadOnlyWhy::Asked;
    return archive;
}

bool ZipArchive::ReadOnly() const { return state_->ReadOnlyWhy != ZipReadOnlyWhy::Writable; }
ZipReadOnlyWhy ZipArchive::ReadOnlyWhy() const { return state_->ReadOnlyWhy; }
std::uint64_t ZipArchive::SizeBytes() const { return state_->Stamp.Size; }

std::int64_t ZipArchive::FreeBytes() const {
    struct statvfs fs {};
    if (statvfs(DirectoryOf(state_->Path).c_str(), &fs) != 0) return 0;
    return static_cast<std::int64_t>(fs.f_bavail * fs.f_frsize);
}

std::int64_t ZipArchive::HostBytes() const {
    struct statvfs fs {};
    if (statvfs(DirectoryOf(state_->Path).c_str(), &fs) != 0) return 0;
    return static_cast<std::int64_t>(fs.f_blocks * fs.f_frsize);
}

int ZipArchive::ScratchFile() const {
    int fd = open(DirectoryOf(state_->Path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a temporary file of the kind a
    // sweep removes, should the process end before the unlink.
    ZipTemp temp;
    if (!ZipTempCreate(state_->Path, temp)) return -1;
    unlink(temp.Path.c_str());
    return temp.Fd;
}

bool ZipArchive::Refresh() { return state_->Refresh(); }
void ZipArchive::SetWatch(std::function<bool(double done)> watch) { state_->Watch = std::move(watch); }
std::uint64_t ZipArchive::Generation() const { return state_->Generation; }
ZipStatus ZipArchive::Health() const { return state_->Health; }

std::size_t ZipArchive::EntryCount() {
    state_->Refresh();
    return state_->Entries.size();
}

const ZipCentralEntry& ZipArchive::Entry(std::size_t index) { return state_->Entries.at(index); }

std::size_t ZipArchive::LeftOutCount() {
    state_->Refresh();
    return state_->Tree.LeftOut();
}

ZipStatus ZipArchive::Visit(const ZipPath& dir, const std::function<bool(const ZipEntry&)>& visit) {
    if (ZipStatus usable = state_->Usable(); usable != ZipStatus::Ok) return usable;
    const ZipTree& tree = state_->Tree;
    std::uint32_t node = kZipNoNode;
    ZipStatus status = tree.Walk(dir, node);
    if (status != ZipStatus::Ok) return status == ZipStatus::FileNotFound ? ZipStatus::PathNotFound : status;
    if (!tree.Node(node).Directory) return ZipStatus::NotADirectory;
    for (std::uint32_t child = tree.Node(node).FirstChild; child != kZipNoNode; child = tree.Node(child).Next) {
        if (!visit(tree.EntryOf(child))) break;
    }
    return ZipStatus::Ok;
}

ZipStatus ZipArchive::List(const ZipPath& dir, std::vector<ZipEntry>& entries) {
    entries.clear();
    return Visit(dir, [&entries](const ZipEntry& entry) {
        entries.push_back(entry);
        return true;
    });
}

ZipStatus ZipArchive::Stat(const ZipPath& path, ZipEntry& entry) {
    if (ZipStatus usable = state_->Usable(); usable != ZipStatus::Ok) return usable;
    std::uint32_t node = kZipNoNode;
    ZipStatus status = state_->Tree.Walk(path, node);
    if (status == ZipStatus::Ok) entry = state_->Tree.EntryOf(node);
    return status;
}
