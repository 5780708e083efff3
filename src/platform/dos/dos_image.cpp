/*
 * Carries out DOS file and directory services on drives that are FAT disk images, answering with
 * DOS error codes. Mounting puts a volume into a table indexed by drive number, and the services
 * find it again through DosImageOf. A path service turns the parsed path into a list of stored
 * names, checks it against the DOS rules and only then lets the FatVolume act. Opening or creating
 * a file stores the volume's handle and the drive number in the SysFile, and those two lead later
 * reads, writes and closes back to the same volume.
 */
#include "platform/dos/dos_image.h"

#include <algorithm>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_names.h"
#include "platform/process/terminate.h"

namespace {

// The mounted images by drive, and the image file of each.
std::unique_ptr<FatVolume> volumes[DosDriveCount];
// Kept in step with volumes: a slot is empty while no image is mounted there. Paths are compared
// as text, so another spelling of the same file counts as another image.
std::string imagePaths[DosDriveCount];

// A created file that is not closed yet is dropped from its disk when the
// program ends meanwhile, whatever ends it.
void DropCreatedFiles() {
    for (const std::unique_ptr<FatVolume>& v : volumes) {
        if (v != nullptr) v->DropCreatedAtEnd();
    }
}

FatPath PartsOf(const DosPath& path) {
    FatPath parts;
    for (const DosPart& part : path.Parts) parts.push_back(part.Name);
    return parts;
}

// The parent of an entry path: the entry must be in a directory that exists.
std::uint16_t ParentIsDirectory(FatVolume& v, const DosPath& path) {
    FatPath parent = PartsOf(path);
    // The root is no entry and has no parent. Refusing it here also lets NewEntry take the last
    // part without a check of its own.
    if (parent.empty()) return DosAccessDenied;
    parent.pop_back();
    // A single part lies in the root, which needs no lookup: for GAME.EXE nothing is left after
    // the pop.
    if (parent.empty()) return 0;
    // The limit is on the directory alone, so the length is asked for one part fewer than the path
    // has.
    if (DosDirectoryTextLength(path, path.Parts.size() - 1) > DosMaxDirectoryText) return DosPathNotFound;
    FatEntry e;
    if (v.Stat(parent, e) != 0 || (e.Attr & AttrDirectory) == 0) return DosPathNotFound;
    return 0;
}

// What a name a command makes must be, as on a host drive: a valid 8.3 name
// that is no device, in a directory that exists, on a disk that takes writes.
std::uint16_t NewEntry(FatVolume& v, const DosPath& path) {
    if (std::uint16_t error = ParentIsDirectory(v, path); error != 0) return error;
    // The tests run in a fixed order and the first that fails gives the code: a bad or device name
    // is a path not found, a taken name or a write-protected disk is access denied.
    if (!DosAcceptableNewName(path.Parts.back().Name)) return DosPathNotFound;
    FatEntry e;
    // A Stat that succeeds means the name is taken, by a file or a directory alike, so nothing is
    // overwritten.
    if (v.Stat(PartsOf(path), e) == 0) return DosAccessDenied;
    if (v.ReadOnly()) return DosAccessDenied;
    return 0;
}

bool Dots(const std::string& name) {
    return name == "." || name == "..";
}

}  // namespace

FatVolume* DosImageOf(int drive) {
    // Tested before the table is indexed. A closed SysFile carries drive -1 and gets its null from
    // here.
    if (drive < 0 || drive >= DosDriveCount) return nullptr;
    return volumes[drive].get();
}

bool DosMountImage(int drive, const std::string& imagePath, std::string& why) {
    static bool hooked = false;
    if (!hooked) {
        // One registration is enough: the hook walks the table when it runs, so it also covers
        // images mounted later.
        SysAddSignalSafeExitHook(DropCreatedFiles);
        hooked = true;
    }
    if (volumes[drive] != nullptr && imagePaths[drive] == imagePath) return true;
    // The old volume goes before the new one is mounted, so the two are never held together. A
    // mount that fails therefore leaves the drive with no image, not with the former one.
    volumes[drive].reset();
    volumes[drive] = FatVolume::Mount(imagePath, why);
    imagePaths[drive] = volumes[drive] != nullptr ? imagePath : std::string();
    return volumes[drive] != nullptr;
}

void DosUnmountImage(int drive) {
    volumes[drive].reset();
    imagePaths[drive].clear();
}

std::uint16_t DosImageOpenRead(const DosPath& path, SysFile& file, std::uint16_t recSize) {
    // The drive must hold an image here and in the other path services that dereference this
    // result at once; callers ask DosImageOf first.
    FatVolume& v = *DosImageOf(path.Drive);
    if (path.Parts.empty()) return DosAccessDenied;
    if (std::uint16_t error = ParentIsDirectory(v, path); error != 0) return error;
    FatEntry e;
    if (std::uint16_t error = v.Stat(PartsOf(path), e); error != 0) return error;
    // As DOS opens a file for reading and writing: a read-only file, a
    // directory, a system file or a label does not open.
    if ((e.Attr & (AttrReadOnly | AttrSystem | AttrVolume | AttrDirectory)) != 0) return DosAccessDenied;
    // The handle reaches the SysFile only after the open succeeds, so a failure leaves the
    // caller's record untouched.
    int handle = -1;
    if (std::uint16_t error = v.OpenRead(PartsOf(path), handle); error != 0) return error;
    file.Fd = handle;
    file.Drive = path.Drive;
    // A record size of 0 is stored as 1, so RecSize is not 0 after a successful open.
    file.RecSize = recSize == 0 ? 1 : recSize;
    return 0;
}

std::uint16_t DosImageCreate(const DosPath& path, SysFile& file, std::uint16_t recSize) {
    FatVolume& v = *DosImageOf(path.Drive);
    if (std::uint16_t error = NewEntry(v, path); error != 0) return error;
    int handle = -1;
    if (std::uint16_t error = v.Create(PartsOf(path), handle); error != 0) return error;
    file.Fd = handle;
    file.Drive = path.Drive;
    file.RecSize = recSize == 0 ? 1 : recSize;
    return 0;
}

std::uint16_t DosImageRead(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) {
    FatVolume* v = DosImageOf(file.Drive);
    return v == nullptr ? DosBadHandle : v->Read(file.Fd, buffer, bytes, done);
}

std::uint16_t DosImageWrite(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) {
    FatVolume* v = DosImageOf(file.Drive);
    return v == nullptr ? DosBadHandle : v->Write(file.Fd, buffer, bytes, done);
}

std::uint16_t DosImageClose(SysFile& file) {
    FatVolume* v = DosImageOf(file.Drive);
    // Handle and volume are taken before the record is wiped, and it is wiped even when the close
    // reports an error. A second close then finds drive -1, gets no volume and returns
    // DosBadHandle.
    int handle = file.Fd;
    file.Fd = -1;
    file.Drive = -1;
    return v == nullptr ? DosBadHandle : v->Close(handle);
}

std::uint16_t DosImageDiscard(SysFile& file) {
    FatVolume* v = DosImageOf(file.Drive);
    int handle = file.Fd;
    file.Fd = -1;
    file.Drive = -1;
    return v == nullptr ? DosBadHandle : v->Discard(handle);
}

std::int64_t DosImageFileSize(const SysFile& file) {
    FatVolume* v = DosImageOf(file.Drive);
    return v == nullptr ? 0 : v->FileSize(file.Fd);
}

std::uint16_t DosImageRename(const DosPath& from, const DosPath& to) {
    FatVolume& v = *DosImageOf(from.Drive);
    if (from.Parts.empty()) return DosAccessDenied;
    if (std::uint16_t error = ParentIsDirectory(v, from); error != 0) return error;
    FatEntry e;
    // The source is judged before the target, so a missing source reports its own error even when
    // the target is on another drive.
    if (std::uint16_t error = v.Stat(PartsOf(from), e); error != 0) return error;
    if (to.Drive != from.Drive) return DosNotSameDevice;
    if (to.Parts.empty()) return DosAccessDenied;
    // The target must be free, so renaming an entry to its present name is denied as well.
    if (std::uint16_t error = NewEntry(v, to); error != 0) return error;
    return v.Rename(PartsOf(from), PartsOf(to));
}

std::uint16_t DosImageErase(const DosPath& path) {
    FatVolume& v = *DosImageOf(path.Drive);
    if (path.Parts.empty()) return DosAccessDenied;
    if (std::uint16_t error = ParentIsDirectory(v, path); error != 0) return error;
    FatEntry e;
    if (std::uint16_t error = v.Stat(PartsOf(path), e); error != 0) return error;
    // Looked at after Stat, so a missing file gives its own error even on a write-protected disk.
    // The system attribute stops an open but not an erase.
    if ((e.Attr & (AttrReadOnly | AttrDirectory | AttrVolume)) != 0 || v.ReadOnly()) return DosAccessDenied;
    return v.Erase(PartsOf(path));
}

std::uint16_t DosImageMakeDir(const DosPath& path) {
    FatVolume& v = *DosImageOf(path.Drive);
    if (path.Parts.empty()) return DosAccessDenied;
    // All parts count here, unlike for a file. DosImageDirectory applies the same limit, so a
    // longer directory could be made but never entered.
    if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
    if (std::uint16_t error = NewEntry(v, path); error != 0) return error;
    return v.MakeDir(PartsOf(path));
}

std::uint16_t DosImageRemoveDir(const DosPath& path, std::string_view lastTyped) {
    FatVolume& v = *DosImageOf(path.Drive);
    if (std::uint16_t error = DosImageDirectory(path); error != 0) return error;
    FatPath parts = PartsOf(path);
    const std::vector<std::string>& cwd = DosDrives[path.Drive].Cwd;
    // True when the current directory is the one to remove or lies below it: with GAMES\CHESS
    // current, removing GAMES compares one part, finds it equal and is refused. The root, with no
    // parts, matches any current directory.
    if (cwd.size() >= parts.size() && std::equal(parts.begin(), parts.end(), cwd.begin())) return DosCurrentDirectory;
    if (path.Parts.empty() || lastTyped == "." || lastTyped == "..") return DosAccessDenied;
    if (v.ReadOnly()) return DosAccessDenied;
    return v.RemoveDir(PartsOf(path));
}

std::uint16_t DosImageChangeDir(const DosPath& path) {
    if (std::uint16_t error = DosImageDirectory(path); error != 0) return error;
    // Set only after the check, so a failed change keeps the old directory. The current drive is
    // not touched.
    DosDrives[path.Drive].Cwd = PartsOf(path);
    return 0;
}

std::uint16_t DosImageDirectory(const DosPath& path) {
    FatVolume* v = DosImageOf(path.Drive);
    if (v == nullptr) return DosInvalidDrive;
    if (path.Parts.empty()) return 0;
    if (DosDirectoryTextLength(path, path.Parts.size()) > DosMaxDirectoryText) return DosPathNotFound;
    FatEntry e;
    if (v->Stat(PartsOf(path), e) != 0 || (e.Attr & AttrDirectory) == 0) return DosPathNotFound;
    return 0;
}

std::uint16_t DosImageEntries(const DosPath& dir, std::vector<FatEntry>& entries) {
    entries.clear();
    if (std::uint16_t error = DosImageDirectory(dir); error != 0) return error;
    // The check above has answered DosInvalidDrive for a drive without an image, so the pointer is
    // not null here.
    if (std::uint16_t error = DosImageOf(dir.Drive)->List(PartsOf(dir), entries); error != 0) return error;
    // "." and ".." first, as the disk holds them; the rest by name, as a
    // host directory's search hands them out.
    std::stable_sort(entries.begin(), entries.end(), [](const FatEntry& a, const FatEntry& b) {
        bool aDots = Dots(a.Name);
        bool bDots = Dots(b.Name);
        if (aDots != bDots) return aDots;
        // Two dot entries count as equal, which makes the stable sort leave them in their stored
        // order.
        if (aDots) return false;
        return a.Name < b.Name;
    });
    return 0;
}
