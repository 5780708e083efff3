#pragma once
// Only the DOS view's own files use this.
//
// A drive of the DOS view, whatever it is: the one place where the kinds of
// drive differ. Each drive in the drive table (dos_drives.h) owns its
// volume: a host directory, whose 8.3 names and attributes the DOS view
// makes up (dos_host_volume.h), a FAT disk image, whose names, attributes
// and dates are its own (dos_image_volume.h), or a CD image, read-only,
// whose long names get aliases (dos_cd_volume.h). Each Sys* service
// expands its names to a full DOS path, takes the volume of the path's drive
// and hands it the work, so the listing and the commands see one face
// whatever the drive. Results are DOS error codes, 0 for success; the
// services decide between stop-on-error and SysIOResult.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"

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

class DosVolume {
public:
    virtual ~DosVolume() = default;

    // The search of the directory that the mask's last component lies in,
    // by that component and the attribute set: directories, system and
    // hidden entries only when the set names them. 0 with search set, or a
    // DOS error code (18 when the mask has no name to match in a directory
    // that exists).
    virtual std::uint16_t StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) = 0;

    // The DOS components of the drive's current directory; false (and none)
    // when it cannot be seen through the DOS view any more.
    virtual bool CwdView(std::vector<DosPart>& parts) = 0;
    // The drive's current directory becomes the path's directory.
    virtual std::uint16_t ChangeDir(const DosPath& path) = 0;

    // Where a host program can run: the host path of the entry a path
    // names and of the drive's current directory, when the drive has them
    // (false for a drive that is no host directory, or an entry not there).
    virtual bool HostPathOf(const DosPath& path, std::string& hostPath) = 0;
    virtual bool HostCwd(std::string& hostPath) = 0;

    // An existing file, for reading (its DOS attributes decide whether it
    // opens), and a new one, which never replaces an entry. On success the
    // file's descriptor or handle is set.
    virtual std::uint16_t OpenRead(const DosPath& path, SysFile& file) = 0;
    virtual std::uint16_t Create(const DosPath& path, SysFile& file) = 0;
    // Bytes, not records; fewer written than asked on a full disk, no error.
    virtual std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) = 0;
    virtual std::uint16_t Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) = 0;
    virtual std::uint16_t Close(SysFile& file) = 0;
    // Closes a file Create made and removes it.
    virtual std::uint16_t Discard(SysFile& file) = 0;
    virtual std::int64_t FileSize(const SysFile& file) = 0;
    // The host descriptor of an open file, which the kernel can copy from;
    // -1 for a file that is no host file of its own (one inside an image).
    virtual int HostDescriptor(const SysFile&) { return -1; }
    // SysCopyData into a file this volume created; by default it cannot.
    virtual std::uint16_t CopyData(SysFile&, SysFile&, std::int64_t, std::int64_t& done) {
        done = 0;
        return DosInvalidFunction;
    }
    // The same out of a file of this volume into a host descriptor at its
    // position, for the target's volume to call when the source is no host
    // file of its own; by default it cannot.
    virtual std::uint16_t CopyOutTo(SysFile&, int, std::int64_t, std::int64_t& done) {
        done = 0;
        return DosInvalidFunction;
    }

    // Within the volume; another drive is error 17. Erase refuses what the
    // attributes keep (a read-only file, a directory).
    virtual std::uint16_t Rename(const DosPath& from, const DosPath& to) = 0;
    virtual std::uint16_t Erase(const DosPath& path) = 0;
    virtual std::uint16_t MakeDir(const DosPath& path) = 0;
    // lastTyped: the last component as typed, so that "." and ".." are refused.
    virtual std::uint16_t RemoveDir(const DosPath& path, std::string_view lastTyped) = 0;

    // Bytes free for the user and the whole size; -1 when they cannot be had.
    virtual std::int64_t FreeBytes() = 0;
    virtual std::int64_t TotalBytes() = 0;

    virtual DosEmulatorMount EmulatorMount() = 0;
    // Around a run of another program that works on the drive itself, with
    // no file of the drive open: the volume is synced and lets go of what
    // keeps that program out (an image's lock), then takes it back, every
    // cache dropped, read-only when another program holds it then.
    virtual void HandOver() = 0;
    virtual void TakeBack() = 0;

    // For the signal path: a file created and not yet closed is dropped from
    // the volume with async-signal-safe calls alone.
    virtual void DropCreatedAtEnd() = 0;
};

// The volume of a drive (0 = A:). A number that names no drive gets a volume
// whose every call fails as for an invalid drive.
DosVolume& DosVolumeOf(int drive);

// The volume that a drive's root makes: a host directory, or a regular file
// that holds a FAT disk image or else a CD image. Null, with why set, when it can be neither.
std::unique_ptr<DosVolume> DosMakeVolume(int drive, const std::string& root, std::string& why);
