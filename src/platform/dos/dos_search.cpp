// The directory search: SysFindFirst reads the directory once, names every
// entry, keeps those that the mask and the attribute set let through and sorts
// them by DOS name; SysFindNext hands them out one by one, looking each up on
// the host only when it is handed out.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"

std::uint16_t SysLastError = 0;

namespace {

struct Match {
    std::string Host;  // "." and ".." stand for themselves
    std::string Dos;
};

struct Search {
    int Id = 0;  // 0: the slot is free
    int DirFd = -1;
    DosFsHint Hint;
    bool HasHint = false;
    std::vector<Match> Matches;
    std::size_t Next = 0;
};

// Searches abandoned before their end are not told apart from live ones: the
// table is small and a new search takes the oldest slot when it is full.
constexpr int MaxSearches = 16;
Search searches[MaxSearches];
int lastId = 0;

constexpr std::size_t MaxMaskLength = 79;

Search* SearchOf(int id) {
    if (id <= 0) return nullptr;
    for (Search& s : searches) {
        if (s.Id == id) return &s;
    }
    return nullptr;
}

void Release(Search& s) {
    if (s.DirFd >= 0) close(s.DirFd);
    s = Search();
}

Search& FreeSlot() {
    Search* oldest = &searches[0];
    for (Search& s : searches) {
        if (s.Id == 0) return s;
        if (s.Id < oldest->Id) oldest = &s;
    }
    Release(*oldest);
    return *oldest;
}

enum class Kind { Directory, File, System };

Kind KindOf(int dirFd, const DosDirEntry& e) {
    switch (e.Type) {
        case DT_DIR:
            return Kind::Directory;
        case DT_REG:
            return Kind::File;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            if (fstatat(dirFd, e.Host.c_str(), &st, 0) != 0) return Kind::System;
            if (S_ISDIR(st.st_mode)) return Kind::Directory;
            return S_ISREG(st.st_mode) ? Kind::File : Kind::System;
        }
        default:
            return Kind::System;
    }
}

// Directories, system and hidden entries only when the attribute set names
// them; normal, read-only and archive files always.
bool Wanted(Kind kind, bool hidden, std::uint8_t attr) {
    if (kind == Kind::Directory && (attr & AttrDirectory) == 0) return false;
    if (kind == Kind::System && (attr & AttrSystem) == 0) return false;
    return !hidden || (attr & AttrHidden) != 0;
}

bool Dots(const std::string& host) {
    return host == "." || host == "..";
}

// Fills the record from the next match; false when none is left.
bool HandOut(Search& s, SysSearchRec& rec) {
    while (s.Next < s.Matches.size()) {
        const Match& m = s.Matches[s.Next++];
        struct stat st;
        std::uint8_t attr = DosAttributesOf(s.DirFd, m.Host.c_str(), st, s.HasHint ? &s.Hint : nullptr);
        if ((attr & AttrSystem) != 0 && fstatat(s.DirFd, m.Host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since the directory was read
        }
        if (Dots(m.Host)) attr = AttrDirectory;
        rec.Attr = attr;
        rec.Size = (attr & (AttrDirectory | AttrSystem)) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
        rec.Time = DosPackedTime(st.st_mtime);
        CsAssign(rec.Name, m.Dos);
        return true;
    }
    return false;
}

// 0 and the directory's matches sorted by DOS name, or the DOS error code.
std::uint16_t Collect(const DosPath& path, std::uint8_t attr, Search& s) {
    if (path.Parts.empty() || path.Trailing) {
        // No name to match: the directory itself may still be missing.
        std::string host;
        std::vector<std::string> names;
        std::uint16_t error = DosResolveDirectory(path, host, names);
        return error != 0 ? error : DosNoMoreFiles;
    }
    DosPath dir = path;
    dir.Parts.pop_back();
    dir.Hosts.pop_back();
    dir.Trailing = false;
    std::string hostDir;
    std::vector<std::string> hostNames;
    std::uint16_t error = DosResolveDirectory(dir, hostDir, hostNames);
    if (error != 0) return error;
    std::vector<DosDirEntry> entries;
    s.DirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.DirFd < 0 || !DosReadDirectory(hostDir, entries)) {
        return DosUnreadableError();
    }

    s.HasHint = DosFsHintOf(s.DirFd, s.Hint);
    FcbName mask = DosFcbForm(path.Parts.back());
    if (!dir.Parts.empty() && (attr & AttrDirectory) != 0) {
        for (const char* dots : {".", ".."}) {
            if (DosMaskMatches(mask, DosFcbForm(dots))) s.Matches.push_back(Match{dots, dots});
        }
    }
    std::vector<std::pair<std::string_view, std::uint32_t>> order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DosDirEntry& e = entries[i];
        if (!DosMaskMatches(mask, DosFcbForm(e.Dos))) continue;
        if (!Wanted(KindOf(s.DirFd, e), DosHiddenName(e.Host), attr)) continue;
        order.emplace_back(e.Dos, static_cast<std::uint32_t>(i));
    }
    std::sort(order.begin(), order.end());
    s.Matches.reserve(s.Matches.size() + order.size());
    for (const auto& [dos, index] : order) {
        DosDirEntry& e = entries[index];
        s.Matches.push_back(Match{std::move(e.Host), std::move(e.Dos)});
    }
    return s.Matches.empty() ? DosNoMoreFiles : 0;
}

}  // namespace

void SysFindFirst(std::string_view mask, std::uint8_t attr, SysSearchRec& rec) {
    if (Search* old = SearchOf(rec.Search)) Release(*old);
    rec.Search = -1;
    Search& s = FreeSlot();
    // Like every name the DOS services take, the mask is cut to 79 characters.
    SysLastError = Collect(DosExpand(mask.substr(0, MaxMaskLength)), attr, s);
    if (SysLastError == 0 && HandOut(s, rec)) {
        s.Id = ++lastId;
        rec.Search = s.Id;
        return;
    }
    if (SysLastError == 0) SysLastError = DosNoMoreFiles;
    Release(s);
}

void SysFindClose(SysSearchRec& rec) {
    if (Search* s = SearchOf(rec.Search)) Release(*s);
    rec.Search = -1;
}

void SysFindNext(SysSearchRec& rec) {
    Search* s = SearchOf(rec.Search);
    if (s != nullptr && HandOut(*s, rec)) {
        SysLastError = 0;
        return;
    }
    if (s != nullptr) Release(*s);
    rec.Search = -1;
    SysLastError = DosNoMoreFiles;
}
