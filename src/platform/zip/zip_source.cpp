// libzip's sources over host files, the archive's commit, and a caller's
// stream. One callback serves them all, by what its context holds.

#include "platform/zip/zip_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/zip/zip_temp.h"

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

bool IsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

struct SourceContext {
    // Reading a host file.
    int Fd = -1;
    std::uint64_t Size = 0;
    std::time_t Modified = 0;
    std::uint64_t Position = 0;
    std::vector<unsigned char> Buffer;
    std::uint64_t BufferAt = 0;
    std::size_t BufferLength = 0;
    // Writing a new archive (null when only read).
    ZipCommitPlan* Plan = nullptr;
    ZipTemp Temp;
    std::uint64_t WritePosition = 0;
    std::uint64_t WriteEnd = 0;
    // Reading a caller's stream (null for a file).
    ZipInput* Input = nullptr;

    zip_error_t Error {};

    SourceContext() { zip_error_init(&Error); }
    SourceContext(const SourceContext&) = delete;
    SourceContext& operator=(const SourceContext&) = delete;
    ~SourceContext() {
        ZipTempDiscard(Temp);
        if (Fd >= 0) close(Fd);
        zip_error_fini(&Error);
    }

    zip_int64_t Fail(int zipError, int systemError) {
        zip_error_set(&Error, zipError, systemError);
        return -1;
    }
};

zip_int64_t ReadFile(SourceContext& c, unsigned char* out, zip_uint64_t length) {
    std::uint64_t want = std::min<std::uint64_t>(length, c.Size - std::min(c.Size, c.Position));
    std::uint64_t done = 0;
    while (done < want) {
        std::uint64_t at = c.Position + done;
        if (at >= c.BufferAt && at < c.BufferAt + c.BufferLength) {
            std::size_t from = static_cast<std::size_t>(at - c.BufferAt);
            std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(want - done, c.BufferLength - from));
            std::memcpy(out + done, c.Buffer.data() + from, take);
            done += take;
            continue;
        }
        bool direct = want - done >= kReadAhead;
        if (!direct && c.Buffer.empty()) c.Buffer.resize(kReadAhead);
        unsigned char* into = direct ? out + done : c.Buffer.data();
        std::size_t count = direct ? static_cast<std::size_t>(want - done)
                                   : static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, c.Size - at));
        ssize_t got = pread(c.Fd, into, count, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return c.Fail(ZIP_ER_READ, errno);
        if (got == 0) break;  // shorter than it was: libzip meets the end early
        if (direct) {
            done += static_cast<std::uint64_t>(got);
        } else {
            c.BufferAt = at;
            c.BufferLength = static_cast<std::size_t>(got);
        }
    }
    c.Position += done;
    return static_cast<zip_int64_t>(done);
}

zip_int64_t BeginWrite(SourceContext& c) {
    if (!ZipTempCreate(c.Plan->Path, c.Temp)) {
        if (IsFull(errno)) c.Plan->Status = ZipStatus::DiskFull;
        return c.Fail(ZIP_ER_TMPOPEN, errno);
    }
    c.WritePosition = 0;
    c.WriteEnd = 0;
    return 0;
}

zip_int64_t Write(SourceContext& c, const unsigned char* data, zip_uint64_t length) {
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t put = pwrite(c.Temp.Fd, data + done, static_cast<std::size_t>(length - done),
                             static_cast<off_t>(c.WritePosition + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            int error = put < 0 ? errno : ENOSPC;
            if (IsFull(error)) c.Plan->Status = ZipStatus::DiskFull;
            return c.Fail(ZIP_ER_WRITE, error);
        }
        done += static_cast<std::uint64_t>(put);
    }
    c.WritePosition += done;
    c.WriteEnd = std::max(c.WriteEnd, c.WritePosition);
    return static_cast<zip_int64_t>(done);
}

void SyncDirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

zip_int64_t CommitWrite(SourceContext& c) {
    ZipCommitPlan& plan = *c.Plan;
    if (fsync(c.Temp.Fd) != 0) {
        int error = errno;
        plan.Status = IsFull(error) ? ZipStatus::DiskFull : ZipStatus::WriteFailed;
        return c.Fail(ZIP_ER_WRITE, error);
    }
    struct stat old {};
    if (fstat(plan.ArchiveFd, &old) == 0) {
        (void)fchown(c.Temp.Fd, old.st_uid, old.st_gid);  // may be refused to a user; the mode still follows
        (void)fchmod(c.Temp.Fd, old.st_mode & 07777);
    }
    if (flock(plan.ArchiveFd, LOCK_EX | LOCK_NB) != 0) {
        plan.Status = ZipStatus::Held;
        return c.Fail(ZIP_ER_RENAME, EWOULDBLOCK);
    }
    if (!ZipStampHolds(plan.Path, plan.Expected)) {
        flock(plan.ArchiveFd, LOCK_UN);
        plan.Status = ZipStatus::Changed;
        return c.Fail(ZIP_ER_CHANGED, 0);
    }
    if (rename(c.Temp.Path.c_str(), plan.Path.c_str()) != 0) {
        int error = errno;
        flock(plan.ArchiveFd, LOCK_UN);
        plan.Status = ZipStatus::WriteFailed;
        return c.Fail(ZIP_ER_RENAME, error);
    }
    SyncDirectoryOf(plan.Path);
    flock(plan.ArchiveFd, LOCK_UN);
    // Held, the new archive is never unlocked: another committer that read
    // it between the rename and a later lock would write it.
    if (!plan.Held) flock(c.Temp.Fd, LOCK_UN);
    plan.NewFd = c.Temp.Fd;
    c.Temp = ZipTemp();
    return 0;
}

// libzip removes an archive that loses its last entry; a drive's archive
// stays, as the archive of no entries: its end record alone, 22 bytes of
// which all but the signature are zero.
zip_int64_t KeepEmpty(SourceContext& c) {
    static const unsigned char kEmptyArchive[22] = {'P', 'K', 5, 6};
    if (BeginWrite(c) < 0) return -1;
    if (Write(c, kEmptyArchive, sizeof kEmptyArchive) < 0 || CommitWrite(c) < 0) {
        ZipTempDiscard(c.Temp);
        return -1;
    }
    return 0;
}

zip_int64_t Stat(SourceContext& c, void* data, zip_uint64_t length) {
    zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &c.Error);
    if (st == nullptr) return -1;
    zip_stat_init(st);
    if (c.Input == nullptr) {
        st->size = c.Size;
        st->mtime = c.Modified;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    }
    return sizeof(*st);
}

zip_int64_t Supports(const SourceContext& c) {
    if (c.Input != nullptr) return ZIP_SOURCE_SUPPORTS_READABLE;
    zip_int64_t commands = ZIP_SOURCE_SUPPORTS_SEEKABLE;
    if (c.Plan != nullptr) {
        commands |= ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    }
    return commands;
}

zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& c = *static_cast<SourceContext*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            c.Position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            if (c.Input != nullptr) {
                long got = c.Input->Read(data, static_cast<std::size_t>(length));
                return got < 0 ? c.Fail(ZIP_ER_READ, EIO) : got;
            }
            return ReadFile(c, static_cast<unsigned char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
            return Stat(c, data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&c.Error, data, length);
        case ZIP_SOURCE_FREE:
            delete &c;
            return 0;
        case ZIP_SOURCE_SEEK: {
            zip_int64_t at = zip_source_seek_compute_offset(c.Position, c.Size, data, length, &c.Error);
            if (at < 0) return -1;
            c.Position = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(c.Position);
        case ZIP_SOURCE_SUPPORTS:
            return Supports(c);
        case ZIP_SOURCE_BEGIN_WRITE:
            return BeginWrite(c);
        case ZIP_SOURCE_WRITE:
            return Write(c, static_cast<const unsigned char*>(data), length);
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_int64_t at = zip_source_seek_compute_offset(c.WritePosition, c.WriteEnd, data, length, &c.Error);
            if (at < 0) return -1;
            c.WritePosition = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(c.WritePosition);
        case ZIP_SOURCE_COMMIT_WRITE:
            return CommitWrite(c);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            ZipTempDiscard(c.Temp);
            return 0;
        case ZIP_SOURCE_REMOVE:
            return KeepEmpty(c);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 1;
        default:
            return c.Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_source_t* Made(SourceContext* context, zip_error_t* error) {
    zip_source_t* source = zip_source_function_create(Callback, context, error);
    if (source == nullptr) delete context;
    return source;
}

SourceContext* FileContext(int fd, zip_error_t* error) {
    struct stat st {};
    int own = fstat(fd, &st) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        return nullptr;
    }
    auto* context = new SourceContext();
    context->Fd = own;
    context->Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    context->Modified = st.st_mtim.tv_sec;
    return context;
}

}  // namespace

zip_source_t* ZipFileSource(int fd, zip_error_t* error) {
    SourceContext* context = FileContext(fd, error);
    return context != nullptr ? Made(context, error) : nullptr;
}

zip_source_t* ZipArchiveSource(int fd, ZipCommitPlan& plan, zip_error_t* error) {
    SourceContext* context = FileContext(fd, error);
    if (context == nullptr) return nullptr;
    context->Plan = &plan;
    return Made(context, error);
}

zip_source_t* ZipStreamSource(ZipInput& input, zip_error_t* error) {
    auto* context = new SourceContext();
    context->Input = &input;
    return Made(context, error);
}
