// A host drive's files: an existing file opened, a new one created (named
// only once closed whole), bytes moved, closed.

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_host_volume_file.h"
#include "platform/dos/dos_status.h"
#include "platform/host/host_attributes.h"
#include "platform/host/host_created.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/host_sparse_write.h"
#include "platform/host/names_83.h"

namespace {

// DOS opens an existing file for reading and writing, so its attributes
// decide as they would there: only a regular file that is not read-only
// opens (the switch asked them already; they are asked again here, by the
// entry itself, in case another program changed it meanwhile). The host file
// is opened for reading alone, since nothing is written through it: a
// running program, which the host keeps from writers, opens too, and a
// program watching the file sees no write. Opened without waiting, in case a
// pipe or a device took its place meanwhile.
std::uint16_t OpenExisting(const std::string& hostPath, int& fd, int mode = O_RDONLY,
                           std::uint8_t shut = AttrDirectory | AttrSystem | AttrReadOnly) {
    struct stat st;
    std::uint8_t attr = HostAttributesOf(AT_FDCWD, hostPath.c_str(), st);
    if ((attr & shut) != 0) return DosAccessDenied;
    fd = open(hostPath.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosErrorOf(errno, DosAccessDenied);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return DosAccessDenied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

// Every byte written as given, at the descriptor's position; a full disk,
// quota or file-size limit ends it short with 0, as a full DOS disk does.
int HostWriteAll(int fd, const void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    const auto* from = static_cast<const unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t n = write(fd, from + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return 0;
        if (n < 0) return errno;
        if (n == 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

std::uint16_t HostVolume::OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    if (!t.Exists) return DosFileNotFound;
    int fd = -1;
    if (std::uint16_t error = OpenExisting(t.HostPath, fd); error != 0) return error;
    file = std::make_unique<HostFile>(fd);
    return 0;
}

// For a program the drive is served to: a file opened to be read alone,
// whatever its attributes, so long as it is a regular file.
std::uint16_t HostVolume::OpenToRead(const DosPath& path, std::unique_ptr<DosFile>& file) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    if (!t.Exists) return DosFileNotFound;
    int fd = -1;
    if (std::uint16_t error = OpenExisting(t.HostPath, fd, O_RDONLY, AttrDirectory); error != 0) return error;
    file = std::make_unique<HostFile>(fd);
    return 0;
}

// For a program the drive is served to: the host file opened for writing
// too, the same checks made first.
std::uint16_t HostVolume::OpenWrite(const DosPath& path, std::unique_ptr<DosFile>& file) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    if (!t.Exists) return DosFileNotFound;
    int fd = -1;
    if (std::uint16_t error = OpenExisting(t.HostPath, fd, O_RDWR); error != 0) return error;
    file = std::make_unique<HostFile>(fd, true);
    return 0;
}

std::uint16_t HostVolume::Create(const DosPath& path, std::unique_ptr<DosFile>& file) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    // The DOS name in lower case is the new host name; an existing host
    // entry of that name is never replaced. The name is noted now, as the
    // one the file will have.
    std::string host = HostJoinHost(t.ParentHost, HostLower(t.Name));
    int fd = HostCreateRemembered(t.ParentHost, host);
    if (fd < 0) return DosErrorOf(errno, DosAccessDenied);
    HostNoteMade(t.ParentHost, HostLower(t.Name), t.Name);
    file = std::make_unique<HostFile>(fd);
    return 0;
}

// The same file under its name at once, for a program the drive is served
// to; still never over an existing entry.
std::uint16_t HostVolume::CreateNamed(const DosPath& path, std::unique_ptr<DosFile>& file) {
    Target t = Resolve(path);
    if (t.Error != 0) return t.Error;
    std::string host = HostJoinHost(t.ParentHost, HostLower(t.Name));
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorOf(errno, DosAccessDenied);
    HostNoteMade(t.ParentHost, HostLower(t.Name), t.Name);
    file = std::make_unique<HostFile>(fd, true);
    return 0;
}

HostFile::~HostFile() {
    // A file never closed through the DOS view (a program that ends first)
    // gives its descriptor back; a created one stays unnamed.
    if (fd_ >= 0) close(fd_);
}

std::uint16_t HostFile::Read(void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    auto* into = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t n = read(fd_, into + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EBADF ? DosBadHandle : DosReadFault;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Only a file that Create made is written, from its start on, so its zeros
// may stay holes. A full disk or the file-size limit ends the write short,
// as a full DOS disk does: fewer records done and no error.
std::uint16_t HostFile::Write(const void* buffer, std::size_t bytes, std::size_t& done) {
    int error = literal_ ? HostWriteAll(fd_, buffer, bytes, done) : HostWriteKeepingHoles(fd_, buffer, bytes, done);
    if (error == 0) return 0;
    return error == EBADF ? DosBadHandle : DosWriteFault;
}

std::uint16_t HostFile::Close() {
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) return DosBadHandle;
    int unnamed = HostNameCreated(fd);
    if (close(fd) != 0 && unnamed == 0) return errno == EBADF ? DosBadHandle : DosWriteFault;
    if (unnamed == EEXIST) return DosFileExists;
    if (unnamed == ENOSPC || unnamed == EDQUOT) return DosDiskFull;
    if (unnamed == 0) return 0;
    // The host refused the name (its directory gone, the hidden file removed
    // by another program, a file system that renames nothing): nothing kept.
    DosNoteHostCause(unnamed);
    return DosCannotMake;
}

std::uint16_t HostFile::Discard() {
    HostRemoveCreatedOf(fd_);
    return Close();
}

std::int64_t HostFile::Size() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::uint16_t HostFile::Seek(std::int64_t offset) {
    literal_ = true;
    return lseek(fd_, offset, SEEK_SET) < 0 ? DosInvalidFunction : 0;
}

std::uint16_t HostFile::Truncate(std::int64_t size) {
    literal_ = true;
    if (ftruncate(fd_, size) == 0) return 0;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return DosDiskFull;
    return errno == EBADF ? DosBadHandle : DosWriteFault;
}
