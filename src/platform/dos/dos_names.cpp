#include "platform/dos/dos_names.h"

#include <cstring>

// Lower-case letters are refused, so callers raise the case first. Zero needs its own test because
// strchr would find the terminator of the list.
bool DosNameChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string DosUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string DosLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

bool AllNameChars(std::string_view part) {
    for (char c : part) {
        if (!DosNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool ValidUpper83(std::string_view name) {
    // Splits at the first dot. A second one falls into the extension and fails there, since a dot
    // is no name character: "A.B.C" is invalid. So are ".TXT" and "README.", where one side is
    // empty.
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && AllNameChars(ext);
}

// The characters of a host name that an alias can use: letters upper-cased,
// blanks and dots dropped, one "_" for each other character (a multi-byte
// UTF-8 character counts as one), at most limit of them.
std::string UsableChars(std::string_view part, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < part.size() && out.size() < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c == ' ' || c == '.' || (c >= 0x80 && c < 0xC0)) continue;
        out.push_back(DosNameChar(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

struct AliasStem {
    std::string base;  // at most 6 characters, never empty
    std::string ext;   // at most 3 characters, may be empty
};

AliasStem StemOf(std::string_view host) {
    std::size_t first = host.find_first_not_of('.');
    std::string_view rest = first == std::string_view::npos ? std::string_view() : host.substr(first);
    std::size_t dot = rest.rfind('.');
    AliasStem stem;
    if (dot == std::string_view::npos) {
        stem.base = UsableChars(rest, 6);
    } else {
        stem.base = UsableChars(rest.substr(0, dot), 6);
        stem.ext = UsableChars(rest.substr(dot + 1), 3);
    }
    if (stem.base.empty()) stem.base.push_back('_');
    return stem;
}

std::string AliasWithNumber(const AliasStem& stem, unsigned number) {
    std::string digits = std::to_string(number);
    std::size_t keep = 8 - 1 - digits.size();
    std::string alias = stem.base.substr(0, keep < stem.base.size() ? keep : stem.base.size());
    alias += '~';
    alias += digits;
    if (!stem.ext.empty()) {
        alias += '.';
        alias += stem.ext;
    }
    return alias;
}

constexpr unsigned HighestAliasNumber = 9999999;  // "~" and seven digits fill the name part

// Open-addressing table keyed by texts of at most 15 bytes (8.3 names and
// alias stems), so that naming a large directory allocates no node per name.
class ShortNameTable {
public:
    explicit ShortNameTable(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2 + 2) capacity *= 2;
        slots_.resize(capacity);
    }

    // True when the key was not there yet.
    bool Insert(std::string_view text, unsigned value) {
        Slot& slot = Find(KeyOf(text));
        if (slot.key.used()) return false;
        Place(slot, KeyOf(text), value);
        return true;
    }

    // The value of the key, made with the initial value when it was not there.
    unsigned& Value(std::string_view text, unsigned initial) {
        Key key = KeyOf(text);
        Slot* slot = &Find(key);
        if (!slot->key.used()) slot = &Place(*slot, key, initial);
        return slot->value;
    }

private:
    struct Key {
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;  // the top byte holds the length, never 0 for a used key
        bool used() const { return hi != 0; }
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        unsigned value = 0;
    };

    static Key KeyOf(std::string_view text) {
        unsigned char bytes[16] = {};
        std::memcpy(bytes, text.data(), text.size() < 15 ? text.size() : 15);
        bytes[15] = static_cast<unsigned char>(text.size() + 1);
        Key key;
        std::memcpy(&key.lo, bytes, 8);
        std::memcpy(&key.hi, bytes + 8, 8);
        return key;
    }

    Slot& Find(const Key& key) {
        std::size_t mask = slots_.size() - 1;
        // Names of one directory often differ in their last characters only:
        // mix every byte into the low bits that pick the slot.
        std::uint64_t hash = key.lo * 0x9E3779B97F4A7C15ull + key.hi;
        hash ^= hash >> 32;
        hash *= 0xC2B2AE3D27D4EB4Full;
        hash ^= hash >> 29;
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (slots_[at].key.used() && !(slots_[at].key == key)) at = (at + 1) & mask;
        return slots_[at];
    }

    Slot& Place(Slot& slot, const Key& key, unsigned value) {
        slot.key = key;
        slot.value = value;
        if (++count_ * 2 <= slots_.size()) return slot;
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot());
        for (const Slot& s : old) {
            if (s.key.used()) Find(s.key) = s;
        }
        return Find(key);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace

bool DosValid83(std::string_view text) {
    return ValidUpper83(DosUpper(text));
}

// Cuts without validating: "longfilename.text" becomes "LONGFILE.TEX" and "readme." becomes
// "README", but "a.b.c" keeps its second dot and stays invalid.
std::string DosCut83(std::string_view typed) {
    std::string upper = DosUpper(typed);
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot).substr(0, 8);
    if (dot == std::string::npos) return base;
    std::string ext = upper.substr(dot + 1).substr(0, 3);
    return ext.empty() ? base : base + "." + ext;
}

bool DosAcceptableNewName(std::string_view cut) {
    return ValidUpper83(cut);
}

std::vector<std::string> DosNamesOf(const std::vector<std::string_view>& sortedHostNames) {
    std::vector<std::string> names(sortedHostNames.size());
    ShortNameTable taken(sortedHostNames.size());
    std::vector<std::size_t> needAlias;
    char upper[12];
    for (std::size_t i = 0; i < sortedHostNames.size(); ++i) {
        std::string_view host = sortedHostNames[i];
        // Longer than "NAMENAME.EXT": never a valid 8.3 name.
        bool candidate = host.size() <= sizeof upper;
        if (candidate) {
            for (std::size_t j = 0; j < host.size(); ++j) {
                char c = host[j];
                upper[j] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        std::string_view name(upper, candidate ? host.size() : 0);
        if (candidate && ValidUpper83(name) && taken.Insert(name, 0)) {
            names[i] = name;
        } else {
            needAlias.push_back(i);
        }
    }
    // The next number worth trying for each base and extension: every lower
    // number was taken when it was tried, and taken names stay taken.
    ShortNameTable nextNumber(needAlias.size());
    for (std::size_t i : needAlias) {
        AliasStem stem = StemOf(sortedHostNames[i]);
        std::string stemKey = stem.base + "." + stem.ext;
        unsigned& next = nextNumber.Value(stemKey, 1);
        while (next <= HighestAliasNumber) {
            std::string alias = AliasWithNumber(stem, next++);
            if (taken.Insert(alias, 0)) {
                names[i] = std::move(alias);
                break;
            }
        }
    }
    return names;
}

FcbName DosFcbForm(std::string_view name) {
    FcbName fcb;
    fcb.fill(' ');
    // These two are copied whole, since the split at the dot would lose them.
    if (name == "." || name == "..") {
        std::memcpy(fcb.data(), name.data(), name.size());
        return fcb;
    }
    std::size_t dot = name.find('.');
    auto fill = [&fcb](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (std::size_t j = i; j < width; ++j) fcb[at + j] = '?';
                return;
            }
            fcb[at + i] = part[i];
        }
    };
    fill(name.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
    return fcb;
}

bool DosMaskMatches(const FcbName& mask, const FcbName& name) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // A "?" also matches the padding blank, so "A?.TXT" finds "A.TXT". A mask of "*" alone
        // leaves the extension blank and finds only names without one.
        if (mask[i] != '?' && mask[i] != name[i]) return false;
    }
    return true;
}

bool DosHasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}
