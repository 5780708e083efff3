#pragma once
// Only the DOS view's own files use this.
//
// A drive that is a host directory, as a DosVolume over the host library
// (src/platform/host: its names, directory reading, attributes and search).
// It lives in the dos_host_volume*.cpp files: the lookups, the search, the
// current directory, the disk figures (dos_host_volume.cpp), its open files
// (_files), renaming, erasing and directories (_entries), the copy inside
// the kernel (_copy) and the emulator's names (_emulator).
//
// Its current directory is kept as host names below the root, so it stays
// the same directory whatever aliases its neighbours get.

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_volume.h"

class HostVolume final : public DosVolume {
public:
    explicit HostVolume(std::string root) : DosVolume(std::move(root)) {}

    std::uint16_t Lookup(const DosPath& path, DosNode& node) override;
    std::uint16_t StartSearch(const DosPath& dir, std::string_view mask, std::uint8_t attr,
                              std::unique_ptr<DosSearch>& search) override;
    bool CwdView(std::vector<DosPart>& parts) override;
    void VanishedCwd(std::vector<DosPart>& parts) override;
    std::uint16_t ChangeDir(const DosPath& dir) override;
    void ToRoot() override { cwd_.clear(); }
    bool StartIn(const std::vector<std::string>& hostNames) override;
    bool HostPathOf(const DosPath& path, std::string& hostPath) override;
    bool HostCwd(std::string& hostPath) override;

    std::uint16_t OpenRead(const DosPath& path, std::unique_ptr<DosFile>& file) override;
    std::uint16_t OpenToRead(const DosPath& path, std::unique_ptr<DosFile>& file) override;
    std::uint16_t OpenWrite(const DosPath& path, std::unique_ptr<DosFile>& file) override;
    std::uint16_t Create(const DosPath& path, std::unique_ptr<DosFile>& file) override;
    std::uint16_t CreateNamed(const DosPath& path, std::unique_ptr<DosFile>& file) override;
    std::uint16_t Rename(const DosPath& oldPath, const DosPath& newPath) override;
    std::uint16_t Erase(const DosPath& path) override;
    std::uint16_t MakeDir(const DosPath& path) override;
    std::uint16_t RemoveDir(const DosPath& path) override;

    std::int64_t FreeBytes() override;
    std::int64_t TotalBytes() override;

    DosEmulatorMount EmulatorMount() override;
    DosEmulatorName EmulatorName(const DosPath& path) override;
    // A host directory has nothing to hand over: other programs share it.
    // Its created file has an exit hook of its own (host_created.h).

private:
    // Where a full path leads on the host.
    struct Target {
        std::uint16_t Error = 0;               // 3: a directory on the way is missing
        std::vector<std::string> ParentHosts;  // host names from the root to the parent directory
        std::string ParentHost;                // host path of the parent directory (the root for a root)
        bool IsRoot = false;                   // the path names the drive's root itself
        std::string Name;                      // the last component (empty for a root)
        bool Exists = false;
        std::string Host;      // host name of the last component when it exists
        std::string HostPath;  // host path of the entry (the root for a root)
    };

    // The path followed on the host. A lookup's answer is kept for the
    // operation that comes right after it in the same call, so that the
    // directory is not read twice.
    Target Resolve(const DosPath& path);
    Target Walk(const DosPath& path);
    // The host path of a directory given by host names below the root.
    std::string HostPathBelow(const std::vector<std::string>& hostNames) const;
    // The host names of an existing directory, root first.
    static std::vector<std::string> HostNamesOf(const Target& t);
    // A current directory that lay in the renamed directory keeps it under
    // its new name.
    void FollowRename(int drive, const std::vector<std::string>& from, const std::vector<std::string>& to);

    std::vector<std::string> cwd_;  // host names from the root down to the current directory
    static constexpr std::size_t KeptLookups = 2;  // a rename looks up two paths
    struct Kept {
        std::string Key;
        Target Found;
    };
    Kept kept_[KeptLookups];
    std::size_t nextKept_ = 0;
};
