#pragma once
// Only the DOS view's own files use this.
//
// The DOS services on a drive that is a disk image: the same Sys* face as a
// host directory, with nothing made up. The names, attribute bytes, sizes
// and dates are the disk's own, so a path's components are its stored 8.3
// names and the current directory of such a drive is kept as those names.
// Each service of the DOS view asks DosImageOf for the drive first and hands
// an image drive's work to the functions here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/fat_volume.h"

// The volume of a drive that is an image; null for a host directory or no drive.
FatVolume* DosImageOf(int drive);

// Makes the image the drive, or says why it cannot be one. An image that is
// the drive already stays mounted as it is: its lock is held once.
bool DosMountImage(int drive, const std::string& imagePath, std::string& why);
// The drive is a disk image no more.
void DosUnmountImage(int drive);

std::uint16_t DosImageOpenRead(const DosPath& path, SysFile& file, std::uint16_t recSize);
std::uint16_t DosImageCreate(const DosPath& path, SysFile& file, std::uint16_t recSize);
std::uint16_t DosImageRead(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done);
std::uint16_t DosImageWrite(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done);
std::uint16_t DosImageClose(SysFile& file);
std::uint16_t DosImageDiscard(SysFile& file);
std::int64_t DosImageFileSize(const SysFile& file);

std::uint16_t DosImageRename(const DosPath& from, const DosPath& to);
std::uint16_t DosImageErase(const DosPath& path);
std::uint16_t DosImageMakeDir(const DosPath& path);
// lastTyped: the last component as typed, so that "." and ".." are refused.
std::uint16_t DosImageRemoveDir(const DosPath& path, std::string_view lastTyped);
std::uint16_t DosImageChangeDir(const DosPath& path);

// The entries of the directory that a search's mask lies in, "." and ".."
// first as stored, then the rest in DOS-name order; or a DOS error code.
std::uint16_t DosImageEntries(const DosPath& dir, std::vector<FatEntry>& entries);

// The entry of a directory path that must be a directory (3 when it is not).
std::uint16_t DosImageDirectory(const DosPath& path);
