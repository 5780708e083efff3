#pragma once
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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/names_83.h"

struct HostDirId {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool operator==(const HostDirId&) const = default;
};

// The identity of the directory open on fd, or of the one at a host path;
// false when the host cannot say.
bool HostDirIdOf(int fd, HostDirId& id);
bool HostDirIdAt(const std::string& hostDir, HostDirId& id);

// A name handed out: the DOS name, and the alias number it was made from (0
// when it is the host name's own, upper-cased).
struct HostGivenName {
    HostNameKey Name;
    unsigned Alias = 0;
};

// The names handed out in one directory, found by host name and by DOS
// name. A search that walks a whole large directory hands out every name, so
// a name costs its host bytes and a few words, in arrays that grow by
// doubling, and a look-up one hash and a probe or two.
class HostGivenNames {
public:
    const HostGivenName* OfHost(std::string_view host) const;
    // The host name that the DOS name was handed out for; false when none was.
    bool HostOf(const HostNameKey& name, std::string_view& host) const;
    bool Empty() const { return live_ == 0; }

    // Notes the name for the host entry, in place of any name that either
    // had before.
    void Give(std::string_view host, const HostGivenName& given);

    // Room for that many more names of about that many host bytes in all,
    // so that a search about to hand out many grows the tables once.
    void Reserve(std::size_t names, std::size_t hostBytes);

private:
    struct Record {
        HostGivenName Given;
        std::uint32_t HostAt;
        std::uint16_t HostLength;  // a host name the DOS view holds is at most 65,535 bytes
        bool Live;
    };
    std::string_view HostText(const Record& r) const { return std::string_view(hosts_.data() + r.HostAt, r.HostLength); }
    // The slot of the record found by the probe, or of the empty slot that ends it.
    std::size_t HostSlot(std::string_view host, std::uint64_t hash) const;
    std::size_t NameSlot(const HostNameKey& name) const;
    void Reindex(std::size_t room);

    std::string hosts_;
    std::vector<Record> records_;
    // Open addressing over the records: record number + 1 (0 for an empty
    // slot) and the high half of its hash, so that a probe reads a record
    // only where the hash agrees.
    struct Slot {
        std::uint32_t At = 0;
        std::uint32_t Tag = 0;
    };
    std::vector<Slot> byHost_;
    std::vector<Slot> byName_;
    std::size_t live_ = 0;
};

// The names handed out in the directory, kept from now on; the record stays
// where it is for the rest of the run.
HostGivenNames& HostGivenFor(const HostDirId& dir);

// The names handed out in the directory; null when none has been.
const HostGivenNames* HostGivenIn(const HostDirId& dir);

// Notes that the name was handed out for the host entry of the directory.
void HostNoteGiven(const HostDirId& dir, std::string_view host, const HostGivenName& name);

// A new entry that the DOS view made under a DOS name of its choosing: that
// name now names it, whatever it named before.
void HostNoteMade(const std::string& hostDir, std::string_view host, std::string_view dosName);

// Forgets every name handed out: a new start of the DOS view.
void HostForgetGivenNames();
