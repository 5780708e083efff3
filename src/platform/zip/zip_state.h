#pragma once
// Only the ZIP library's own files use this.
//
// What an open archive holds: where it lies, the descriptor of the archive
// as last read, its stamp, the central directory and the tree over it, and
// libzip's archive while readers hold it. The archive is read whole at Open,
// after each commit and after another program's change (Reread); libzip's
// own copy of the central directory (about 250 bytes an entry) is kept only
// while an entry is open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_central.h"
#include "platform/zip/zip_stamp.h"
#include "platform/zip/zip_tree.h"

struct ZipArchiveState {
    ZipArchiveState() = default;
    ZipArchiveState(const ZipArchiveState&) = delete;
    ZipArchiveState& operator=(const ZipArchiveState&) = delete;
    ~ZipArchiveState();

    std::string Path;  // links resolved
    ZipReadOnlyWhy ReadOnlyWhy = ZipReadOnlyWhy::Asked;
    int Fd = -1;
    ZipStamp Stamp;
    std::vector<ZipCentralEntry> Entries;
    std::string Names;  // the entries' names, one after another
    ZipTree Tree;
    std::uint64_t Generation = 0;
    ZipStatus Health = ZipStatus::Ok;
    std::weak_ptr<ZipHandle> Handle;
    std::function<bool(double)> Watch;
    bool Held = false;  // the lock on Fd is kept between commits (Hold)

    // Takes the lock on Fd again when it is to be held: a commit lets go of
    // the old archive's, and the new archive is another file.
    void KeepHold();

    // Reads the archive on fd (taking it over): false with why set when it
    // is no archive libzip reads, leaving the tree empty.
    bool Read(int fd, std::string& why);
    // Reads the archive again when another program changed it.
    bool Refresh();
    // Ok, or why nothing can be found in the archive now.
    ZipStatus Usable();
    // libzip's archive over Fd, shared by the readers.
    std::shared_ptr<ZipHandle> SharedHandle();
    // How much of the archive's end a stamp's digest covers: the central
    // directory as its entries' names make it, and the end records.
    std::uint64_t TailBytes() const;
};
