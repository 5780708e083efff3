#pragma once
// Only the ISO volume's own files use this.
//
// Reads one directory's records, sector by sector in the order stored,
// through libiso9660's record layout. libiso9660's own directory reading
// cannot serve here: it puts Rock Ridge names in place of the stored ones
// whatever extensions the image was opened with, and drops the file flags
// that say a file is hidden or goes on in a further extent.
//
// Bounded by the directory's recorded length and by each sector: a record
// that is shorter than its fixed part, whose name runs past it, or that runs
// past its sector ends the directory as damaged. Records "." and "..",
// associated files and records whose name is empty once cleaned are passed
// over. The records of a multi-extent file come out as one entry.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/iso/iso_blocks.h"
#include "platform/iso/iso_volume.h"

// Fewest bytes in a directory record: the fixed part and a name of one byte.
constexpr std::uint32_t kIsoMinRecordBytes = 34;
// Most extents one file may have (each up to 4 GiB).
constexpr std::size_t kIsoMaxExtents = 1024;

class IsoDirectory {
public:
    IsoDirectory(const IsoBlocks& blocks, IsoExtent extent);

    // The next entry and where its data lie; false at the end of the
    // directory, or at damage, which Status() then says.
    bool Next(IsoEntry& entry, std::vector<IsoExtent>& extents);
    IsoStatus Status() const { return status_; }

private:
    struct Record {
        IsoEntry Entry;
        IsoExtent Data;
        bool MoreExtents = false;
    };
    bool NextRecord(Record& record);
    bool Fail();

    const IsoBlocks& blocks_;
    IsoExtent extent_;
    std::uint32_t blockIndex_ = 0;   // of the sector in sector_, counted from the extent's start
    std::uint32_t offset_ = 0;       // in sector_
    bool loaded_ = false;
    bool havePending_ = false;
    Record pending_;
    IsoStatus status_ = IsoStatus::Ok;
    unsigned char sector_[kIsoBlockBytes] = {};
};

// Where a record's data lie: after its extended attribute record, if any.
IsoExtent IsoDataOf(const iso9660_dir_t& record);
IsoDateTime IsoRecordedDate(const iso9660_dtime_t& recorded);

// The stored name cleaned as IsoEntry::Name holds it.
std::string IsoCleanName(const char* stored, std::size_t length, bool directory);
