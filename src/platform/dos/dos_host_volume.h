#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a host directory, as a DosVolume. Its operations live in
// the files of the services they serve: files (dos_files.cpp), entries
// (dos_entries.cpp), directories (dos_directories.cpp), the naming or
// removal of a created file (dos_created.cpp), the kernel copy
// (dos_copy_data.cpp), the disk figures (dos_disk.cpp).

#include "platform/dos/dos_volume.h"

class HostVolume final : public DosVolume {
public:
    explicit HostVolume(int drive) : drive_(drive) {}

    std::uint16_t OpenRead(const DosPath& path, SysFile& file) override;
    std::uint16_t Create(const DosPath& path, SysFile& file) override;
    std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) override;
    std::uint16_t Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) override;
    std::uint16_t Close(SysFile& file) override;
    std::uint16_t Discard(SysFile& file) override;
    std::int64_t FileSize(const SysFile& file) override;
    std::uint16_t CopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done) override;

    std::uint16_t Rename(const DosPath& oldPath, const DosPath& newPath) override;
    std::uint16_t Erase(const DosPath& path) override;
    std::uint16_t ChangeDir(const DosPath& target) override;
    std::uint16_t MakeDir(const DosPath& expanded) override;
    std::uint16_t RemoveDir(const DosPath& expanded, std::string_view last) override;

    std::int64_t FreeBytes() override;
    std::int64_t TotalBytes() override;

private:
    int drive_;
};
