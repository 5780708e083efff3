#include "platform/dos/dos_directory.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/dos/dos_names.h"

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
    std::vector<DosDirEntry> read;
    bool ok = EachHostEntry(hostDir, [&read](const char* name, unsigned char type) {
        read.push_back(DosDirEntry{name, std::string(), type});
    });
    if (!ok) return false;
    // Sorting light (name, index) pairs moves far less than sorting the entries.
    std::vector<std::pair<std::string_view, std::uint32_t>> order;
    order.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) order.emplace_back(read[i].Host, static_cast<std::uint32_t>(i));
    std::sort(order.begin(), order.end());
    std::vector<std::string_view> hostNames;
    hostNames.reserve(order.size());
    for (const auto& [name, index] : order) hostNames.push_back(name);
    std::vector<std::string> dosNames = DosNamesOf(hostNames);
    entries.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // An entry left without a name (every alias number of its stem taken)
        // is not part of the DOS view.
        if (dosNames[i].empty()) continue;
        DosDirEntry& e = read[order[i].second];
        entries.push_back(DosDirEntry{std::move(e.Host), std::move(dosNames[i]), e.Type});
    }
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
