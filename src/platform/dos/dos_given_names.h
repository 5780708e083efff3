#pragma once
// Only the DOS view's own files use this.
//
// The DOS names handed out so far, per host directory. The listing and the
// commands keep DOS texts, and every command finds its host entry again from
// the directory as it is then; were the names worked out afresh each time, a
// host entry that another program adds or removes meanwhile could shift the
// alias numbers and make a name the user saw name another file. So once a
// search or a resolved path has handed out a name for a host entry, that name
// keeps naming that entry for as long as the program runs: a name handed out
// is never given to another host entry, and when its entry is gone it names
// nothing. Only names that the DOS view itself gives to an entry it makes
// (a new file, a renamed one, a new directory) take a name over.
//
// A directory is known by its device and inode, so a directory reached
// through two drives has one set of names, and one renamed keeps its own.
// Only names actually handed out are kept: a listing hands out its first
// screenfuls, whatever the size of the directory.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos/dos_names.h"

struct DosDirId {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool operator==(const DosDirId&) const = default;
};

// The identity of the directory open on fd, or of the one at a host path;
// false when the host cannot say.
bool DosDirIdOf(int fd, DosDirId& id);
bool DosDirIdAt(const std::string& hostDir, DosDirId& id);

// A name handed out: the DOS name, and the alias number it was made from (0
// when it is the host name's own, upper-cased).
struct DosGivenName {
    DosNameKey Name;
    unsigned Alias = 0;
};

// The names handed out in one directory, by host name and by DOS name.
class DosGivenNames {
public:
    const DosGivenName* OfHost(std::string_view host) const;
    // The host name that the DOS name was handed out for; null when none was.
    const std::string* HostOf(const DosNameKey& name) const;
    bool Empty() const { return byHost_.empty(); }

    // Calls visit(host, given) for every name handed out.
    template <typename Visit>
    void Each(Visit visit) const {
        for (const auto& [host, given] : byHost_) visit(std::string_view(host), given);
    }

    // Notes the name for the host entry, in place of any name that either
    // had before.
    void Give(std::string_view host, const DosGivenName& given);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct KeyHash {
        std::size_t operator()(const DosNameKey& key) const {
            return std::hash<std::uint64_t>{}(key.Hi * 0x9E3779B97F4A7C15ull ^ key.Lo);
        }
    };
    std::unordered_map<std::string, DosGivenName, Hash, std::equal_to<>> byHost_;
    std::unordered_map<DosNameKey, std::string, KeyHash> byName_;
};

// The names handed out in the directory; null when none has been.
const DosGivenNames* DosGivenIn(const DosDirId& dir);

// Notes that the name was handed out for the host entry of the directory.
void DosNoteGiven(const DosDirId& dir, std::string_view host, const DosGivenName& given);

// A new entry that the DOS view made under a DOS name of its choosing: that
// name now names it, whatever it named before.
void DosNoteMade(const std::string& hostDir, std::string_view host, std::string_view dosName);

// Forgets every name handed out: a new start of the DOS view.
void DosForgetGivenNames();
