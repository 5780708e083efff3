// Naming a directory's entries. An entry that was handed a name before keeps
// it, and no name handed out is given to another entry. Every other entry
// whose upper-cased host name is a valid 8.3 name keeps it (the first in byte
// order among names that differ only by case); every other gets an alias,
// numbered within its stem in host-name order from the lowest number still
// free. So a fresh start numbers in host-name order, and a directory that
// changes later only ever adds numbers no one has seen.
//
// Each step keeps one compact array or table: the own names in a hash
// table, to find case variants without sorting them all; then the entries
// that need an alias, sorted by stem and host name. Aliases of different stems can only meet from two
// digits on (the number then takes a character of the base), and only when
// their extensions agree, so a stem that stays below 10, or that is the only
// one of its extension to pass 9, is numbered on its own; only stems of one
// extension that all pass 9 are numbered together, in host-name order.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/host_aliases.h"
#include "platform/host/host_directory.h"
#include "platform/host/names_83.h"

namespace {

struct StemRef {
    HostNameKey Stem;
    std::uint32_t At;
};

// An own name and the entry that has it.
struct OwnRef {
    HostNameKey Name;
    std::uint32_t At;
};

// One stem's entries, pending[Begin, End), and the extension of the stem.
struct StemRange {
    std::uint32_t Extension;
    std::size_t Begin;
    std::size_t End;
    bool operator<(const StemRange& other) const {
        if (Extension != other.Extension) return Extension < other.Extension;
        return Begin < other.Begin;
    }
};

// Every array whose size follows the directory's is one of these: memory
// mapped for the naming and given back when it is done, never left in the
// heap.
using Keys = HostArray<HostNameKey>;

std::uint32_t Offset(std::size_t at) {
    return static_cast<std::uint32_t>(at);
}

// Own names that appear more than once keep only their byte-first host name;
// the others are left to be given an alias.
bool SettleCaseVariants(HostDirectory& dir, const Keys& shared) {
    HostArray<OwnRef> variants;
    bool ok = true;
    HostEachEntry(dir, [&](HostEntry e, std::size_t at) {
        if (e.Naming() != HostNaming::Own) return;
        HostNameKey key = e.HostName();
        if (std::binary_search(shared.begin(), shared.end(), key)) ok = ok && variants.Push(OwnRef{key, Offset(at)});
    });
    if (!ok) return false;
    std::sort(variants.begin(), variants.end(), [&dir](const OwnRef& a, const OwnRef& b) {
        if (a.Name != b.Name) return a.Name < b.Name;
        return HostEntry(dir, a.At).Host() < HostEntry(dir, b.At).Host();
    });
    for (std::size_t i = 1; i < variants.size(); ++i) {
        if (variants[i].Name == variants[i - 1].Name) HostEntry(dir, variants[i].At).SetNaming(HostNaming::Pending);
    }
    return true;
}

// Values that are never 0, each kept once: an open-addressing table placed
// by a hash the caller gives, in memory of its own, given back when it goes.
template <typename Value>
class NonZeroSet {
public:
    // Room for count values; false when no memory is left.
    bool Reserve(std::size_t count) {
        std::size_t slots = 16;
        while (slots < count + count / 4 + 1) slots *= 2;
        for (std::size_t i = 0; i < slots; ++i) {
            if (!slots_.Push(0)) return false;
        }
        return true;
    }

    // False when the value was there already.
    bool Insert(Value value, std::uint64_t hash) {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == value) return false;
            if (slots_[i] == 0) {  // a free slot
                slots_[i] = value;
                return true;
            }
        }
    }

private:
    HostArray<Value> slots_;
};

// The own names met so far, to tell those met twice without sorting them
// all: a set of 32-bit prints of the names. Two names may share a print: the
// later then counts as met twice, which costs a little work and no wrong name
// (see NameOwnEntries).
class OwnNameSet {
public:
    bool Reserve(std::size_t count) { return prints_.Reserve(count); }

    // False when the name, or one of the same print, was there already.
    bool Insert(const HostNameKey& name) {
        // Names often differ in their last characters alone: every bit of
        // the name is mixed into every bit of the hash.
        std::uint64_t hash = name.Hi() ^ (static_cast<std::uint64_t>(name.Lo()) << 32 | name.Lo());
        hash = (hash ^ hash >> 30) * 0xBF58476D1CE4E5B9ull;
        hash = (hash ^ hash >> 27) * 0x94D049BB133111EBull;
        hash ^= hash >> 31;
        std::uint32_t print = static_cast<std::uint32_t>(hash >> 32) | 1;  // never 0
        return prints_.Insert(print, hash);
    }

private:
    NonZeroSet<std::uint32_t> prints_;
};

// Marks the entries that keep their own name, and those that keep the name
// handed out to them before; returns, sorted, the own names that hold a "~",
// the only ones an alias can run into besides the names handed out. False
// when no memory is left.
bool NameOwnEntries(HostDirectory& dir, const HostGivenNames* given, Keys& tildes) {
    OwnNameSet own;
    Keys shared;
    bool ok = own.Reserve(dir.Count);
    HostEachEntry(dir, [&](HostEntry e, std::size_t) {
        if (const HostGivenName* had = given != nullptr ? given->OfHost(e.Host()) : nullptr) {
            if (had->Alias != 0) e.SetAlias(had->Alias);
            e.SetNaming(had->Alias != 0 ? HostNaming::Alias : HostNaming::Own);
            e.SetKept();
            return;
        }
        HostNameKey name;
        std::string_view other;
        bool isOwn = HostOwnName(e.Host(), name) && (given == nullptr || !given->HostOf(name, other));
        e.SetNaming(isOwn ? HostNaming::Own : HostNaming::Pending);
        if (!isOwn || !ok) return;
        // A name met before, or one that only shares its print: it goes to
        // the shared names, where its case variants are settled (a name
        // alone there keeps it), and a "~" name to the tildes as well, so
        // no alias can take it.
        bool first = own.Insert(name);
        if (!first) ok = shared.Push(name);
        if (ok && HostKeyHasTilde(name)) ok = tildes.Push(name);
    });
    if (!ok) return false;
    std::sort(tildes.begin(), tildes.end());
    if (shared.empty()) return true;
    std::sort(shared.begin(), shared.end());
    Keys once;  // each shared name once, for the binary search
    for (std::size_t i = 0; i < shared.size(); ++i) {
        if ((i == 0 || shared[i] != shared[i - 1]) && !once.Push(shared[i])) return false;
    }
    return SettleCaseVariants(dir, once);
}

// The aliases given among stems of one extension, by their name part (the
// first eight bytes, which tell them apart when the extension is the same).
class AliasSet {
public:
    bool Reserve(std::size_t count) { return parts_.Reserve(count); }

    // False when the name part was there already. An alias always holds a
    // "~", so no name part is 0.
    bool Insert(std::uint64_t namePart) {
        std::uint64_t hash = namePart * 0x9E3779B97F4A7C15ull;
        return parts_.Insert(namePart, hash ^ hash >> 29);
    }

private:
    NonZeroSet<std::uint64_t> parts_;
};

class AliasNumbering {
public:
    static constexpr std::ptrdiff_t PrefetchAhead = 16;

    AliasNumbering(HostDirectory& dir, const Keys& tildes, const HostGivenNames* given)
        : dir_(dir), tildes_(tildes), given_(given) {}

    // Numbers the entries of one stem, in host-name order, as if no other
    // stem existed; returns the highest number tried.
    unsigned NumberAlone(const StemRef* begin, const StemRef* end) {
        HostNameKey stem = begin->Stem;
        unsigned next = 1;
        for (const StemRef* r = begin; r != end; ++r) {
            // The refs are in host-name order, their records all over the
            // directory's memory: each is fetched a few entries ahead, so
            // that its wait overlaps the numbering of the ones before.
            if (end - r > PrefetchAhead) __builtin_prefetch(dir_.Records.Data() + r[PrefetchAhead].At, 1);
            Give(HostEntry(dir_, r->At), stem, next, nullptr);
        }
        return next - 1;
    }

    // Numbers the entries of stems that may share aliases together, in
    // host-name order, each stem counting on from 1. Each range of refs is
    // one stem's entries in host-name order; they are merged as they are
    // numbered, not copied. False when no memory is left.
    bool NumberTogether(const StemRef* refs, const StemRange* stems, std::size_t count) {
        std::size_t total = 0;
        for (std::size_t k = 0; k < count; ++k) total += stems[k].End - stems[k].Begin;
        AliasSet given;
        if (!given.Reserve(total)) return false;
        // Each stem's next ref and next number; a few per stem that passed 9,
        // so never more than a tenth of the entries.
        std::vector<std::size_t> at;
        std::vector<unsigned> next(count, 1);
        for (std::size_t k = 0; k < count; ++k) at.push_back(stems[k].Begin);
        // A heap of stems by the host name of their next ref, the first on top.
        auto later = [&](std::size_t a, std::size_t b) {
            return HostEntry(dir_, refs[at[a]].At).Host() > HostEntry(dir_, refs[at[b]].At).Host();
        };
        std::vector<std::size_t> heap;
        for (std::size_t k = 0; k < count; ++k) heap.push_back(k);
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            std::size_t k = heap.back();
            const StemRef& r = refs[at[k]++];
            Give(HostEntry(dir_, r.At), r.Stem, next[k], &given);
            if (at[k] == stems[k].End) {
                heap.pop_back();
            } else {
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        return true;
    }

private:
    // Taken by an own name, or handed out before, even to an entry now gone.
    bool Taken(const HostNameKey& alias) const {
        std::string_view host;
        if (given_ != nullptr && given_->HostOf(alias, host)) return true;
        return !tildes_.empty() && std::binary_search(tildes_.begin(), tildes_.end(), (alias));
    }

    // The lowest free number from next on; none left makes the entry nameless.
    void Give(HostEntry e, const HostNameKey& stem, unsigned& next, AliasSet* given) {
        while (next <= HostHighestAliasNumber) {
            unsigned n = next++;
            HostNameKey alias = HostAliasName(stem, n);
            if (Taken(alias)) continue;
            if (given != nullptr && !given->Insert(alias.Hi())) continue;
            e.SetAlias(n);
            e.SetNaming(HostNaming::Alias);
            return;
        }
        e.SetNaming(HostNaming::Nameless);
    }

    HostDirectory& dir_;
    const Keys& tildes_;
    const HostGivenNames* given_;
};

// Puts one stem's refs in host-name order. The names of one stem often share
// a long start ("Report for customer ..."), so the sort compares the twelve
// bytes that follow the start they all share, kept in the refs' stem field
// meanwhile, and reads the names themselves only where those agree: far
// fewer visits to records all over the directory's memory.
void SortByHost(HostDirectory& dir, StemRef* first, StemRef* last) {
    if (last - first < 2) return;
    HostNameKey stem = first->Stem;
    std::string_view head = HostEntry(dir, first->At).Host();
    std::size_t shared = head.size();
    for (StemRef* r = first + 1; r != last && shared > 0; ++r) {
        std::string_view host = HostEntry(dir, r->At).Host();
        if (host.size() >= shared && std::memcmp(host.data(), head.data(), shared) == 0) continue;
        std::size_t n = 0;
        while (n < shared && n < host.size() && host[n] == head[n]) ++n;
        shared = n;
    }
    // Host names hold no NUL, so the zero padding of a shorter rest sorts it
    // first, as byte order does.
    for (StemRef* r = first; r != last; ++r) r->Stem = HostKeyOf(HostEntry(dir, r->At).Host().substr(shared));
    std::sort(first, last, [&dir](const StemRef& a, const StemRef& b) {
        if (a.Stem != b.Stem) return a.Stem < b.Stem;
        return HostEntry(dir, a.At).Host() < HostEntry(dir, b.At).Host();
    });
    for (StemRef* r = first; r != last; ++r) r->Stem = stem;
}

bool NameAliasEntries(HostDirectory& dir, const Keys& tildes, const HostGivenNames* given) {
    HostArray<StemRef> pending;
    bool ok = true;
    HostEachEntry(dir, [&](HostEntry e, std::size_t at) {
        if (e.Naming() == HostNaming::Pending) ok = ok && pending.Push(StemRef{HostAliasStem(e.Host()), Offset(at)});
    });
    if (!ok) return false;
    // Often many names share one stem ("IMG_0001.JPG", ...): then they are
    // in stem order already.
    auto byStem = [](const StemRef& a, const StemRef& b) { return a.Stem < b.Stem; };
    if (!std::is_sorted(pending.begin(), pending.end(), byStem)) std::sort(pending.begin(), pending.end(), byStem);
    AliasNumbering numbering(dir, tildes, given);
    // Stems that passed 9, by extension.
    HostArray<StemRange> crowded;
    for (std::size_t begin = 0; begin < pending.size();) {
        std::size_t end = begin + 1;
        while (end < pending.size() && pending[end].Stem == pending[begin].Stem) ++end;
        SortByHost(dir, pending.begin() + begin, pending.begin() + end);
        if (numbering.NumberAlone(pending.begin() + begin, pending.begin() + end) >= 10 &&
            !crowded.Push(StemRange{HostStemExtension(pending[begin].Stem), begin, end})) {
            return false;
        }
        begin = end;
    }
    std::sort(crowded.begin(), crowded.end());
    for (std::size_t first = 0; first < crowded.size();) {
        std::size_t last = first + 1;
        while (last < crowded.size() && crowded[last].Extension == crowded[first].Extension) ++last;
        if (last - first > 1 && !numbering.NumberTogether(pending.begin(), crowded.begin() + first, last - first)) {
            return false;
        }
        first = last;
    }
    return true;
}

}  // namespace

bool HostNameEntries(HostDirectory& dir, const HostGivenNames* given) {
    if (given != nullptr && given->Empty()) given = nullptr;
    Keys tildes;
    return NameOwnEntries(dir, given, tildes) && NameAliasEntries(dir, tildes, given);
}

std::vector<std::string> HostNamesOf(const std::vector<std::string_view>& sortedHostNames) {
    HostDirectory dir;
    bool ok = true;
    for (std::string_view host : sortedHostNames) ok = ok && HostAddEntry(dir, host, 0);
    if (!ok || !HostNameEntries(dir, nullptr)) return std::vector<std::string>(sortedHostNames.size());
    std::vector<std::string> names;
    names.reserve(sortedHostNames.size());
    HostEachEntry(dir, [&names](HostEntry e, std::size_t) {
        char text[12];
        bool named = e.Naming() == HostNaming::Own || e.Naming() == HostNaming::Alias;
        names.emplace_back(text, named ? HostKeyText(e.HostName(), text) : 0);
    });
    return names;
}
