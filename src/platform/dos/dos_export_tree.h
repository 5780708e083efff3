#pragma once
// Only the DOS view's own files use this.
//
// The DOS view as a FUSE tree (the rules are in dos_export.h): each request
// turned into the DOS path it names and the call of the switch or the
// volume that dosfm's own commands make, its DOS error code into an errno.

#include <memory>
#include <string>
#include <vector>

#include "platform/fuse/fuse_tree.h"

class DosFile;

class DosExportTree final : public FuseTree {
public:
    ~DosExportTree() override;

    int Lookup(std::string_view path, FuseAttr& attr) override;
    int HandleAttr(FuseHandle handle, FuseAttr& attr) override;
    int ReadDir(std::string_view path, FuseDirFiller& filler) override;
    int Open(std::string_view path, bool write, FuseHandle& handle) override;
    int Create(std::string_view path, FuseHandle& handle) override;
    int Read(FuseHandle handle, std::uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) override;
    int Write(FuseHandle handle, std::uint64_t offset, const void* buffer, std::size_t bytes,
              std::size_t& done) override;
    int Truncate(std::string_view path, const FuseHandle* handle, std::uint64_t size) override;
    int Close(FuseHandle handle) override;
    int Rename(std::string_view from, std::string_view to) override;
    int Unlink(std::string_view path) override;
    int MakeDir(std::string_view path) override;
    int RemoveDir(std::string_view path) override;
    int Space(std::string_view path, std::uint64_t& totalBytes, std::uint64_t& freeBytes) override;

    // Every file still open closed through its volume.
    void CloseAll();

private:
    struct Opened {
        DosFile* File = nullptr;
        std::string Path;  // the full DOS path it was opened by
    };
    Opened* Find(FuseHandle handle);
    bool HeldOpen(const std::string& dosPath) const;

    std::vector<std::unique_ptr<Opened>> open_;
};
