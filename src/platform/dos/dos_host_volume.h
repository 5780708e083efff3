#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a host directory, as a DosVolume over the host library
// (src/platform/host: its names, directory reading, attributes and search).
// Its operations live in the files of the services they serve: files
// (dos_files.cpp), entries (dos_entries.cpp), directories
// (dos_directories.cpp), the kernel copy (dos_copy_data.cpp), the disk
// figures (dos_disk.cpp); the search, the
// current-directory view and what the drive is to the host in
// dos_host_volume.cpp.

#include <memory>

#include "platform/dos/dos_volume.h"

class HostVolume final : public DosVolume {
public:
    explicit HostVolume(int drive) : drive_(drive) {}

    std::uint16_t StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) override;
    bool CwdView(std::vector<DosPart>& parts) override;
    std::uint16_t ChangeDir(const DosPath& target) override;
    bool HostPathOf(const DosPath& path, std::string& hostPath) override;
    bool HostCwd(std::string& hostPath) override;

    std::uint16_t OpenRead(const DosPath& path, SysFile& file) override;
    std::uint16_t Create(const DosPath& path, SysFile& file) override;
    std::uint16_t Read(SysFile& file, void* buffer, std::size_t bytes, std::size_t& done) override;
    std::uint16_t Write(SysFile& file, const void* buffer, std::size_t bytes, std::size_t& done) override;
    std::uint16_t Close(SysFile& file) override;
    std::uint16_t Discard(SysFile& file) override;
    std::int64_t FileSize(const SysFile& file) override;
    int HostDescriptor(const SysFile& file) override { return file.Fd; }
    std::uint16_t CopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done) override;

    std::uint16_t Rename(const DosPath& oldPath, const DosPath& newPath) override;
    std::uint16_t Erase(const DosPath& path) override;
    std::uint16_t MakeDir(const DosPath& expanded) override;
    std::uint16_t RemoveDir(const DosPath& expanded, std::string_view last) override;

    std::int64_t FreeBytes() override;
    std::int64_t TotalBytes() override;

    DosEmulatorMount EmulatorMount() override;
    // A host directory has nothing to hand over: other programs share it.
    void HandOver() override {}
    void TakeBack() override {}
    // Its created file has an exit hook of its own (host_created.h).
    void DropCreatedAtEnd() override {}

private:
    int drive_;
};

std::unique_ptr<DosVolume> DosMakeHostVolume(int drive);

// The volume of a number that names no drive: every call that takes a path
// fails as for an invalid drive.
DosVolume& DosNoDriveVolume();
