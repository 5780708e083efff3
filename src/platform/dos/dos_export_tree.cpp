// The DOS view as a FUSE tree: a request's path made a DOS path, only as
// the DOS view names it, then the same checks and volume calls as dosfm's
// own commands. The rules are in dos_export.h.

#include "platform/dos/dos_export_tree.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/dos_volume.h"
#include "platform/host/names_83.h"

namespace {

// What the search hands out of every entry of a directory but the label.
constexpr std::uint8_t EveryEntry = AttrHidden | AttrSystem | AttrDirectory;
// How long a listing answers lookups: long enough for a program to look up
// every entry it just listed, short enough that a change by another program
// on the host shows soon after.
constexpr std::chrono::milliseconds ListingLife{2000};

// Turns a DOS error code into the errno a request returns; 0 stays 0, so a call's result can be
// passed straight through, and a code without a case becomes EIO. DosNoMoreFiles means ENOENT
// here, so ReadDir has to test for it first: an empty directory is no error.
int ErrnoOf(std::uint16_t code) {
    switch (code) {
        case 0:
            return 0;
        case DosFileNotFound:
        case DosPathNotFound:
        case DosInvalidDrive:
        case DosNoMoreFiles:
            return ENOENT;
        case DosTooManyOpenFiles:
            return EMFILE;
        case DosAccessDenied:
        case DosCannotMake:
            return EACCES;
        case DosBadHandle:
            return EBADF;
        case DosOutOfMemory:
            return ENOMEM;
        case DosCurrentDirectory:
            return EBUSY;
        case DosNotSameDevice:
            return EXDEV;
        case DosDiskFull:
            return ENOSPC;
        case DosFileExists:
            return EEXIST;
        case DosInvalidFunction:
            return EINVAL;
        default:
            return EIO;
    }
}

// A packed DOS date and time (local time) as seconds since 1970.
std::int64_t UnixTime(std::uint32_t packed) {
    std::uint16_t date = static_cast<std::uint16_t>(packed >> 16);
    std::uint16_t time = static_cast<std::uint16_t>(packed & 0xFFFF);
    // A date of 0 has month 0 and day 0, which mktime would normalise to 30 November 1979 instead
    // of failing.
    if (date == 0) return 0;
    std::tm tm{};
    // The date holds years since 1980 in 7 bits, the month in 4 and the day in 5: 0x5A21 gives 45,
    // 1 and 1, so tm_year 125, tm_mon 0 and 1 January 2025. The time holds hours, minutes and
    // pairs of seconds: 0x6000 is 12:00:00, and an odd second cannot be expressed.
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    // The packed time does not say whether summer time applied; -1 lets mktime work it out for
    // that date.
    tm.tm_isdst = -1;
    std::time_t at = std::mktime(&tm);
    return at == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(at);
}

// A read-only drive marks directories and files alike, while an entry's own read-only bit counts
// for files only. A negative size becomes 0, since the cast to unsigned would make it enormous.
FuseAttr AttrOf(const SysSearchRec& rec, bool driveReadOnly) {
    FuseAttr attr;
    attr.Directory = (rec.Attr & AttrDirectory) != 0;
    attr.ReadOnly = driveReadOnly || (!attr.Directory && (rec.Attr & AttrReadOnly) != 0);
    attr.Size = attr.Directory || rec.Size < 0 ? 0 : static_cast<std::uint64_t>(rec.Size);
    attr.Modified = UnixTime(rec.Time);
    return attr;
}

// The drive must be a valid one; callers pass the drive of a path that NameOf has accepted.
bool DriveReadOnly(int drive) {
    return DosVolumeOf(drive).WriteRefusal() != 0;
}

// A request's path as the DOS view names it: the top (the drives), a
// drive's root, or an entry below it.
struct Named {
    // When this is set, Path and Text are left unfilled, so callers test it before they use
    // either.
    bool Top = false;
    DosPath Path;
    std::string Text;  // "D:\SUB\FILE.TXT"
};

// False when the path is none the DOS view could name: no drive of dosfm's,
// or a component it would cut, change or read as a wildcard.
bool NameOf(std::string_view path, Named& named) {
    if (path.empty() || path == "/") {
        named.Top = true;
        return true;
    }
    path.remove_prefix(1);
    std::size_t slash = path.find('/');
    std::string_view letter = path.substr(0, slash);
    if (letter.size() != 1) return false;
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43) and leaves capitals alone; a character
    // that is no letter falls outside A to Z and is refused by the next test.
    char drive = static_cast<char>(letter[0] & ~0x20);
    if (drive < 'A' || drive > 'Z') return false;
    std::string text = std::string(1, drive) + ":\\";
    std::vector<std::string> given;
    // Each pass takes one component: "/c/sub/a.txt" becomes "C:\SUB\A.TXT", with SUB and A.TXT in
    // given. For "/c" the loop is not entered and the text stays the root, "C:\".
    while (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
        slash = path.find('/');
        std::string part = HostUpper(path.substr(0, slash));
        // An empty part comes from a doubled or trailing slash. A backslash or colon is DOS path
        // syntax and would make one component read as something else.
        if (part.empty() || part.find_first_of("\\:*?") != std::string::npos) return false;
        if (!given.empty()) text += '\\';
        text += part;
        given.push_back(part);
    }
    named.Path = DosExpand(text);
    // The expanded path must have the same components as the request, in number and in spelling.
    // Without this, a long name could reach a different file that happens to bear its shortened
    // form.
    if (!DosDriveValid(named.Path.Drive) || named.Path.Parts.size() != given.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (named.Path.Parts[i].Name != given[i]) return false;
    }
    named.Text = DosPathText(named.Path);
    return true;
}

// The entry's record from the DOS view's own search; false when none.
bool Entry(const Named& named, SysSearchRec& rec) {
    // The text must hold no wildcard, or the search would answer with some other entry; NameOf has
    // refused those. Only Text is used, so HandleAttr need not fill in the rest. SysLastError is
    // read before SysFindClose, so that it is the search's own result.
    SysFindFirst(named.Text, EveryEntry, rec);
    bool found = SysLastError == 0;
    SysFindClose(rec);
    return found;
}

}  // namespace

DosExportTree::~DosExportTree() {
    CloseAll();
}

// A handle is the address of its Opened. It is compared with the entries of open_ and never
// dereferenced itself, so an unknown one gives nullptr, which requests answer with EBADF.
DosExportTree::Opened* DosExportTree::Find(FuseHandle handle) {
    for (const std::unique_ptr<Opened>& o : open_) {
        if (reinterpret_cast<FuseHandle>(o.get()) == handle) return o.get();
    }
    return nullptr;
}

// Plain comparison is enough for case, since both texts come from NameOf, which puts names in
// capitals.
bool DosExportTree::HeldOpen(const std::string& dosPath) const {
    for (const std::unique_ptr<Opened>& o : open_) {
        if (o->Path == dosPath) return true;
    }
    return false;
}

// False means only that the listing cannot tell, not that the entry is missing: the caller then
// searches, and so finds a file made since the listing. An empty Dir matches nothing, as the
// directory asked for has at least its "D:".
bool DosExportTree::FromListing(const std::string& dir, const std::string& name, FuseAttr& attr) const {
    if (listed_.Dir != dir || std::chrono::steady_clock::now() - listed_.At > ListingLife) return false;
    auto found = listed_.Entries.find(name);
    if (found == listed_.Entries.end()) return false;
    attr = found->second;
    return true;
}

int DosExportTree::Lookup(std::string_view path, FuseAttr& attr) {
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    // The top and a drive's root have no entry of their own to search for, so they are answered as
    // plain directories.
    attr = FuseAttr{};
    attr.Directory = true;
    if (named.Top) return 0;
    if (named.Path.Parts.empty()) {
        attr.ReadOnly = DriveReadOnly(named.Path.Drive);
        return 0;
    }
    // "D:\SUB\FILE.TXT" splits into "D:\SUB" and "FILE.TXT". An entry in the root gives "D:"
    // without a backslash, the form in which ReadDir stores a root.
    std::size_t cut = named.Text.rfind('\\');
    if (FromListing(named.Text.substr(0, cut), named.Text.substr(cut + 1), attr)) return 0;
    SysSearchRec rec;
    if (!Entry(named, rec)) return ENOENT;
    attr = AttrOf(rec, DriveReadOnly(named.Path.Drive));
    return 0;
}

int DosExportTree::HandleAttr(FuseHandle handle, FuseAttr& attr) {
    Opened* o = Find(handle);
    if (o == nullptr) return EBADF;
    // A host file made by the program has no name until it is closed.
    Named named;
    named.Text = o->Path;
    SysSearchRec rec;
    if (Entry(named, rec)) {
        attr = AttrOf(rec, false);
    } else {
        attr = FuseAttr{};
        attr.Modified = static_cast<std::int64_t>(std::time(nullptr));
    }
    // The size comes from the open file rather than from the directory's record, so it also holds
    // for a file that has no entry yet.
    attr.Size = static_cast<std::uint64_t>(std::max<std::int64_t>(o->File->Size(), 0));
    return 0;
}

int DosExportTree::ReadDir(std::string_view path, FuseDirFiller& filler) {
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    FuseAttr dir;
    dir.Directory = true;
    if (named.Top) {
        for (int drive = 0; drive < DosDriveCount; ++drive) {
            if (DosDriveValid(drive) && !filler.Add(std::string(1, static_cast<char>('A' + drive)), dir)) break;
        }
        return 0;
    }
    std::string mask = named.Text;
    if (mask.back() != '\\') mask += '\\';
    mask += "*.*";
    bool readOnly = DriveReadOnly(named.Path.Drive);
    // Dropped before the search, so that a search that fails or is stopped leaves no listing to
    // answer lookups.
    listed_.Dir.clear();
    listed_.Entries.clear();
    SysSearchRec rec;
    SysFindFirst(mask, EveryEntry, rec);
    if (SysLastError != 0) {
        std::uint16_t error = SysLastError;
        SysFindClose(rec);
        return error == DosNoMoreFiles ? 0 : ErrnoOf(error);
    }
    bool more = true;
    while (more && SysLastError == 0) {
        std::string name(CsView(rec.Name));
        if (name != "." && name != "..") {
            FuseAttr attr = AttrOf(rec, readOnly);
            listed_.Entries[name] = attr;
            more = filler.Add(name, attr);
        }
        SysFindNext(rec);
    }
    SysFindClose(rec);
    // A listing that the filler stopped is incomplete and is not kept. Otherwise the four
    // characters "\*.*" come off the mask: "D:\SUB\*.*" leaves "D:\SUB", and "D:\*.*" leaves "D:".
    if (more) {
        listed_.Dir = mask.substr(0, mask.size() - 4);
        listed_.At = std::chrono::steady_clock::now();
    }
    return 0;
}

int DosExportTree::Open(std::string_view path, bool write, FuseHandle& handle) {
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top || named.Path.Parts.empty()) return EISDIR;
    DosVolume& volume = DosVolumeOf(named.Path.Drive);
    // Asked before DosCheck, so that a drive that takes no writes answers EROFS whatever the state
    // of the file.
    if (write && volume.WriteRefusal() != 0) return EROFS;
    std::uint16_t error = DosCheck(named.Path, write ? DosNeed::Opens : DosNeed::Existing);
    if (error != 0) return ErrnoOf(error);
    DosNode node;
    if (volume.Lookup(named.Path, node) == 0 && (node.Attr & (AttrDirectory | AttrVolume)) != 0) return EISDIR;
    std::unique_ptr<DosFile> file;
    error = write ? volume.OpenWrite(named.Path, file) : volume.OpenToRead(named.Path, file);
    if (error != 0) return ErrnoOf(error);
    auto opened = std::make_unique<Opened>();
    // The volume takes ownership of the file and Opened keeps a bare pointer to it, valid until
    // Close calls Forget.
    opened->File = volume.Keep(std::move(file));
    opened->Path = named.Text;
    handle = reinterpret_cast<FuseHandle>(opened.get());
    open_.push_back(std::move(opened));
    return 0;
}

int DosExportTree::Create(std::string_view path, FuseHandle& handle) {
    listed_.Dir.clear();
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top || named.Path.Parts.empty()) return EEXIST;
    DosVolume& volume = DosVolumeOf(named.Path.Drive);
    if (volume.WriteRefusal() != 0) return EROFS;
    DosNode node;
    // Create never opens or empties an existing file: any entry of that name, a directory too,
    // gives EEXIST.
    if (volume.Lookup(named.Path, node) == 0 && node.Exists) return EEXIST;
    std::uint16_t error = DosCheck(named.Path, DosNeed::New, named.Text);
    if (error != 0) return ErrnoOf(error);
    std::unique_ptr<DosFile> file;
    if ((error = volume.CreateNamed(named.Path, file)) != 0) return ErrnoOf(error);
    auto opened = std::make_unique<Opened>();
    opened->File = volume.Keep(std::move(file));
    opened->Path = named.Text;
    handle = reinterpret_cast<FuseHandle>(opened.get());
    open_.push_back(std::move(opened));
    return 0;
}

// Returns a DOS error code, 0 once the file stands at the offset. After 512 bytes read from 0, a
// request at 512 needs no Seek, while one at 4096 does. A failed Seek leaves Position as it was.
std::uint16_t DosExportTree::MoveTo(Opened& opened, std::uint64_t offset) {
    if (offset == opened.Position) return 0;
    std::uint16_t error = opened.File->Seek(static_cast<std::int64_t>(offset));
    if (error == 0) opened.Position = offset;
    return error;
}

int DosExportTree::Read(FuseHandle handle, std::uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    Opened* o = Find(handle);
    if (o == nullptr) return EBADF;
    if (std::uint16_t error = MoveTo(*o, offset); error != 0) {
        // A failed move to or past the end is an ordinary end of file: success with no bytes.
        // Before the end it is a real error.
        return offset >= static_cast<std::uint64_t>(std::max<std::int64_t>(o->File->Size(), 0)) ? 0 : ErrnoOf(error);
    }
    std::uint16_t error = o->File->Read(buffer, bytes, done);
    // Advanced by what was really read, even when an error follows, so the next MoveTo compares
    // with the true place.
    o->Position += done;
    return ErrnoOf(error);
}

int DosExportTree::Write(FuseHandle handle, std::uint64_t offset, const void* buffer, std::size_t bytes,
                         std::size_t& done) {
    listed_.Dir.clear();
    done = 0;
    Opened* o = Find(handle);
    if (o == nullptr) return EBADF;
    if (o->File->Owner().WriteRefusal() != 0) return EROFS;
    if (std::uint16_t error = MoveTo(*o, offset); error != 0) {
        return error == DosInvalidFunction ? EINVAL : ErrnoOf(error);
    }
    std::uint16_t error = o->File->Write(buffer, bytes, done);
    o->Position += done;
    if (error != 0) return ErrnoOf(error);
    // A write that reports no error but stores nothing means a full disk. A partial write
    // succeeds, with the shorter count in done.
    return done == 0 && bytes > 0 ? ENOSPC : 0;
}

int DosExportTree::Truncate(std::string_view path, const FuseHandle* handle, std::uint64_t size) {
    listed_.Dir.clear();
    // 4 GiB less one byte is the largest size 32 bits can hold.
    if (size > 0xFFFFFFFFull) return EFBIG;
    if (handle != nullptr) {
        Opened* o = Find(*handle);
        if (o == nullptr) return EBADF;
        if (o->File->Owner().WriteRefusal() != 0) return EROFS;
        return ErrnoOf(o->File->Truncate(static_cast<std::int64_t>(size)));
    }
    // Without a handle the file is opened for writing just for this call, which also brings Open's
    // checks. It is closed even when the cut fails, and the cut's error is reported before the
    // close's.
    FuseHandle opened = 0;
    if (int error = Open(path, true, opened); error != 0) return error;
    Opened* o = Find(opened);
    int error = ErrnoOf(o->File->Truncate(static_cast<std::int64_t>(size)));
    int closed = Close(opened);
    return error != 0 ? error : closed;
}

int DosExportTree::Close(FuseHandle handle) {
    listed_.Dir.clear();
    for (auto at = open_.begin(); at != open_.end(); ++at) {
        if (reinterpret_cast<FuseHandle>(at->get()) != handle) continue;
        DosFile* file = (*at)->File;
        // The order matters: Close may still write through the volume, Forget ends the volume's
        // hold on the file, and the pointer is not used after that. The handle is gone even when
        // closing reports an error.
        std::uint16_t error = file->Close();
        file->Owner().Forget(file);
        open_.erase(at);
        return ErrnoOf(error);
    }
    return EBADF;
}

// Each Close removes its entry from open_, which ends the loop; errors are dropped, as no request
// is there to receive them.
void DosExportTree::CloseAll() {
    while (!open_.empty()) Close(reinterpret_cast<FuseHandle>(open_.back().get()));
}

int DosExportTree::Rename(std::string_view from, std::string_view to) {
    listed_.Dir.clear();
    Named old;
    Named now;
    if (!NameOf(from, old) || !NameOf(to, now)) return ENOENT;
    if (old.Top || now.Top || old.Path.Parts.empty() || now.Path.Parts.empty()) return EBUSY;
    if (old.Path.Drive != now.Path.Drive) return EXDEV;
    if (DriveReadOnly(old.Path.Drive)) return EROFS;
    if (HeldOpen(old.Text)) return EBUSY;
    DosNode node;
    // Tested here so that an existing target gives EEXIST; nothing is replaced, unlike a POSIX
    // rename.
    if (DosVolumeOf(now.Path.Drive).Lookup(now.Path, node) == 0 && node.Exists) return EEXIST;
    SysRename(old.Text, now.Text, IoCheck::Unguarded);
    // The error is fetched right after the call, before another operation can set its own.
    return ErrnoOf(SysIOResult());
}

int DosExportTree::Unlink(std::string_view path) {
    listed_.Dir.clear();
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top || named.Path.Parts.empty()) return EISDIR;
    if (DriveReadOnly(named.Path.Drive)) return EROFS;
    if (HeldOpen(named.Text)) return EBUSY;
    DosNode node;
    if (DosVolumeOf(named.Path.Drive).Lookup(named.Path, node) == 0 && (node.Attr & AttrDirectory) != 0) return EISDIR;
    SysErase(named.Text, IoCheck::Unguarded);
    return ErrnoOf(SysIOResult());
}

int DosExportTree::MakeDir(std::string_view path) {
    listed_.Dir.clear();
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top || named.Path.Parts.empty()) return EEXIST;
    if (DriveReadOnly(named.Path.Drive)) return EROFS;
    DosNode node;
    if (DosVolumeOf(named.Path.Drive).Lookup(named.Path, node) == 0 && node.Exists) return EEXIST;
    SysMkDir(named.Text);
    return ErrnoOf(SysIOResult());
}

int DosExportTree::RemoveDir(std::string_view path) {
    listed_.Dir.clear();
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top || named.Path.Parts.empty()) return EBUSY;
    if (DriveReadOnly(named.Path.Drive)) return EROFS;
    // DOS says 5 for a directory that holds entries.
    SysSearchRec rec;
    // The search includes hidden and system entries, so these count as content too, and it stops
    // at the first name besides "." and "..". If the directory is missing, the search finds
    // nothing and SysRmDir reports the error.
    SysFindFirst(named.Text + "\\*.*", EveryEntry, rec);
    bool holds = false;
    while (SysLastError == 0 && !holds) {
        std::string name(CsView(rec.Name));
        holds = name != "." && name != "..";
        SysFindNext(rec);
    }
    SysFindClose(rec);
    if (holds) return ENOTEMPTY;
    SysRmDir(named.Text);
    return ErrnoOf(SysIOResult());
}

int DosExportTree::Space(std::string_view path, std::uint64_t& totalBytes, std::uint64_t& freeBytes) {
    totalBytes = 0;
    freeBytes = 0;
    Named named;
    if (!NameOf(path, named)) return ENOENT;
    if (named.Top) return 0;
    // Path.Drive counts from 0 for A, these calls from 1, so C, which is 2, is passed as 3.
    std::int64_t total = SysDiskSize(static_cast<std::uint8_t>(named.Path.Drive + 1));
    std::int64_t free = SysDiskFree(static_cast<std::uint8_t>(named.Path.Drive + 1));
    // A negative result becomes 0; cast to unsigned, -1 would show as an immense disk.
    totalBytes = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    freeBytes = free > 0 ? static_cast<std::uint64_t>(free) : 0;
    return 0;
}
