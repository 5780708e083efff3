#pragma once
// Only the ZIP library's own files use this.
//
// The central directory as libzip read it, entry by entry, into the facts
// of zip_archive.h; and libzip's archive over a host descriptor.

#include <zip.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"

// libzip's archive, read-only, over a descriptor of the archive file (the
// source holds a dup of it, so the archive reads on whatever the caller
// does with its own). Discarded with the last holder.
struct ZipHandle {
    ZipHandle() = default;
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;
    ~ZipHandle();
    zip_t* Archive = nullptr;
};

// Null with why set to libzip's reason when the file is no archive it reads.
std::shared_ptr<ZipHandle> ZipOpenHandle(int fd, std::string& why);

// Every entry of the central directory, their names one after another in
// names; false with why set when one cannot be read.
bool ZipReadCentral(zip_t* archive, std::vector<ZipCentralEntry>& entries, std::string& names, std::string& why);

// A moment as DOS packs it (common/dos_time.h), in local time.
void ZipDosTimeOf(std::time_t moment, std::uint16_t& date, std::uint16_t& time);
// The status that a libzip error comes to.
ZipStatus ZipStatusOf(const zip_error_t* error);
