// Naming a directory's entries. Every entry whose upper-cased host name is a
// valid 8.3 name keeps it (the first in byte order among names that differ
// only by case); every other gets an alias, numbered within its stem in
// host-name order from the lowest number still free.
//
// Each step sorts one compact array instead of keeping a table of all names:
// the own names, to find case variants; then the entries that need an alias,
// by stem and host name. Aliases of different stems can only meet from two
// digits on (the number then takes a character of the base), and only when
// their extensions agree, so a stem that stays below 10, or that is the only
// one of its extension to pass 9, is numbered on its own; only stems of one
// extension that all pass 9 are numbered together, in host-name order.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

namespace {

// A name key in twelve bytes, for arrays of many.
struct Key12 {
    std::uint32_t W[3];
    static Key12 Of(const DosNameKey& k) {
        return Key12{{static_cast<std::uint32_t>(k.Hi >> 32), static_cast<std::uint32_t>(k.Hi), k.Lo}};
    }
    DosNameKey Unpacked() const { return DosNameKey{static_cast<std::uint64_t>(W[0]) << 32 | W[1], W[2]}; }
    auto operator<=>(const Key12&) const = default;
};

struct StemRef {
    Key12 Stem;
    std::uint32_t At;
};

std::uint32_t Offset(std::size_t at) {
    return static_cast<std::uint32_t>(at);
}

// Own names that appear more than once keep only their byte-first host name;
// the others are left to be given an alias.
void SettleCaseVariants(DosDirectory& dir, const std::vector<Key12>& shared) {
    std::vector<std::pair<Key12, std::uint32_t>> variants;
    DosEachEntry(dir, [&](DosEntry e, std::size_t at) {
        if (e.Naming() != DosNaming::Own) return;
        Key12 key = Key12::Of(e.DosName());
        if (std::binary_search(shared.begin(), shared.end(), key)) variants.emplace_back(key, Offset(at));
    });
    std::sort(variants.begin(), variants.end(), [&dir](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return DosEntry(dir, a.second).Host() < DosEntry(dir, b.second).Host();
    });
    for (std::size_t i = 1; i < variants.size(); ++i) {
        if (variants[i].first == variants[i - 1].first) DosEntry(dir, variants[i].second).SetNaming(DosNaming::Pending);
    }
}

// Marks the entries that keep their own name; returns, sorted, the own names
// that hold a "~", the only ones that an alias can run into. False when no
// memory is left.
bool NameOwnEntries(DosDirectory& dir, std::vector<Key12>& tildes) {
    DosArray<Key12> own;
    bool ok = true;
    DosEachEntry(dir, [&](DosEntry e, std::size_t) {
        DosNameKey name;
        bool isOwn = DosOwnName(e.Host(), name);
        e.SetNaming(isOwn ? DosNaming::Own : DosNaming::Pending);
        if (isOwn) ok = ok && own.Push(Key12::Of(name));
    });
    if (!ok) return false;
    std::sort(own.begin(), own.end());
    std::vector<Key12> shared;
    for (std::size_t i = 0; i < own.size(); ++i) {
        bool repeated = i > 0 && own[i] == own[i - 1];
        if (repeated && (shared.empty() || shared.back() != own[i])) shared.push_back(own[i]);
        if (!repeated && DosKeyHasTilde(own[i].Unpacked())) tildes.push_back(own[i]);
    }
    if (!shared.empty()) SettleCaseVariants(dir, shared);
    return true;
}

class AliasNumbering {
public:
    AliasNumbering(DosDirectory& dir, const std::vector<Key12>& tildes) : dir_(dir), tildes_(tildes) {}

    // Numbers the entries of one stem, in host-name order, as if no other
    // stem existed; returns the highest number tried.
    unsigned NumberAlone(const StemRef* begin, const StemRef* end) {
        DosNameKey stem = begin->Stem.Unpacked();
        unsigned next = 1;
        for (const StemRef* r = begin; r != end; ++r) {
            Give(DosEntry(dir_, r->At), stem, next, nullptr);
        }
        return next - 1;
    }

    // Numbers the entries of stems that may share aliases together, in
    // host-name order, each stem counting on from where it stopped.
    void NumberTogether(std::vector<StemRef>& refs) {
        std::sort(refs.begin(), refs.end(), [this](const StemRef& a, const StemRef& b) {
            return DosEntry(dir_, a.At).Host() < DosEntry(dir_, b.At).Host();
        });
        std::map<Key12, unsigned> next;
        std::set<Key12> given;
        for (const StemRef& r : refs) {
            unsigned& n = next.try_emplace(r.Stem, 1).first->second;
            Give(DosEntry(dir_, r.At), r.Stem.Unpacked(), n, &given);
        }
    }

private:
    bool TakenByOwn(const DosNameKey& alias) const {
        return !tildes_.empty() && std::binary_search(tildes_.begin(), tildes_.end(), Key12::Of(alias));
    }

    // The lowest free number from next on; none left makes the entry nameless.
    void Give(DosEntry e, const DosNameKey& stem, unsigned& next, std::set<Key12>* given) {
        while (next <= DosHighestAliasNumber) {
            unsigned n = next++;
            DosNameKey alias = DosAliasName(stem, n);
            if (TakenByOwn(alias)) continue;
            if (given != nullptr && !given->insert(Key12::Of(alias)).second) continue;
            e.SetAlias(n);
            e.SetNaming(DosNaming::Alias);
            return;
        }
        e.SetNaming(DosNaming::Nameless);
    }

    DosDirectory& dir_;
    const std::vector<Key12>& tildes_;
};

bool NameAliasEntries(DosDirectory& dir, const std::vector<Key12>& tildes) {
    DosArray<StemRef> pending;
    bool ok = true;
    DosEachEntry(dir, [&](DosEntry e, std::size_t at) {
        if (e.Naming() == DosNaming::Pending) ok = ok && pending.Push(StemRef{Key12::Of(DosAliasStem(e.Host())), Offset(at)});
    });
    if (!ok) return false;
    std::sort(pending.begin(), pending.end(), [&dir](const StemRef& a, const StemRef& b) {
        if (a.Stem != b.Stem) return a.Stem < b.Stem;
        return DosEntry(dir, a.At).Host() < DosEntry(dir, b.At).Host();
    });
    AliasNumbering numbering(dir, tildes);
    // Stems that passed 9, by extension: (extension, first, end).
    std::vector<std::pair<std::uint32_t, std::pair<std::size_t, std::size_t>>> crowded;
    for (std::size_t begin = 0; begin < pending.size();) {
        std::size_t end = begin + 1;
        while (end < pending.size() && pending[end].Stem == pending[begin].Stem) ++end;
        if (numbering.NumberAlone(pending.begin() + begin, pending.begin() + end) >= 10) {
            crowded.emplace_back(DosStemExtension(pending[begin].Stem.Unpacked()), std::make_pair(begin, end));
        }
        begin = end;
    }
    std::sort(crowded.begin(), crowded.end());
    for (std::size_t first = 0; first < crowded.size();) {
        std::size_t last = first + 1;
        while (last < crowded.size() && crowded[last].first == crowded[first].first) ++last;
        if (last - first > 1) {
            std::vector<StemRef> together;
            for (std::size_t c = first; c < last; ++c) {
                together.insert(together.end(), pending.begin() + crowded[c].second.first,
                                pending.begin() + crowded[c].second.second);
            }
            numbering.NumberTogether(together);
        }
        first = last;
    }
    return true;
}

}  // namespace

bool DosNameEntries(DosDirectory& dir) {
    std::vector<Key12> tildes;
    return NameOwnEntries(dir, tildes) && NameAliasEntries(dir, tildes);
}

std::vector<std::string> DosNamesOf(const std::vector<std::string_view>& sortedHostNames) {
    DosDirectory dir;
    bool ok = true;
    for (std::string_view host : sortedHostNames) ok = ok && DosAddEntry(dir, host, 0);
    if (!ok || !DosNameEntries(dir)) return std::vector<std::string>(sortedHostNames.size());
    std::vector<std::string> names;
    names.reserve(sortedHostNames.size());
    DosEachEntry(dir, [&names](DosEntry e, std::size_t) {
        char text[12];
        bool named = e.Naming() == DosNaming::Own || e.Naming() == DosNaming::Alias;
        names.emplace_back(text, named ? DosKeyText(e.DosName(), text) : 0);
    });
    return names;
}
