#pragma once
// Only the DOS view's own files use this.
//
// The DOS view as a FUSE tree (the rules are in dos_export.h): each request
// turned into the DOS path it names and the call of the switch or the
// volume that dosfm's own commands make, its DOS error code into an errno.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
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
    // A second: each stat of an entry would otherwise ask again for every
    // directory on its way, and each request costs two switches between
    // processes. What the program changes the kernel knows at once; a
    // change of another host program shows within the second.
    double EntrySeconds() const override { return 1.0; }

    // Every file still open closed through its volume.
    void CloseAll();

private:
    struct Opened {
        DosFile* File = nullptr;
        std::string Path;  // the full DOS path it was opened by
        // Where the next read or write of the file goes on: a file read or
        // written in order needs no Seek, which a stream (a ZIP member)
        // cannot do.
        std::uint64_t Position = 0;
    };
    // The file at the offset; false when it cannot get there.
    static std::uint16_t MoveTo(Opened& opened, std::uint64_t offset);
    Opened* Find(FuseHandle handle);
    bool HeldOpen(const std::string& dosPath) const;
    // The entry from the directory listed last, when that listing is fresh.
    bool FromListing(const std::string& dir, const std::string& name, FuseAttr& attr) const;

    std::vector<std::unique_ptr<Opened>> open_;
    // A program that lists a directory looks each entry up right after:
    // the listing answers those lookups for a moment, until anything is
    // changed through the view, instead of a search of the directory each.
    struct Listing {
        std::string Dir;  // "D:\SUB", empty for none
        std::chrono::steady_clock::time_point At;
        std::unordered_map<std::string, FuseAttr> Entries;
    };
    Listing listed_;
};
