// The central directory read through libzip.
//
// libzip hands out an entry's modify time already converted from its DOS
// date and time by mktime (local time), so the DOS fields are had again by
// localtime: the same for every real local time, and for a DOS time that
// names none (inside a daylight-saving gap, or 30 February) the moment that
// mktime made of it.
//
// The UTF-8 mark: libzip's strict reading converts a name from code page
// 437 unless the archive marks it UTF-8, so a name holding bytes from 80h
// that reads the same raw and strict is marked.

#include "platform/zip/zip_central.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/dos_time.h"
#include "platform/zip/zip_source.h"

ZipHandle::~ZipHandle() {
    if (Archive != nullptr) zip_discard(Archive);
}

std::shared_ptr<ZipHandle> ZipOpenHandle(int fd, std::string& why) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = ZipFileSource(fd, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        why = zip_error_code_zip(&error) == ZIP_ER_NOZIP ? kZipNoArchive : zip_error_strerror(&error);
        if (source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    auto handle = std::make_shared<ZipHandle>();
    handle->Archive = archive;
    return handle;
}

void ZipDosTimeOf(std::time_t moment, std::uint16_t& date, std::uint16_t& time) {
    struct tm local {};
    std::uint32_t packed = localtime_r(&moment, &local) == nullptr
                               ? DosFirstDate
                               : DosPackTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                             local.tm_min, local.tm_sec);
    date = static_cast<std::uint16_t>(packed >> 16);
    time = static_cast<std::uint16_t>(packed & 0xFFFF);
}

namespace {

bool HasHighByte(const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
        if (static_cast<unsigned char>(*at) >= 0x80) return true;
    }
    return false;
}

}  // namespace

bool ZipReadCentral(zip_t* archive, std::vector<ZipCentralEntry>& entries, std::string& names, std::string& why) {
    entries.clear();
    names.clear();
    // Where each name lies in names, made views of once names is whole.
    std::vector<std::size_t> ends;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        why = zip_strerror(archive);
        return false;
    }
    entries.resize(static_cast<std::size_t>(count));
    ends.reserve(entries.size());
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        ZipCentralEntry& entry = entries[static_cast<std::size_t>(i)];
        zip_stat_t st;
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const char* strict = raw != nullptr ? zip_get_name(archive, index, ZIP_FL_ENC_STRICT) : nullptr;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (strict == nullptr || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 ||
            zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
            why = zip_strerror(archive);
            return false;
        }
        names += raw;
        ends.push_back(names.size());
        ZipFacts& facts = entry.Facts;
        facts.Utf8 = HasHighByte(raw) && std::strcmp(raw, strict) == 0;
        if ((st.valid & ZIP_STAT_SIZE) != 0) facts.Size = st.size;
        if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) facts.CompressedSize = st.comp_size;
        if ((st.valid & ZIP_STAT_CRC) != 0) facts.Crc = st.crc;
        if ((st.valid & ZIP_STAT_COMP_METHOD) != 0) facts.Method = st.comp_method;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0) facts.Encryption = st.encryption_method;
        if ((st.valid & ZIP_STAT_MTIME) != 0) ZipDosTimeOf(st.mtime, facts.DosDate, facts.DosTime);
        facts.MadeBy = system;
        facts.ExternalAttributes = attributes;
    }
    names.shrink_to_fit();
    std::size_t begin = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].RawName = std::string_view(names).substr(begin, ends[i] - begin);
        begin = ends[i];
    }
    return true;
}

ZipStatus ZipStatusOf(const zip_error_t* error) {
    int system = zip_error_code_system(error);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_OK:
            return ZipStatus::Ok;
        case ZIP_ER_EXISTS:
            return ZipStatus::Exists;
        case ZIP_ER_NOENT:
            return ZipStatus::FileNotFound;
        case ZIP_ER_RDONLY:
            return ZipStatus::ReadOnly;
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return ZipStatus::Encrypted;
        case ZIP_ER_COMPNOTSUPP:
            return ZipStatus::UnknownMethod;
        case ZIP_ER_CHANGED:
            return ZipStatus::Changed;
        case ZIP_ER_CANCELLED:
            return ZipStatus::Cancelled;
        case ZIP_ER_INVAL:
            return ZipStatus::BadName;
        case ZIP_ER_WRITE:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_CLOSE:
        case ZIP_ER_RENAME:
        case ZIP_ER_MEMORY:
            return system == ENOSPC || system == EDQUOT || system == EFBIG ? ZipStatus::DiskFull
                                                                           : ZipStatus::WriteFailed;
        default:
            return ZipStatus::Damaged;
    }
}
