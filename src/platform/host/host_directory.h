#pragma once
// The face of the host library: a host directory as DOS sees it, which the
// DOS view above makes a drive of; it knows nothing of that view. The other
// headers that the DOS view uses are names_83.h (the 8.3 name rules, which
// every kind of drive keeps), host_kept_names.h, host_attributes.h,
// host_created.h, host_rename.h, host_sparse_write.h and host_search.h;
// host_arena.h, host_aliases.h, host_entry_facts.h and host_leftovers.h are
// the library's own.
//
// One host directory seen through DOS names: its entries, read once, with
// their DOS names, and the lookups between a DOS name and its host entry.
//
// The entries lie one after another in one arena, each a small head, the host
// name and a NUL, so a directory of any size costs a few bytes beyond its
// names and no allocation per entry. A DOS name is not stored: an entry
// either keeps its own name upper-cased or has an alias number, from which
// the name is made when it is asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/host_arena.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/names_83.h"

enum class HostNaming : std::uint8_t { Pending, Own, Alias, Nameless };

struct HostDirectory {
    HostArena Records;
    std::size_t Count = 0;
    HostDirId Id;  // the host directory read, whose names handed out before are kept
    bool HiddenPartsSeen = false;  // a name read may be a new file's hidden one (host_leftovers.h)
};

// One entry of a HostDirectory, by the offset of its record.
class HostEntry {
public:
    HostEntry(HostDirectory& dir, std::size_t at) : p_(dir.Records.Data() + at) {}
    HostEntry(const HostDirectory& dir, std::size_t at)
        : p_(const_cast<unsigned char*>(dir.Records.Data()) + at) {}

    std::string_view Host() const { return std::string_view(HostText(), HostLength()); }
    const char* HostText() const { return reinterpret_cast<const char*>(p_ + HeadBytes); }
    unsigned char Type() const { return p_[2]; }  // the host's d_type (DT_UNKNOWN when it did not say)
    HostNaming Naming() const { return static_cast<HostNaming>(p_[3] & NamingBits); }
    void SetNaming(HostNaming naming) {
        p_[3] = static_cast<unsigned char>(static_cast<unsigned char>(naming) | (p_[3] & KeptBit));
    }
    // The entry has the name handed out to it before, so handing it out
    // again notes nothing new.
    bool Kept() const { return (p_[3] & KeptBit) != 0; }
    void SetKept() { p_[3] |= KeptBit; }
    // A byte left to the user of the directory, 0 when read.
    unsigned char Mark() const { return p_[4]; }
    void SetMark(unsigned char mark) { p_[4] = mark; }
    unsigned AliasNumber() const { return p_[5] | p_[6] << 8 | p_[7] << 16; }
    void SetAlias(unsigned number);

    // The DOS name; only for a named entry (Own or Alias).
    HostNameKey HostName() const;
    // Its first byte alone, which costs far less than the name of an alias.
    unsigned char HostNameLead() const;

    static constexpr std::size_t HeadBytes = 8;
    static std::size_t RecordBytes(std::size_t hostLength) { return HeadBytes + hostLength + 1; }
    std::size_t RecordBytes() const { return RecordBytes(HostLength()); }
    // Host names are at most 255 bytes on Linux; the record takes names of
    // up to 65,535 for what other callers may hand in.
    std::size_t HostLength() const { return p_[0] | p_[1] << 8; }
    static constexpr std::size_t MaxHostLength = 0xFFFF;

private:
    static constexpr unsigned char NamingBits = 0x7F;
    static constexpr unsigned char KeptBit = 0x80;
    unsigned char* p_;
};

// Calls visit(HostEntry, offset) for every entry in the order read.
template <typename Visit>
void HostEachEntry(HostDirectory& dir, Visit visit) {
    for (std::size_t at = 0; at < dir.Records.Size();) {
        HostEntry e(dir, at);
        visit(e, at);
        at += e.RecordBytes();
    }
}

// Adds an entry with no name yet; false when no memory is left.
bool HostAddEntry(HostDirectory& dir, std::string_view host, unsigned char type);

// Reads the directory open on dirFd once ("." and ".." left out) and names
// every entry, the names handed out before kept. False, with errno set, when
// it cannot be read or no memory is left (ENOMEM).
bool HostReadDirectory(int dirFd, HostDirectory& dir);

enum class HostFindOutcome { Found, Absent, Unreadable };

// The DOS error of a directory that cannot be read, from errno: missing (3),
// or no descriptor left (4).
std::uint16_t HostUnreadableError();

// Finds the host entry whose DOS name is dosName (upper case, 8.3), and keeps
// that name for it from then on. A name without "~" cannot be an alias, so
// that lookup is one pass over the directory without naming every entry.
HostFindOutcome HostFindHost(const std::string& hostDir, const std::string& dosName, std::string& hostName);

// The DOS name of one host entry of the directory, kept for it from then on;
// false when the entry is not there or the directory cannot be read.
bool HostNameOfHost(const std::string& hostDir, const std::string& hostName, std::string& dosName);

// hostDir + "/" + name, without doubling the slash of the host root.
std::string HostJoinHost(const std::string& hostDir, const std::string& name);
