#include "platform/dos_directory.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"

namespace {

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir != nullptr) closedir(dir);
    }
};

bool Dots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls visit(name, type) for every entry but "." and ".."; false when the
// directory cannot be opened.
template <typename Visit>
bool EachHostEntry(const std::string& hostDir, Visit visit) {
    DirCloser dir{opendir(hostDir.c_str())};
    if (dir.dir == nullptr) return false;
    errno = 0;
    while (dirent* entry = readdir(dir.dir)) {
        if (!Dots(entry->d_name)) visit(entry->d_name, entry->d_type);
        errno = 0;
    }
    return errno == 0;
}

// The winner among host names that upper-case to the same valid 8.3 name is
// the first in byte order; aliases always hold a "~".
bool CanBeAlias(const std::string& dosName) {
    return dosName.find('~') != std::string::npos;
}

}  // namespace

std::string DosJoinHost(const std::string& hostDir, const std::string& name) {
    if (!hostDir.empty() && hostDir.back() == '/') return hostDir + name;
    return hostDir + "/" + name;
}

bool DosReadDirectory(const std::string& hostDir, std::vector<DosDirEntry>& entries) {
    entries.clear();
    bool ok = EachHostEntry(hostDir, [&entries](const char* name, unsigned char type) {
        entries.push_back(DosDirEntry{name, std::string(), type});
    });
    if (!ok) return false;
    std::sort(entries.begin(), entries.end(),
              [](const DosDirEntry& a, const DosDirEntry& b) { return a.Host < b.Host; });
    std::vector<std::string> hostNames;
    hostNames.reserve(entries.size());
    for (const DosDirEntry& e : entries) hostNames.push_back(e.Host);
    std::vector<std::string> dosNames = DosNamesOf(hostNames);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].Dos = std::move(dosNames[i]);
    // An entry left without a name (every alias number of its stem taken) is
    // not part of the DOS view.
    std::erase_if(entries, [](const DosDirEntry& e) { return e.Dos.empty(); });
    return true;
}

DosLookupOutcome DosLookup(const std::string& hostDir, const std::string& dosName, std::string& hostName) {
    hostName.clear();
    if (!DosValid83(dosName)) {
        return EachHostEntry(hostDir, [](const char*, unsigned char) {}) ? DosLookupOutcome::Absent
                                                                         : DosLookupOutcome::Unreadable;
    }
    if (!CanBeAlias(dosName)) {
        bool found = false;
        bool ok = EachHostEntry(hostDir, [&](const char* name, unsigned char) {
            if (DosUpper(name) == dosName && (!found || name < hostName)) {
                hostName = name;
                found = true;
            }
        });
        if (!ok) return DosLookupOutcome::Unreadable;
        return found ? DosLookupOutcome::Found : DosLookupOutcome::Absent;
    }
    std::vector<DosDirEntry> entries;
    if (!DosReadDirectory(hostDir, entries)) return DosLookupOutcome::Unreadable;
    for (DosDirEntry& e : entries) {
        if (e.Dos == dosName) {
            hostName = std::move(e.Host);
            return DosLookupOutcome::Found;
        }
    }
    return DosLookupOutcome::Absent;
}

bool DosNameOfHost(const std::string& hostDir, const std::string& hostName, std::string& dosName) {
    std::string upper = DosUpper(hostName);
    if (upper == hostName && DosValid83(upper)) {
        // An upper-case valid name comes first in byte order among its case
        // variants, so it keeps itself.
        dosName = upper;
        return true;
    }
    std::vector<DosDirEntry> entries;
    if (!DosReadDirectory(hostDir, entries)) return false;
    for (DosDirEntry& e : entries) {
        if (e.Host == hostName) {
            dosName = std::move(e.Dos);
            return true;
        }
    }
    return false;
}
