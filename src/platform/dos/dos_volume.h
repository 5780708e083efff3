#pragma once
// Only the DOS view's own files use this.
//
// The two kinds of drive behind the DOS services, as one small interface: a
// host directory, whose 8.3 names and attributes the DOS view makes up
// (dos_host_volume.h), and a FAT disk image, whose names, attributes and
// dates are its own (dos_image_volume.h). Each service expands its names to
// a full DOS path, takes the volume of the path's drive and hands it the
// work, so the listing and the commands see one Sys* face whatever the
// drive. Results are DOS error codes, 0 for success; the services decide
// between stop-on-error and SysIOResult.
//
// The directory search and the current-directory view have one path for
// each kind of drive in their own files: a host directory's search is made
// for directories of any size, an image's directories are read whole.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"

class DosVolume {
public:
    virtual ~DosVolume() = default;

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
    // SysCopyData into a file this volume created; by default it cannot.
    virtual std::uint16_t CopyData(SysFile&, SysFile&, std::int64_t, std::int64_t& done) {
        done = 0;
        return DosInvalidFunction;
    }

    // Within the volume; another drive is error 17.
    virtual std::uint16_t Rename(const DosPath& from, const DosPath& to) = 0;
    virtual std::uint16_t Erase(const DosPath& path) = 0;
    virtual std::uint16_t ChangeDir(const DosPath& path) = 0;
    virtual std::uint16_t MakeDir(const DosPath& path) = 0;
    // lastTyped: the last component as typed, so that "." and ".." are refused.
    virtual std::uint16_t RemoveDir(const DosPath& path, std::string_view lastTyped) = 0;

    // Bytes free for the user and the whole size; -1 when they cannot be had.
    virtual std::int64_t FreeBytes() = 0;
    virtual std::int64_t TotalBytes() = 0;
};

// The volume of a drive (0 = A:): its disk image, or its host directory. A
// number that names no drive gets a host volume whose every call fails as
// for an invalid drive.
DosVolume& DosVolumeOf(int drive);
