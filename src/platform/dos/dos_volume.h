#pragma once
// Only the DOS view's own files use this.
//
// A drive of the DOS view, whatever it is: the one place where the kinds of
// drive differ. Each drive in the drive table (dos_drives.h) owns its
// volume: a host directory, whose 8.3 names and attributes the DOS view
// makes up (dos_host_volume.h), a FAT disk image, whose names, attributes
// and dates are its own (dos_image_volume.h), a CD image, read-only,
// whose long names get aliases (dos_cd_volume.h), or a ZIP archive, each
// change one commit of a new archive (dos_zip_volume.h). A new kind is one class
// over this interface and one line in the list of kinds (dos_volume.cpp).
//
// The Sys* services are the switch above the volumes: each expands its
// names to a full DOS path and checks what every kind shares (dos_rules.h:
// the drive, the path's length, the entry found and what its attributes
// allow, "." and "..", the current directory and those above it, one drive
// for a rename, the new-name rules, a drive that takes no writes) before
// it hands the volume the work. So a volume's operation is called only
// with a path that passed them, and does only what its kind makes
// different. Results are DOS error codes, 0 for success; the services
// decide between stop-on-error and SysIOResult.
//
// Each volume keeps its own state: what it was made from, its current
// directory in its own terms (host names, image names), its open files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"

// What a lookup tells the switch of the entry a path names.
struct DosNode {
    bool Exists = false;
    std::uint8_t Attr = 0;  // its DOS attribute byte, when it exists (10h for a root)
};

class DosVolume;

// An open file, made and owned by its volume, whose operations it carries:
// nothing dispatches again on the drive. A SysFile points at it from the
// open to SysClose or SysDiscard; a volume let go takes its files with it.
class DosFile {
public:
    virtual ~DosFile() = default;
    DosVolume& Owner() const { return *owner_; }
    // Bytes, not records; fewer written than asked on a full disk, no error.
    virtual std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) = 0;
    virtual std::uint16_t Write(const void* buffer, std::size_t bytes, std::size_t& done) = 0;
    virtual std::int64_t Size() = 0;
    // A file that Create made gets its name here; the file is done with.
    virtual std::uint16_t Close() = 0;
    // Ends a file that Create made and removes it.
    virtual std::uint16_t Discard() = 0;

    // For a program that is served the drive (the export, dos_export.h):
    // the position of the next Read or Write, from the file's start, and the
    // file cut to a size or grown with zeros. A write after a Seek writes
    // every byte as given. By default a file can do neither.
    virtual std::uint16_t Seek(std::int64_t) { return DosInvalidFunction; }
    virtual std::uint16_t Truncate(std::int64_t) { return DosAccessDenied; }

    // The host descriptor of a file that is a host file of its own, which the
    // kernel can copy from and into; -1 for one inside an image.
    virtual int HostDescriptor() const { return -1; }
    // SysCopyData into this file, which Create made, from another open file;
    // by default it cannot (1, nothing moved).
    virtual std::uint16_t CopyIn(DosFile&, std::int64_t, std::int64_t& done) {
        done = 0;
        return DosInvalidFunction;
    }
    // Out of this file into a host descriptor at its position, for a target
    // that is a host file when this file is not; by default it cannot.
    virtual std::uint16_t CopyOutTo(int, std::int64_t, std::int64_t& done) {
        done = 0;
        return DosInvalidFunction;
    }

private:
    friend class DosVolume;
    DosVolume* owner_ = nullptr;
};

// A directory search in progress on one volume: its matches in the order
// they are handed out. Whatever it holds (a descriptor, the names read) is
// given back when it is destroyed.
class DosSearch {
public:
    virtual ~DosSearch() = default;
    // Fills the record from the next match; false when none is left.
    virtual bool Next(SysSearchRec& rec) = 0;
    // How many entries the search matches in all, those handed out included.
    virtual std::int64_t MatchCount() = 0;
};

// What a drive is to a PC emulator that is to run a DOS program on it: an
// image without a partition table is a floppy, one with it a hard disk.
enum class DosEmulatorKind { NotMountable, HostDirectory, FloppyImage, HardDiskImage, CdImage };
struct DosEmulatorMount {
    DosEmulatorKind Kind = DosEmulatorKind::NotMountable;
    std::string HostPath;  // the directory, or the image file
    // Of a FAT image, for an emulator that cannot mount every kind.
    int FatBits = 0;
    std::uint32_t SectorSize = 0;
    bool HeldByOther = false;  // another program holds the image's lock
};

// The emulator's name for an entry of a drive, found through its own view
// of the drive (which is not the DOS view's: it makes up aliases of its
// own). Plain: Below names it there ("\GAMES\KEEN4.EXE", "" for the root).
// Else, where the entry is a host file or directory, HostPath is where it
// lies, for the emulator to be handed a link to it; else it cannot be named.
struct DosEmulatorName {
    bool Plain = false;
    std::string Below;
    std::string HostPath;
};

class DosVolume {
public:
    explicit DosVolume(std::string source) : source_(std::move(source)) {}
    virtual ~DosVolume() = default;
    DosVolume(const DosVolume&) = delete;
    DosVolume& operator=(const DosVolume&) = delete;

    // The host directory or image file the drive was made from.
    const std::string& Source() const { return source_; }

    // The entry a path names (the root: a directory, while it is there):
    // 0 with node set, Exists false when only the last component is
    // missing; else 3 for a directory on the way that is missing or no
    // directory, or the error of a directory that cannot be read.
    virtual std::uint16_t Lookup(const DosPath& path, DosNode& node) = 0;

    // The search of an existing directory's entries, by the mask's name and
    // the attribute set: directories, system and hidden entries only when
    // the set names them. 0 with search set, or a DOS error code.
    virtual std::uint16_t StartSearch(const DosPath& dir, std::string_view mask, std::uint8_t attr,
                                      std::unique_ptr<DosSearch>& search) = 0;

    // The DOS components of the drive's current directory; false (and none)
    // when it cannot be seen through the DOS view any more.
    virtual bool CwdView(std::vector<DosPart>& parts) = 0;
    // A current directory that went away from outside: its components as
    // they were, so that a name relative to it is not found (instead of
    // quietly naming the same name in the root). None by default.
    virtual void VanishedCwd(std::vector<DosPart>&) {}
    // The drive's current directory becomes an existing directory; the root,
    // with no look at the drive.
    virtual std::uint16_t ChangeDir(const DosPath& dir) = 0;
    virtual void ToRoot() = 0;
    // A drive of host directories starts in the host directory that these
    // host names below its root lead to; false for every other kind.
    virtual bool StartIn(const std::vector<std::string>&) { return false; }

    // Where a host program can run: the host path of the entry a path
    // names and of the drive's current directory, when the drive has them
    // (false for a drive that is no host directory, or an entry not there).
    virtual bool HostPathOf(const DosPath&, std::string&) { return false; }
    virtual bool HostCwd(std::string&) { return false; }

    // The operations on entries, each called once the switch found that its
    // path meets the rules (see the top of this file). OpenRead: an existing
    // plain file. Create and MakeDir: a valid new name in an existing
    // directory, nothing there. Rename: an existing entry that is no root
    // to such a new name on this drive. Erase: a file its attributes let go.
    // RemoveDir: an existing directory that is no root, nor the current
    // directory or one above it.
    virtual std::uint16_t OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) = 0;
    // For the export: a file opened as DOS opens one for reading alone,
    // whose read-only and system bits do not keep it shut; by default as
    // OpenRead.
    virtual std::uint16_t OpenToRead(const DosPath& path, std::unique_ptr<DosFile>& file) {
        return OpenRead(path, file);
    }
    // For the export: a new file that has its name from the start, as DOS
    // makes one, so the program finds it by that name while it writes it;
    // by default as Create.
    virtual std::uint16_t CreateNamed(const DosPath& path, std::unique_ptr<DosFile>& file) {
        return Create(path, file);
    }
    // The same file for writing too, for the export, once the switch found
    // that the drive takes writes; by default refused.
    virtual std::uint16_t OpenWrite(const DosPath&, std::unique_ptr<DosFile>&) { return DosAccessDenied; }
    virtual std::uint16_t Create(const DosPath& path, std::unique_ptr<DosFile>& file) = 0;
    virtual std::uint16_t Rename(const DosPath& from, const DosPath& to) = 0;
    virtual std::uint16_t Erase(const DosPath& path) = 0;
    virtual std::uint16_t MakeDir(const DosPath& path) = 0;
    virtual std::uint16_t RemoveDir(const DosPath& path) = 0;
    // 0 when the drive takes writes now, else its refusal (5) with the cause
    // noted: a CD image, a disk image that is read-only. A host drive says 0
    // and lets the host refuse.
    virtual std::uint16_t WriteRefusal() { return 0; }

    // The volume label an emulator gives a CD drive; empty for none.
    virtual std::string Label() { return ""; }

    // An image of a floppy disk, which takes the letter A: when it is free.
    virtual bool FloppyDisk() { return false; }

    // Bytes free for the user and the whole size; -1 when they cannot be had.
    virtual std::int64_t FreeBytes() = 0;
    virtual std::int64_t TotalBytes() = 0;

    // What the drive is to an emulator, and the emulator's name for a path
    // of it (one the DOS view found).
    virtual DosEmulatorMount EmulatorMount() = 0;
    virtual DosEmulatorName EmulatorName(const DosPath& path) = 0;
    // Around a run of another program that works on the drive itself, with
    // no file of the drive open: the volume is synced and lets go of what
    // keeps that program out (an image's lock), then takes it back, every
    // cache dropped, read-only when another program holds it then.
    virtual void HandOver() {}
    virtual void TakeBack() {}
    // Around the serving of the DOS view to another program: from its start
    // until every file the program left open is closed, the volume keeps
    // other writers out of what it holds (an archive's lock across its own
    // commits).
    virtual void Serving(bool /*serving*/) {}

    // For the signal path: a file created and not yet closed is dropped from
    // the volume with async-signal-safe calls alone.
    virtual void DropCreatedAtEnd() {}

    // The open files: one that OpenRead or Create made is kept here until
    // the switch lets it go, once closed.
    DosFile* Keep(std::unique_ptr<DosFile> file);
    void Forget(const DosFile* file);

private:
    std::string source_;
    std::vector<std::unique_ptr<DosFile>> open_;
};

// What an image kind made of a file: its volume, or why not, and whether the
// file is of that kind at all (a damaged one is; a file of another kind is not).
struct DosMadeVolume {
    std::unique_ptr<DosVolume> Volume;
    bool OfKind = false;
    std::string Why;
};

// The volume of a drive (0 = A:). A number that names no drive gets a volume
// whose every call fails as for an invalid drive.
DosVolume& DosVolumeOf(int drive);

// The volume that a drive's root makes: a host directory, or a regular file
// that holds one of the image kinds. Null, with why set, when it can be none:
// for a file, what each kind tried found, or the words that name the kinds.
std::unique_ptr<DosVolume> DosMakeVolume(const std::string& root, std::string& why);
