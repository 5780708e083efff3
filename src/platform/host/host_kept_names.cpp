/*
 * Keeps one table for the whole process, from a directory's device and inode to the names given in
 * it. Each directory's set appends records and never erases them; two hash indexes, by host name
 * and by DOS name, point to the live records alone. Give either fills the two slots it probed or
 * rebuilds both indexes, and the look-ups probe the same way. Nothing here takes a lock, so
 * callers must not use it from several threads at once.
 */
#include "platform/host/host_kept_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

namespace {

struct DirHash {
    std::size_t operator()(const HostDirId& id) const {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.Dev) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.Ino));
    }
};

// Growing this map moves no element, so a reference from HostGivenFor stays good while other
// directories are added.
std::unordered_map<HostDirId, HostGivenNames, DirHash> handedOut;

}  // namespace

bool HostDirIdOf(int fd, HostDirId& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = HostDirId{st.st_dev, st.st_ino};
    return true;
}

bool HostDirIdAt(const std::string& hostDir, HostDirId& id) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) return false;
    id = HostDirId{st.st_dev, st.st_ino};
    return true;
}

namespace {

std::uint64_t HostHash(std::string_view host) {
    return std::hash<std::string_view>{}(host);
}

std::uint64_t NameHash(const HostNameKey& name) {
    std::uint64_t h = (name.Hi() ^ (static_cast<std::uint64_t>(name.Lo()) << 17)) * 0x9E3779B97F4A7C15ull;
    return h ^ h >> 29;
}

}  // namespace

namespace {

// The slot index uses the low bits of the hash, so the high half still tells apart names that meet
// in one slot.
std::uint32_t TagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
}

}  // namespace

// Needs a built table whose size is a power of two, for the mask, and at least one empty slot, or
// a probe for an unknown name would never end.
std::size_t HostGivenNames::HostSlot(std::string_view host, std::uint64_t hash) const {
    std::size_t mask = byHost_.size() - 1;
    std::uint32_t tag = TagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = byHost_[i];
        if (slot.At == 0 || (slot.Tag == tag && HostText(records_[slot.At - 1]) == host)) return i;
    }
}

std::size_t HostGivenNames::NameSlot(const HostNameKey& name) const {
    std::size_t mask = byName_.size() - 1;
    std::uint64_t hash = NameHash(name);
    std::uint32_t tag = TagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = byName_[i];
        if (slot.At == 0 || (slot.Tag == tag && records_[slot.At - 1].Given.Name == name)) return i;
    }
}

// The tables may have no slots before the first name, hence the test of live_. The pointer leads
// into records_, so a later Give or Reserve can invalidate it.
const HostGivenName* HostGivenNames::OfHost(std::string_view host) const {
    if (live_ == 0) return nullptr;
    std::uint32_t at = byHost_[HostSlot(host, HostHash(host))].At;
    return at == 0 ? nullptr : &records_[at - 1].Given;
}

bool HostGivenNames::HostOf(const HostNameKey& name, std::string_view& host) const {
    if (live_ == 0) return false;
    std::uint32_t at = byName_[NameSlot(name)].At;
    if (at == 0) return false;
    host = HostText(records_[at - 1]);
    return true;
}

namespace {

// Puts a record that is not in the table yet into its first empty slot.
template <typename Slots>
void Place(Slots& slots, std::uint64_t hash, std::uint32_t at) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].At != 0) i = (i + 1) & mask;
    slots[i] = {at, TagOf(hash)};
}

}  // namespace

// Builds both indexes anew from the live records, with room for that many:
// the tables stay at most half full. Only the records are read, one after
// another, so a rebuild of many costs little beyond the tables' own memory.
void HostGivenNames::Reindex(std::size_t room) {
    // Room for 7 names gives 16 slots, room for 8 gives 32.
    std::size_t slots = 16;
    while (slots < 2 * (room + 1)) slots *= 2;
    byHost_.assign(slots, Slot{});
    byName_.assign(slots, Slot{});
    for (std::uint32_t i = 0; i < records_.size(); ++i) {
        const Record& r = records_[i];
        if (!r.Live) continue;
        Place(byHost_, HostHash(HostText(r)), i + 1);
        Place(byName_, NameHash(r.Given.Name), i + 1);
    }
}

void HostGivenNames::Reserve(std::size_t names, std::size_t hostBytes) {
    records_.reserve(records_.size() + names);
    hosts_.reserve(hosts_.size() + hostBytes);
    if (2 * (live_ + names + 1) > byHost_.size()) Reindex(live_ + names);
}

void HostGivenNames::Give(std::string_view host, const HostGivenName& given) {
    if (byHost_.empty()) Reindex(live_);
    std::uint64_t hash = HostHash(host);
    std::size_t hostSlot = HostSlot(host, hash);
    std::size_t nameSlot = NameSlot(given.Name);
    // A name that moves is rare (only a new entry made under a name takes it
    // over): the old records are let go and the indexes built again.
    bool moved = false;
    if (std::uint32_t at = byHost_[hostSlot].At; at != 0) {
        Record& had = records_[at - 1];
        // Handing out the same name again adds no record, so repeated listings do not grow the
        // set.
        if (had.Given.Name == given.Name && had.Given.Alias == given.Alias) return;
        had.Live = false;
        --live_;
        moved = true;
    }
    // Both slots can lead to one record, when only the alias number differs; the Live test keeps
    // it from being subtracted twice.
    if (std::uint32_t at = byName_[nameSlot].At; at != 0 && records_[at - 1].Live) {
        records_[at - 1].Live = false;
        --live_;
        moved = true;
    }
    records_.push_back(
        Record{given, static_cast<std::uint32_t>(hosts_.size()), static_cast<std::uint16_t>(host.size()), true});
    hosts_.append(host);
    ++live_;
    auto at = static_cast<std::uint32_t>(records_.size());
    // Look-ups do not test Live, so a dead record must leave both indexes here. For growth, the
    // eighth name in 16 slots asks for room for 16 and gets 64 slots.
    if (moved || 2 * (live_ + 1) > byHost_.size()) {
        Reindex(2 * live_);
    } else {
        byHost_[hostSlot] = {at, TagOf(hash)};
        byName_[nameSlot] = {at, TagOf(NameHash(given.Name))};
    }
}

const HostGivenNames* HostGivenIn(const HostDirId& dir) {
    auto it = handedOut.find(dir);
    return it == handedOut.end() ? nullptr : &it->second;
}

HostGivenNames& HostGivenFor(const HostDirId& dir) {
    // Creates an empty set for a new directory, after which HostGivenIn returns non-null though no
    // name was given.
    return handedOut[dir];
}

void HostNoteGiven(const HostDirId& dir, std::string_view host, const HostGivenName& name) {
    HostGivenFor(dir).Give(host, name);
}

void HostNoteMade(const std::string& hostDir, std::string_view host, std::string_view dosName) {
    HostDirId dir;
    if (HostDirIdAt(hostDir, dir)) HostNoteGiven(dir, host, HostGivenName{HostKeyOf(dosName), 0});
}

void HostForgetGivenNames() {
    // Ends every set, so references and pointers obtained before must not be used afterwards.
    handedOut.clear();
}
