// A ZIP archive as a drive: its directories named for DOS, its files read,
// each change one commit of the archive.

#include "platform/dos/dos_zip_volume.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dos_time.h"
#include "common/kernel_copy_errors.h"
#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_listed_search.h"
#include "platform/host/host_aliases.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/names_83.h"
#include "platform/zip/zip_archive.h"

namespace {

// One entry of a directory with the DOS name it was given; its stored name
// kept in the directory's pool.
struct ZipDosName {
    std::int64_t Size = 0;
    std::uint32_t Time = 0;
    std::uint32_t StoredAt = 0;  // in ZipDosDirectory::Pool
    std::uint16_t StoredLength = 0;
    std::uint8_t Attr = 0;
    char Dos[13] = {};
    unsigned Alias = 0;  // the alias number the name was made from, 0 for a name of its own
};

// A directory's entries by DOS name, as named for one reading of the archive.
struct ZipDosDirectory {
    ZipPath Path;
    std::uint64_t Generation = 0;
    std::uint32_t OwnTime = DosFirstDate;
    std::vector<ZipDosName> Names;  // in DOS-name order
    std::string Pool;

    std::string_view StoredOf(const ZipDosName& name) const {
        return std::string_view(Pool).substr(name.StoredAt, name.StoredLength);
    }
};

// A stored name that DOS itself could have written: upper case, 8.3, of
// name characters or the bytes from 80h that code page 437 gives letters
// and signs (a first byte E5h marks a deleted entry on DOS, so it is not one).
bool StoredDosName(std::string_view stored) {
    if (stored.empty() || static_cast<unsigned char>(stored[0]) == 0xE5) return false;
    std::string plain(stored);
    for (char& c : plain) {
        if (static_cast<unsigned char>(c) >= 0x80) c = 'X';
    }
    return HostValid83(plain) && HostUpper(plain) == plain;
}

std::uint32_t TimeOf(const ZipFacts& facts) { return std::uint32_t(facts.DosDate) << 16 | facts.DosTime; }

// The attribute byte: the DOS one of an entry made on DOS or Windows.
std::uint8_t AttrOf(const ZipEntry& e) {
    std::uint8_t dos = e.Facts.MadeOnDos() ? static_cast<std::uint8_t>(e.Facts.ExternalAttributes & 0xFF) : 0;
    if (e.Directory) return static_cast<std::uint8_t>(AttrDirectory | (dos & (AttrHidden | AttrSystem)));
    if (!e.Facts.MadeOnDos()) return AttrArchive;
    return static_cast<std::uint8_t>(dos & (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive));
}

std::uint32_t DosNow() {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return DosFirstDate;
    return DosPackTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
}

ZipNewFacts NewFacts(std::uint8_t attr) {
    std::uint32_t now = DosNow();
    ZipNewFacts facts;
    facts.DosDate = static_cast<std::uint16_t>(now >> 16);
    facts.DosTime = static_cast<std::uint16_t>(now & 0xFFFF);
    facts.Attributes = attr;
    return facts;
}

// The DOS code of a library status, its cause noted.
std::uint16_t CodeOf(ZipStatus status) {
    switch (status) {
        case ZipStatus::Ok:
            return 0;
        case ZipStatus::FileNotFound:
            return DosFileNotFound;
        case ZipStatus::PathNotFound:
        case ZipStatus::NotADirectory:
            return DosPathNotFound;
        case ZipStatus::BadName:
            DosNoteCause(SysCause::BadName);
            return DosPathNotFound;
        case ZipStatus::DiskFull:
            return DosDiskFull;
        case ZipStatus::ReadOnly:
            DosNoteCause(SysCause::ZipReadOnly);
            return DosAccessDenied;
        case ZipStatus::Encrypted:
            DosNoteCause(SysCause::ZipEncrypted);
            return DosAccessDenied;
        case ZipStatus::UnknownMethod:
            DosNoteCause(SysCause::ZipUnknownMethod);
            return DosAccessDenied;
        case ZipStatus::Damaged:
            DosNoteCause(SysCause::ZipDamaged);
            return DosAccessDenied;
        case ZipStatus::Changed:
        case ZipStatus::Held:
            DosNoteCause(SysCause::ZipChanged);
            return DosAccessDenied;
        default:
            return DosAccessDenied;
    }
}

// A commit that another program's change or commit beat is made again on
// the archive as that program left it, a few times.
template <typename Change>
ZipStatus Committed(Change change) {
    ZipStatus status = ZipStatus::Changed;
    for (int attempt = 0; attempt < 3 && (status == ZipStatus::Changed || status == ZipStatus::Held); ++attempt) {
        status = change();
    }
    return status;
}

// An open entry of the archive, read where it was left.
class ZipReadFile final : public DosFile {
public:
    explicit ZipReadFile(ZipReader reader) : reader_(std::move(reader)) {}

    std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        ZipStatus status = reader_.Read(at_, buffer, bytes, done);
        at_ += done;
        return status == ZipStatus::Ok ? 0 : DosReadFault;
    }
    std::uint16_t Write(const void*, std::size_t, std::size_t& done) override {
        done = 0;
        return DosAccessDenied;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(reader_.Size()); }
    std::uint16_t Seek(std::int64_t offset) override {
        if (offset < 0) return DosInvalidFunction;
        at_ = static_cast<std::uint64_t>(offset);
        return 0;
    }
    std::uint16_t Close() override { return 0; }
    std::uint16_t Discard() override { return 0; }

private:
    ZipReader reader_;
    std::uint64_t at_ = 0;
};

class ZipVolume;

// A file being written: its bytes in a scratch file with no name, beside the
// archive, read and written at any position; the close puts it into the
// archive in one commit, as a new entry (a file that Create made) or as the
// new bytes of the entry it was opened from, when they changed.
class ZipWriteFile final : public DosFile {
public:
    enum class Ends : std::uint8_t { AddsEntry, ReplacesEntry };
    ZipWriteFile(ZipVolume& volume, Ends ends, ZipPath path, std::string dosName, std::uint8_t attr, int scratch)
        : volume_(volume), ends_(ends), path_(std::move(path)), dosName_(std::move(dosName)), attr_(attr),
          fd_(scratch) {}
    ~ZipWriteFile() override {
        if (fd_ >= 0) close(fd_);
    }
    ZipWriteFile(const ZipWriteFile&) = delete;
    ZipWriteFile& operator=(const ZipWriteFile&) = delete;

    std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        auto* to = static_cast<unsigned char*>(buffer);
        while (done < bytes) {
            ssize_t got = read(fd_, to + done, bytes - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return DosReadFault;
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return 0;
    }
    // A full disk ends the write short, without an error.
    std::uint16_t Write(const void* buffer, std::size_t bytes, std::size_t& done) override {
        done = 0;
        const auto* from = static_cast<const unsigned char*>(buffer);
        while (done < bytes) {
            ssize_t put = write(fd_, from + done, bytes - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        changed_ = changed_ || done > 0;
        return 0;
    }
    std::int64_t Size() override {
        struct stat st {};
        return fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    std::uint16_t Seek(std::int64_t offset) override {
        if (offset < 0) return DosInvalidFunction;
        return lseek(fd_, offset, SEEK_SET) < 0 ? DosInvalidFunction : 0;
    }
    std::uint16_t Truncate(std::int64_t size) override {
        if (size < 0) return DosAccessDenied;
        if (ftruncate(fd_, size) != 0) return KernelCopyDiskFull(errno) ? DosDiskFull : DosWriteFault;
        changed_ = true;
        return 0;
    }
    int HostDescriptor() const override { return fd_; }
    // From a host file inside the kernel: up to most bytes, from the
    // source's position to the end of the scratch file.
    std::uint16_t CopyIn(DosFile& from, std::int64_t most, std::int64_t& done) override {
        done = 0;
        int source = from.HostDescriptor();
        if (source < 0) return DosInvalidFunction;
        while (done < most) {
            ssize_t moved = copy_file_range(source, nullptr, fd_, nullptr, static_cast<std::size_t>(most - done), 0);
            if (moved < 0 && errno == EINTR) continue;
            if (moved < 0 && done == 0 && KernelCopyNotForThese(errno)) return DosInvalidFunction;
            if (moved < 0) return KernelCopyDiskFull(errno) ? DosDiskFull : DosWriteFault;
            if (moved == 0) break;
            done += moved;
        }
        changed_ = changed_ || done > 0;
        return 0;
    }
    std::uint16_t Close() override;
    std::uint16_t Discard() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return 0;
    }

private:
    ZipVolume& volume_;
    Ends ends_;
    ZipPath path_;
    std::string dosName_;
    std::uint8_t attr_;
    int fd_;
    bool changed_ = false;
};

class ZipVolume final : public DosVolume {
public:
    ZipVolume(std::unique_ptr<ZipArchive> archive, std::string path)
        : DosVolume(std::move(path)), archive_(std::move(archive)) {}

    std::uint16_t Lookup(const DosPath& path, DosNode& node) override {
        if (path.Parts.empty()) {
            node = DosNode{archive_->Health() == ZipStatus::Ok || Fresh(), AttrDirectory};
            return 0;
        }
        ZipPath stored;
        ZipDosName entry;
        std::uint16_t error = Find(path, path.Parts.size(), stored, &entry);
        if (error == DosFileNotFound) return 0;
        if (error != 0) return error;
        node = DosNode{true, entry.Attr};
        return 0;
    }

    // "." and ".." first in a subdirectory, then the entries by DOS name, as
    // the other drives hand them out.
    std::uint16_t StartSearch(const DosPath& dirPath, std::string_view mask, std::uint8_t attr,
                              std::unique_ptr<DosSearch>& search) override {
        std::shared_ptr<const ZipDosDirectory> dir;
        if (std::uint16_t error = DirectoryOf(dirPath, nullptr, &dir); error != 0) return error;
        FcbName fcb = HostFcbForm(mask);
        std::vector<const char*> dots;
        if (!dir->Path.empty() && (attr & AttrDirectory) != 0) {
            for (const char* dot : {".", ".."}) {
                if (HostMaskMatches(fcb, HostFcbForm(dot))) dots.push_back(dot);
            }
        }
        std::vector<std::uint32_t> matches;
        for (std::uint32_t i = 0; i < dir->Names.size(); ++i) {
            const ZipDosName& e = dir->Names[i];
            if (HostSearchWants(e.Attr, attr) && HostMaskMatches(fcb, HostFcbForm(e.Dos))) matches.push_back(i);
        }
        std::size_t count = dots.size() + matches.size();
        search = DosMakeListedSearch(count, [this, dir = std::move(dir), matches = std::move(matches),
                                             dots = std::move(dots)](std::size_t i, SysSearchRec& rec) {
            if (i < dots.size()) {
                rec.Attr = AttrDirectory;
                rec.Size = 0;
                rec.Time = dir->OwnTime;
                CsAssign(rec.Name, dots[i]);
                return;
            }
            const ZipDosName& e = dir->Names[matches[i - dots.size()]];
            HandOut(*dir, e);
            rec.Attr = e.Attr;
            rec.Size = e.Size;
            rec.Time = e.Time;
            CsAssign(rec.Name, e.Dos);
        });
        return 0;
    }

    bool CwdView(std::vector<DosPart>& parts) override {
        // The current directory is kept as stored names; each is seen by the
        // DOS name it has now.
        ZipPath at;
        for (const std::string& stored : cwd_) {
            std::shared_ptr<const ZipDosDirectory> dir = Named(at);
            const ZipDosName* found = nullptr;
            for (const ZipDosName& n : dir->Names) {
                if (dir->StoredOf(n) == stored && (n.Attr & AttrDirectory) != 0) found = &n;
            }
            if (found == nullptr) {
                parts.clear();
                return false;
            }
            parts.push_back(DosPart{found->Dos, stored});
            at.push_back(stored);
        }
        return true;
    }

    std::uint16_t ChangeDir(const DosPath& path) override {
        ZipPath stored;
        if (std::uint16_t error = DirectoryOf(path, &stored, nullptr); error != 0) return error;
        cwd_ = std::move(stored);
        return 0;
    }
    void ToRoot() override { cwd_.clear(); }

    std::uint16_t OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        ZipPath stored;
        if (std::uint16_t error = Find(path, path.Parts.size(), stored, nullptr); error != 0) return error;
        ZipReader reader;
        if (std::uint16_t error = CodeOf(archive_->OpenFile(stored, reader)); error != 0) return error;
        file = std::make_unique<ZipReadFile>(std::move(reader));
        return 0;
    }

    std::uint16_t Create(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        ZipPath stored;
        if (std::uint16_t error = NewPath(path, stored); error != 0) return error;
        int scratch = -1;
        if (std::uint16_t error = Scratch(scratch); error != 0) return error;
        file = std::make_unique<ZipWriteFile>(*this, ZipWriteFile::Ends::AddsEntry, std::move(stored),
                                              path.Parts.back().Name, AttrArchive, scratch);
        return 0;
    }

    // For a served program, which looks for the file by its name while it
    // writes it: the empty entry is committed at once, and the bytes written
    // replace it at the close, each step one commit.
    std::uint16_t CreateNamed(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        ZipPath stored;
        if (std::uint16_t error = NewPath(path, stored); error != 0) return error;
        int scratch = -1;
        if (std::uint16_t error = Scratch(scratch); error != 0) return error;
        if (std::uint16_t error = AddNew(stored, path.Parts.back().Name, scratch); error != 0) {
            close(scratch);
            return error;
        }
        file = std::make_unique<ZipWriteFile>(*this, ZipWriteFile::Ends::ReplacesEntry, std::move(stored),
                                              path.Parts.back().Name, AttrArchive, scratch);
        return 0;
    }

    // An existing file for a served program to write anywhere in: its bytes
    // copied into a scratch file, which the close commits when they changed.
    std::uint16_t OpenWrite(const DosPath& path, std::unique_ptr<DosFile>& file) override {
        ZipPath stored;
        ZipDosName entry;
        if (std::uint16_t error = Find(path, path.Parts.size(), stored, &entry); error != 0) return error;
        ZipReader reader;
        if (std::uint16_t error = CodeOf(archive_->OpenFile(stored, reader)); error != 0) return error;
        int scratch = -1;
        if (std::uint16_t error = Scratch(scratch); error != 0) return error;
        if (std::uint16_t error = CopyInto(reader, scratch); error != 0) {
            close(scratch);
            return error;
        }
        file = std::make_unique<ZipWriteFile>(*this, ZipWriteFile::Ends::ReplacesEntry, std::move(stored),
                                              path.Parts.back().Name, entry.Attr, scratch);
        return 0;
    }

    // The new bytes of an existing entry, in one commit; it gets today's date
    // and the archive bit, as DOS gives a file written.
    std::uint16_t Replace(const ZipPath& stored, std::uint8_t attr, int fd) {
        std::uint8_t kept = static_cast<std::uint8_t>((attr & (AttrReadOnly | AttrHidden | AttrSystem)) | AttrArchive);
        ZipStatus status = Committed([&] { return archive_->ReplaceFile(stored, fd, NewFacts(kept)); });
        named_.clear();
        return CodeOf(status);
    }

    // The whole file, in one commit; a name another program took meanwhile
    // is 80 and a full disk 39, nothing added either way.
    std::uint16_t AddNew(const ZipPath& stored, const std::string& dosName, int fd) {
        ZipStatus status = Committed([&] { return archive_->AddFile(stored, fd, NewFacts(AttrArchive)); });
        if (status == ZipStatus::Exists) return DosFileExists;
        if (status == ZipStatus::Ok) Made(stored, dosName);
        return CodeOf(status);
    }

    std::uint16_t Rename(const DosPath& from, const DosPath& to) override {
        ZipPath old;
        if (std::uint16_t error = Find(from, from.Parts.size(), old, nullptr); error != 0) return error;
        ZipPath stored;
        if (std::uint16_t error = NewPath(to, stored); error != 0) return error;
        ZipStatus status = Committed([&] { return archive_->Rename(old, stored); });
        if (status == ZipStatus::Ok) Made(stored, to.Parts.back().Name);
        return status == ZipStatus::Exists ? DosAccessDenied : CodeOf(status);
    }

    std::uint16_t Erase(const DosPath& path) override {
        ZipPath stored;
        if (std::uint16_t error = Find(path, path.Parts.size(), stored, nullptr); error != 0) return error;
        return CodeOf(Committed([&] { return archive_->Delete(stored); }));
    }

    std::uint16_t MakeDir(const DosPath& path) override {
        ZipPath stored;
        if (std::uint16_t error = NewPath(path, stored); error != 0) return error;
        ZipStatus status = Committed([&] { return archive_->MakeDir(stored, NewFacts(AttrDirectory)); });
        if (status == ZipStatus::Ok) Made(stored, path.Parts.back().Name);
        return status == ZipStatus::Exists ? DosAccessDenied : CodeOf(status);
    }

    std::uint16_t RemoveDir(const DosPath& path) override {
        ZipPath stored;
        if (std::uint16_t error = Find(path, path.Parts.size(), stored, nullptr); error != 0) return error;
        return CodeOf(Committed([&] { return archive_->RemoveDir(stored); }));
    }

    // A read-only archive: its file or directory may not be written, or it
    // lies on a read-only mount; a damaged one cannot be written either.
    std::uint16_t WriteRefusal() override {
        if (!archive_->ReadOnly()) return 0;
        DosNoteCause(archive_->ReadOnlyWhy() == ZipReadOnlyWhy::ReadOnlyMount ? SysCause::ReadOnlyMount
                                                                             : SysCause::ZipReadOnly);
        return DosAccessDenied;
    }

    // What the archive may grow into, and that with the archive itself.
    std::int64_t FreeBytes() override { return archive_->ReadOnly() ? 0 : archive_->FreeBytes(); }
    // The disk that holds the archive, which the archive grows into: its
    // size does not move with what other programs write there.
    std::int64_t TotalBytes() override {
        return std::max(static_cast<std::int64_t>(archive_->SizeBytes()), archive_->HostBytes());
    }

    // No emulator mounts an archive by itself: a run reaches it through the
    // served view alone.
    DosEmulatorMount EmulatorMount() override { return DosEmulatorMount{}; }
    DosEmulatorName EmulatorName(const DosPath&) override { return DosEmulatorName{}; }

    // What another program did meanwhile is read afresh by the archive; the
    // names given stay.
    void TakeBack() override { named_.clear(); }

    // Served, the archive stays this dosfm's through the whole run: the lock
    // is kept across the program's commits, so another dosfm that writes it
    // meanwhile is refused rather than have its change lost under a commit
    // made from what was read before it. When another holds it already, the
    // program's writes are refused as changes of another program are.
    void Serving(bool serving) override { (void)archive_->Hold(serving); }

private:
    friend class ZipWriteFile;

    // A scratch file beside the archive for a file's bytes.
    std::uint16_t Scratch(int& fd) {
        fd = archive_->ScratchFile();
        if (fd >= 0) return 0;
        if (KernelCopyDiskFull(errno)) return DosDiskFull;
        DosNoteHostCause(errno);
        return DosAccessDenied;
    }

    // An entry's bytes into the scratch file, which is left at its start.
    static std::uint16_t CopyInto(ZipReader& reader, int fd) {
        std::vector<unsigned char> buffer(64 * 1024);
        std::uint64_t at = 0;
        for (;;) {
            std::size_t done = 0;
            if (CodeOf(reader.Read(at, buffer.data(), buffer.size(), done)) != 0) return DosReadFault;
            if (done == 0) break;
            std::size_t put = 0;
            while (put < done) {
                ssize_t n = write(fd, buffer.data() + put, done - put);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return KernelCopyDiskFull(errno) ? DosDiskFull : DosWriteFault;
                put += static_cast<std::size_t>(n);
            }
            at += done;
        }
        return lseek(fd, 0, SEEK_SET) == 0 ? 0 : DosWriteFault;
    }

    // Whether the archive can be read now (gone, it may be back).
    bool Fresh() {
        archive_->Refresh();
        return archive_->Health() == ZipStatus::Ok;
    }

    // The key of a directory's names handed out: its stored path.
    static std::string KeyOf(const ZipPath& path) {
        std::string key;
        for (const std::string& name : path) key += name + "/";
        return key;
    }

    // A name handed out (listed, or met on a path) keeps naming its entry
    // for the run. Only names handed out are kept: a listing hands out its
    // first screenfuls, whatever the size of the directory.
    void HandOut(const ZipDosDirectory& dir, const ZipDosName& name) {
        HostGivenNames& given = given_[KeyOf(dir.Path)];
        std::string_view stored = dir.StoredOf(name);
        if (given.OfHost(stored) == nullptr) given.Give(stored, HostGivenName{HostKeyOf(name.Dos), name.Alias});
    }

    // A new name made through the DOS view names its entry from now on.
    void Made(const ZipPath& stored, const std::string& dosName) {
        ZipPath dir(stored.begin(), stored.end() - 1);
        given_[KeyOf(dir)].Give(stored.back(), HostGivenName{HostKeyOf(dosName), 0});
        named_.clear();
    }

    // Names one directory's entries: stored DOS names as they are, the rest
    // by the rules of long host names, names handed out before kept. One
    // pass over the tree's directory, each entry kept as its compact record
    // alone, so a directory of any size costs its names and a few words.
    std::shared_ptr<const ZipDosDirectory> NameDirectory(const ZipPath& path) {
        auto dir = std::make_shared<ZipDosDirectory>();
        dir->Path = path;
        dir->Generation = archive_->Generation();
        if (!path.empty()) {
            ZipEntry own;
            if (archive_->Stat(path, own) == ZipStatus::Ok && !own.Implied) dir->OwnTime = TimeOf(own.Facts);
        }
        HostGivenNames& given = given_[KeyOf(path)];
        HostDirectory host;
        std::vector<std::uint32_t> byHost;  // dir->Names[] of each host entry, in the order added
        bool added = true;
        ZipStatus listed = archive_->Visit(path, [&](const ZipEntry& e) {
            if (e.Name.size() > HostEntry::MaxHostLength) return true;
            auto at = static_cast<std::uint32_t>(dir->Names.size());
            AddRecord(*dir, e);
            std::string_view stored = dir->StoredOf(dir->Names.back());
            const HostGivenName* had = given.OfHost(stored);
            HostNameKey own;
            if (had == nullptr && !e.Facts.Utf8 && StoredDosName(stored) && !(HostOwnName(stored, own) && own == HostKeyOf(stored))) {
                // A stored DOS name that the host rules cannot make (its
                // bytes from 80h) is its own, unless handed out already.
                std::string_view other;
                if (!given.HostOf(HostKeyOf(stored), other)) given.Give(stored, HostGivenName{HostKeyOf(stored), 0});
                had = given.OfHost(stored);
            }
            if (had != nullptr && had->Alias == 0 && !(HostOwnName(stored, own) && own == had->Name)) {
                SetDos(dir->Names.back(), had->Name, 0);
                return true;
            }
            added = added && HostAddEntry(host, stored, e.Directory ? DT_DIR : DT_REG);
            byHost.push_back(at);
            return added;
        });
        if (listed != ZipStatus::Ok || !added || !HostNameEntries(host, &given)) {
            dir->Names.clear();
            return dir;
        }
        std::size_t k = 0;
        HostEachEntry(host, [&](HostEntry h, std::size_t) {
            ZipDosName& n = dir->Names[byHost[k++]];
            if (h.Naming() != HostNaming::Own && h.Naming() != HostNaming::Alias) return;
            SetDos(n, h.HostName(), h.Naming() == HostNaming::Alias ? h.AliasNumber() : 0);
        });
        // Those left without a name (every alias of their stem taken) are not listed.
        dir->Names.erase(std::remove_if(dir->Names.begin(), dir->Names.end(),
                                        [](const ZipDosName& n) { return n.Dos[0] == 0; }),
                         dir->Names.end());
        dir->Names.shrink_to_fit();
        std::sort(dir->Names.begin(), dir->Names.end(),
                  [](const ZipDosName& a, const ZipDosName& b) { return std::strcmp(a.Dos, b.Dos) < 0; });
        // What the naming took for a while (the records grown by doubling)
        // goes back to the system rather than stay the program's.
        malloc_trim(0);
        return dir;
    }

    static void AddRecord(ZipDosDirectory& dir, const ZipEntry& e) {
        ZipDosName& n = dir.Names.emplace_back();
        n.Attr = AttrOf(e);
        n.Time = e.Implied ? DosFirstDate : TimeOf(e.Facts);
        n.Size = e.Directory ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(e.Facts.Size, INT64_MAX));
        n.StoredAt = static_cast<std::uint32_t>(dir.Pool.size());
        n.StoredLength = static_cast<std::uint16_t>(e.Name.size());
        dir.Pool += e.Name;
    }

    static void SetDos(ZipDosName& n, const HostNameKey& name, unsigned alias) {
        n.Alias = alias;
        char text[12];
        std::size_t length = HostKeyText(name, text);
        std::memcpy(n.Dos, text, length);
        n.Dos[length] = 0;
    }

    // The named directory at a stored path, among the last few named, each
    // named afresh once the archive was read again.
    std::shared_ptr<const ZipDosDirectory> Named(const ZipPath& path) {
        archive_->Refresh();
        std::uint64_t generation = archive_->Generation();
        for (auto it = named_.begin(); it != named_.end(); ++it) {
            if ((*it)->Path == path && (*it)->Generation == generation) {
                named_.splice(named_.begin(), named_, it);
                return named_.front();
            }
        }
        named_.push_front(NameDirectory(path));
        if (named_.size() > KeptDirectories) named_.pop_back();
        return named_.front();
    }

    // Follows the first count parts of the path by their DOS names; 0 with
    // stored set to their stored names and entry (when given) to the last
    // one's, else 3 for a directory on the way that is missing or a file, 2
    // for a last part that is not there.
    std::uint16_t Find(const DosPath& path, std::size_t count, ZipPath& stored, ZipDosName* entry) {
        stored.clear();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<const ZipDosDirectory> dir = Named(stored);
            auto at = std::lower_bound(dir->Names.begin(), dir->Names.end(), path.Parts[i].Name,
                                       [](const ZipDosName& n, const std::string& key) { return n.Dos < key; });
            bool found = at != dir->Names.end() && path.Parts[i].Name == at->Dos;
            bool last = i + 1 == count;
            if (!found) return last ? DosFileNotFound : DosPathNotFound;
            if (!last && (at->Attr & AttrDirectory) == 0) return DosPathNotFound;
            HandOut(*dir, *at);
            stored.emplace_back(dir->StoredOf(*at));
            if (last && entry != nullptr) *entry = *at;
        }
        return 0;
    }

    // The stored path of a new entry: its directory's stored names and the
    // DOS name itself, as PKZIP stored the names it made.
    std::uint16_t NewPath(const DosPath& path, ZipPath& stored) {
        DosPath dir = path;
        dir.Parts.pop_back();
        if (DirectoryOf(dir, &stored, nullptr) != 0) return DosPathNotFound;
        stored.push_back(path.Parts.back().Name);
        return 0;
    }

    // The directory the path names: 0 with its stored names and its named
    // entries set (each when asked for), else 3.
    std::uint16_t DirectoryOf(const DosPath& path, ZipPath* storedPath, std::shared_ptr<const ZipDosDirectory>* dir) {
        ZipPath stored;
        ZipDosName entry;
        std::size_t count = path.Parts.size();
        if (count == 0 && !Fresh()) return DosPathNotFound;
        if (Find(path, count, stored, &entry) != 0) return DosPathNotFound;
        if (count > 0 && (entry.Attr & AttrDirectory) == 0) return DosPathNotFound;
        if (dir != nullptr) *dir = Named(stored);
        if (storedPath != nullptr) *storedPath = std::move(stored);
        return 0;
    }

    static constexpr std::size_t KeptDirectories = 4;

    std::unique_ptr<ZipArchive> archive_;
    std::list<std::shared_ptr<const ZipDosDirectory>> named_;
    std::map<std::string, HostGivenNames> given_;  // by directory, for the run
    ZipPath cwd_;  // the stored names from the root down
};

std::uint16_t ZipWriteFile::Close() {
    std::uint16_t code = 0;
    if (ends_ == Ends::AddsEntry) {
        code = volume_.AddNew(path_, dosName_, fd_);
    } else if (changed_) {
        code = volume_.Replace(path_, attr_, fd_);
    }
    close(fd_);
    fd_ = -1;
    return code;
}

}  // namespace

DosMadeVolume DosMakeZipVolume(const std::string& archivePath) {
    DosMadeVolume made;
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archivePath, ZipAccess::Write, made.Why);
    if (archive != nullptr) {
        made.Volume = std::make_unique<ZipVolume>(std::move(archive), archivePath);
        made.OfKind = true;
    } else {
        made.OfKind = made.Why != kZipNoArchive;
    }
    return made;
}
