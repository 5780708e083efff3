/*
 * Derives the DOS attribute byte and the packed DOS date and time of a host file from its stat
 * data and an access check.
 */
#include "platform/dos_attributes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/dos.h"

bool DosHiddenName(const std::string& hostName) {
    return !hostName.empty() && hostName[0] == '.';
}

bool DosReadOnly(int dirFd, const char* name, const struct stat& st) {
    // A cleared owner write bit counts even where the access check below would pass, as it can for
    // root.
    if ((st.st_mode & S_IWUSR) == 0) return true;
    return faccessat(dirFd, name, W_OK, AT_EACCESS) != 0;
}

std::uint8_t DosAttributesOf(int dirFd, const char* name, struct stat& st) {
    const char* base = std::strrchr(name, '/');
    std::uint8_t attr = DosHiddenName(base != nullptr ? base + 1 : name) ? AttrHidden : 0;
    // Flags of 0 follow a symbolic link, so a dangling one fails here and becomes a system entry.
    if (fstatat(dirFd, name, &st, 0) != 0) {
        std::memset(&st, 0, sizeof st);
        return attr | AttrSystem;
    }
    if (S_ISDIR(st.st_mode)) return attr | AttrDirectory;
    if (!S_ISREG(st.st_mode)) return attr | AttrSystem;
    attr |= AttrArchive;
    if (DosReadOnly(dirFd, name, st)) attr |= AttrReadOnly;
    return attr;
}

std::uint32_t DosPackedTime(time_t when) {
    struct tm local;
    if (localtime_r(&when, &local) == nullptr) return 0;
    int year = local.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16;  // 1 January 1980, the first DOS date
    if (year > 2107) year = 2107;
    // The year has seven bits, so 2107, stored as 127, is the last that fits.
    std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}
