// Files through the DOS view: open an existing file, create a new one, move
// records in blocks, close.

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_status.h"
#include "platform/host/host_attributes.h"
#include "platform/host/host_created.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/host_sparse_write.h"
#include "platform/host/names_83.h"

namespace {

std::size_t RecordBytes(const SysFile& file) {
    return file.RecSize == 0 ? 1 : file.RecSize;
}

// DOS opens an existing file for reading and writing, so its attributes
// decide as they would there: only a regular file that is not read-only
// opens. The host file is opened for reading alone, since nothing is written
// through it: a running program, which the host keeps from writers, opens
// too, and a program watching the file sees no write. Opened without
// waiting, in case a pipe or a device took its place meanwhile.
std::uint16_t OpenExisting(const std::string& hostPath, int& fd) {
    struct stat st;
    std::uint8_t attr = HostAttributesOf(AT_FDCWD, hostPath.c_str(), st);
    if ((attr & (AttrDirectory | AttrSystem | AttrReadOnly)) != 0) return DosAccessDenied;
    fd = open(hostPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosErrorOf(errno, DosAccessDenied);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return DosAccessDenied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

}  // namespace

std::uint16_t HostVolume::OpenRead(const DosPath& path, SysFile& file) {
    DosTarget t = DosResolve(path);
    if (t.Error != 0) return t.Error;
    if (t.IsRoot) return DosAccessDenied;
    if (!t.Exists) return DosFileNotFound;
    return OpenExisting(t.HostPath, file.Fd);
}

std::uint16_t HostVolume::Create(const DosPath& path, SysFile& file) {
    DosTarget t = DosResolve(path);
    if (t.Error != 0) return t.Error;
    if (t.IsRoot || t.Exists) return DosAccessDenied;
    if (!DosNewNameAccepted(t.Name)) return DosPathNotFound;
    // The DOS name in lower case is the new host name; an existing host
    // entry of that name is never replaced. The name is noted now, as the
    // one the file will have.
    std::string host = HostJoinHost(t.ParentHost, HostLower(t.Name));
    int fd = HostCreateRemembered(t.ParentHost, host);
    if (fd < 0) return DosErrorOf(errno, DosAccessDenied);
    HostNoteMade(t.ParentHost, HostLower(t.Name), t.Name);
    file.Fd = fd;
    return 0;
}

std::uint16_t HostVolume::Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    auto* into = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t n = read(file.Fd, into + done, bytes - done);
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
std::uint16_t HostVolume::Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) {
    int error = HostWriteKeepingHoles(file.Fd, buffer, bytes, done);
    if (error == 0) return 0;
    return error == EBADF ? DosBadHandle : DosWriteFault;
}

std::uint16_t HostVolume::Close(SysFile& file) {
    int fd = file.Fd;
    file.Fd = -1;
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

std::uint16_t HostVolume::Discard(SysFile& file) {
    HostRemoveCreatedOf(file.Fd);
    return Close(file);
}

std::int64_t HostVolume::FileSize(const SysFile& file) {
    struct stat st {};
    if (fstat(file.Fd, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

namespace {

// A file opened on a drive is the drive's until it is closed.
void Opened(SysFile& file, const DosPath& path, std::uint16_t recSize) {
    file.Drive = path.Drive;
    file.RecSize = recSize == 0 ? 1 : recSize;
}

std::uint16_t OpenRead(SysFile& file, std::string_view name, std::uint16_t recSize) {
    DosPath path = DosExpand(name);
    std::uint16_t error = DosVolumeOf(path.Drive).OpenRead(path, file);
    if (error == 0) Opened(file, path, recSize);
    return error;
}

std::uint16_t Create(SysFile& file, std::string_view name, std::uint16_t recSize) {
    DosPath path = DosExpand(name);
    std::uint16_t error = DosVolumeOf(path.Drive).Create(path, file);
    if (error == 0) Opened(file, path, recSize);
    return error;
}

std::uint16_t ReadBlock(SysFile& file, void* buffer, std::uint16_t count, std::uint16_t& done) {
    std::size_t got = 0;
    std::uint16_t error = DosVolumeOf(file.Drive).Read(file, buffer, count * RecordBytes(file), got);
    done = static_cast<std::uint16_t>(got / RecordBytes(file));
    return error;
}

std::uint16_t WriteBlock(SysFile& file, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    std::size_t put = 0;
    std::uint16_t error = DosVolumeOf(file.Drive).Write(file, buffer, count * RecordBytes(file), put);
    done = static_cast<std::uint16_t>(put / RecordBytes(file));
    return error;
}

std::uint16_t Close(SysFile& file) {
    std::uint16_t error = DosVolumeOf(file.Drive).Close(file);
    file.Fd = -1;
    file.Drive = -1;
    return error;
}

}  // namespace

void SysOpenRead(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check,
                 const std::source_location& where) {
    DosFinish(OpenRead(file, name, recSize), check, where);
}

void SysCreate(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check,
               const std::source_location& where) {
    DosFinish(Create(file, name, recSize), check, where);
}

void SysReadBlock(SysFile& file, void* buffer, std::uint16_t count, std::uint16_t& done,
                  const std::source_location& where) {
    DosFinish(ReadBlock(file, buffer, count, done), IoCheck::Stop, where);
}

void SysWriteBlock(SysFile& file, const void* buffer, std::uint16_t count, std::uint16_t& done,
                   const std::source_location& where) {
    DosFinish(WriteBlock(file, buffer, count, done), IoCheck::Stop, where);
}

void SysClose(SysFile& file, IoCheck check, const std::source_location& where) {
    std::uint16_t error = Close(file);
    bool unnamed = error == DosFileExists || error == DosDiskFull || error == DosCannotMake;
    DosFinish(error, unnamed ? IoCheck::Unguarded : check, where);
}

std::uint16_t SysCopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done,
                          const std::source_location& where) {
    std::uint16_t error = DosVolumeOf(to.Drive).CopyData(from, to, most, done);
    if (error == DosInvalidFunction || error == DosDiskFull) return error;
    DosFinish(error, IoCheck::Stop, where);
    return 0;
}

void SysDiscard(SysFile& file, const std::source_location& where) {
    std::uint16_t error = DosVolumeOf(file.Drive).Discard(file);
    file.Fd = -1;
    file.Drive = -1;
    DosFinish(error, IoCheck::Stop, where);
}
