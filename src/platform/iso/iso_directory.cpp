/*
 * Walks the records of an ISO 9660 directory sector by sector and turns them into entries. Next
 * builds on NextRecord, which loads one sector at a time, checks a record's lengths before using
 * its name and passes over records that give no entry. Next joins the records of a file stored in
 * several extents, which takes reading one record ahead; that record waits in pending_ for the
 * following call. A failed read or a malformed record sets status_ and ends the walk, while a
 * plain end leaves status_ alone.
 */
#include "platform/iso/iso_directory.h"

#include <cstddef>
#include <cstring>
#include <ctime>

namespace {

// The fixed part of a record ends where its name begins.
constexpr std::uint32_t kNameOffset = offsetof(iso9660_dir_t, filename) + 1;

}  // namespace

IsoExtent IsoDataOf(const iso9660_dir_t& record) {
    IsoExtent data;
    std::uint64_t start = std::uint64_t(from_733(record.extent)) + from_711(record.xa_length);
    // A start beyond 32 bits becomes UINT32_MAX, a block that IsoBlocks::Read refuses, instead of
    // wrapping to a low one.
    data.Block = start > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(start);
    data.Bytes = from_733(record.size);
    return data;
}

IsoDateTime IsoRecordedDate(const iso9660_dtime_t& recorded) {
    IsoDateTime date;
    struct tm tm {};
    if (!iso9660_get_dtime(&recorded, true, &tm)) return date;
    date.Year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    date.Month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    date.Day = static_cast<std::uint8_t>(tm.tm_mday);
    date.Hour = static_cast<std::uint8_t>(tm.tm_hour);
    date.Minute = static_cast<std::uint8_t>(tm.tm_min);
    date.Second = static_cast<std::uint8_t>(tm.tm_sec);
    return date;
}

std::string IsoCleanName(const char* stored, std::size_t length, bool directory) {
    std::string name(stored, length);
    if (directory) return name;
    std::size_t semicolon = name.rfind(';');
    // "README.;1" becomes "README." here and "README" below. A semicolon followed by anything but
    // digits stays in the name.
    if (semicolon != std::string::npos &&
        name.find_first_not_of("0123456789", semicolon + 1) == std::string::npos) {
        name.resize(semicolon);
    }
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

IsoDirectory::IsoDirectory(const IsoBlocks& blocks, IsoExtent extent) : blocks_(blocks), extent_(extent) {}

bool IsoDirectory::Fail() {
    status_ = IsoStatus::ReadFault;
    return false;
}

bool IsoDirectory::NextRecord(Record& record) {
    if (status_ != IsoStatus::Ok) return false;
    std::uint64_t blocks = IsoBlocksFor(extent_.Bytes);
    for (;;) {
        // An offset_ of kIsoBlockBytes marks the sector as used up; the steps below set it to move
        // on.
        if (!loaded_ || offset_ >= kIsoBlockBytes) {
            if (loaded_) {
                ++blockIndex_;
                offset_ = 0;
            }
            if (blockIndex_ >= blocks) return false;
            if (!blocks_.Read(extent_.Block + blockIndex_, 1, sector_)) return Fail();
            loaded_ = true;
        }
        // The directory's length may end inside its last sector.
        std::uint64_t left = static_cast<std::uint64_t>(extent_.Bytes) - std::uint64_t(blockIndex_) * kIsoBlockBytes;
        // With 5000 bytes, the third sector has 5000 - 4096 = 904 left, so nothing from offset 904
        // on is taken for a record.
        std::uint32_t end = left < kIsoBlockBytes ? static_cast<std::uint32_t>(left) : kIsoBlockBytes;
        if (offset_ >= end) {
            offset_ = kIsoBlockBytes;
            continue;
        }
        const auto* dir = reinterpret_cast<const iso9660_dir_t*>(sector_ + offset_);
        std::uint32_t length = iso9660_get_dir_len(dir);
        // A zero length pads the rest of the sector: records never cross one.
        if (length == 0) {
            offset_ = kIsoBlockBytes;
            continue;
        }
        // The name's length may be read only once the fixed part is known to lie inside the
        // directory.
        if (end - offset_ < kNameOffset) return Fail();
        std::uint32_t nameLength = from_711(dir->filename.len);
        if (length < kIsoMinRecordBytes || nameLength == 0 || kNameOffset + nameLength > length ||
            length > end - offset_) {
            return Fail();
        }
        // Advanced before the checks below, so that each continue goes on to the next record; the
        // name's address takes the length off again.
        offset_ += length;

        std::uint8_t flags = dir->file_flags;
        const char* name = reinterpret_cast<const char*>(sector_ + (offset_ - length) + kNameOffset);
        // These two one-byte names stand for the directory itself and its parent.
        if (nameLength == 1 && (name[0] == '\0' || name[0] == '\1')) continue;
        if ((flags & ISO_ASSOCIATED) != 0) continue;
        record.Entry.Directory = (flags & ISO_DIRECTORY) != 0;
        record.Entry.Name = IsoCleanName(name, nameLength, record.Entry.Directory);
        if (record.Entry.Name.empty()) continue;
        record.Entry.Hidden = (flags & ISO_EXISTENCE) != 0;
        record.MoreExtents = !record.Entry.Directory && (flags & ISO_MULTIEXTENT) != 0;
        record.Data = IsoDataOf(*dir);
        record.Entry.Size = record.Data.Bytes;
        record.Entry.Recorded = IsoRecordedDate(dir->recording_time);
        return true;
    }
}

bool IsoDirectory::Next(IsoEntry& entry, std::vector<IsoExtent>& extents) {
    extents.clear();
    Record record;
    if (havePending_) {
        record = std::move(pending_);
        havePending_ = false;
    } else if (!NextRecord(record)) {
        return false;
    }
    entry = std::move(record.Entry);
    extents.push_back(record.Data);
    // The further extents of a file are the records of the same name that
    // follow, the last without the flag.
    bool more = record.MoreExtents;
    // A file without the flag skips this loop, so nothing is read ahead for it.
    while (more && extents.size() < kIsoMaxExtents) {
        if (!NextRecord(pending_)) break;
        if (pending_.Entry.Name != entry.Name || pending_.Entry.Directory) {
            // The record belongs to the next entry, which would be lost if it were not kept.
            havePending_ = true;
            break;
        }
        extents.push_back(pending_.Data);
        entry.Size += pending_.Data.Bytes;
        more = pending_.MoreExtents;
    }
    return true;
}
