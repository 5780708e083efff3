/*
 * Gives host file names their DOS 8.3 names and compares such names with wildcard masks. A host
 * name that is valid once upper-cased keeps that form; one that is not, or whose form is already
 * claimed, gets an alias built from a cleaned stem, "~" and a number. For searches, names and
 * masks are both spread into the same blank-padded array of eight and three characters, so that
 * matching goes position by position. No state is kept between calls, so aliases depend on the
 * whole list passed in.
 */
#include "platform/dos_names.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

bool DosNameChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string DosUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change; the bytes of UTF-8 characters pass through whatever the
        // locale.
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
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    // A second dot fails here, since the extension starts after the first dot and a dot is no name
    // character.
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
    // Leading dots are skipped so that they don't count as the start of an extension: ".bashrc"
    // gives the base BASHRC and no extension, "a.tar.gz" gives ATAR and GZ.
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
    // The stem gives way as the number grows: LONGFI becomes LONGFI~1, then LONGF~10. Seven digits
    // leave 0 characters; an eighth would wrap this unsigned value.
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

}  // namespace

bool DosValid83(std::string_view text) {
    return ValidUpper83(DosUpper(text));
}

std::string DosCut83(std::string_view typed) {
    std::string upper = DosUpper(typed);
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot).substr(0, 8);
    if (dot == std::string::npos) return base;
    std::string ext = upper.substr(dot + 1).substr(0, 3);
    // "longfilename.text" gives LONGFILE.TEX and "name." gives NAME, but "a.b.c" stays A.B.C,
    // which DosAcceptableNewName then refuses.
    return ext.empty() ? base : base + "." + ext;
}

bool DosAcceptableNewName(std::string_view cut) {
    return ValidUpper83(cut);
}

std::vector<std::string> DosNamesOf(const std::vector<std::string>& sortedHostNames) {
    std::vector<std::string> names(sortedHostNames.size());
    std::unordered_set<std::string> taken;
    taken.reserve(sortedHostNames.size() * 2);
    std::vector<std::size_t> needAlias;
    for (std::size_t i = 0; i < sortedHostNames.size(); ++i) {
        std::string upper = DosUpper(sortedHostNames[i]);
        // Names that are valid as they stand are all claimed before the first alias is made, so an
        // alias can't take one from a later file. With the input in byte order, "FOO" keeps its
        // name and "foo" goes on to FOO~1.
        if (ValidUpper83(upper) && taken.insert(upper).second) {
            names[i] = std::move(upper);
        } else {
            needAlias.push_back(i);
        }
    }
    // The next number worth trying for each base and extension: every lower
    // number was taken when it was tried, and taken names stay taken.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::size_t i : needAlias) {
        AliasStem stem = StemOf(sortedHostNames[i]);
        unsigned& next = nextNumber[stem.base + "." + stem.ext];
        if (next == 0) next = 1;
        while (next <= HighestAliasNumber) {
            std::string alias = AliasWithNumber(stem, next++);
            // The set is still needed beside the counters, because different stems can meet once
            // shortened: LONGFI and LONGFO both give LONGF~10. If the numbers run out, the name
            // stays empty.
            if (taken.insert(alias).second) {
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
    // Splitting these at the first dot would leave an empty base, so they are copied whole.
    if (name == "." || name == "..") {
        std::memcpy(fcb.data(), name.data(), name.size());
        return fcb;
    }
    std::size_t dot = name.find('.');
    auto fill = [&fcb](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                // A star fills the rest of its own part and hides what follows it there: "A*B.C"
                // becomes A and seven "?", then C and two blanks.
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
        // A "?" also matches the padding blanks, so "*.TXT" finds A.TXT; a "?" in the name itself
        // has no special meaning.
        if (mask[i] != '?' && mask[i] != name[i]) return false;
    }
    return true;
}

bool DosHasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}
