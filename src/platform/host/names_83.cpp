/*
 * Turns host names into DOS 8.3 names and matches those against search masks. A host name that is
 * valid once upper-cased becomes its own key through HostOwnName; for others, HostAliasStem
 * gathers the usable characters and HostAliasName joins them with a number the caller chooses.
 * Names travel as twelve zero-padded bytes packed into three words, so Packed and ByteAt must
 * agree on the byte order. Masks take a separate path: HostFcbForm spreads mask and name over
 * eleven fixed columns, which HostMaskMatches compares one by one.
 */
#include "platform/host/names_83.h"

#include <algorithm>
#include <cstring>

#include "common/dos_codes.h"

bool HostNameChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The zero byte is ruled out first because strchr would find it as the string's terminator.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string HostUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string HostLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

bool AllNameChars(std::string_view part) {
    for (char c : part) {
        if (!HostNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Splits at the first dot, so a second one lands in the extension and is refused there, a dot
// being no name character: "A.B.C" fails, and so does "A." with its empty extension.
bool ValidUpper83(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && AllNameChars(ext);
}

// The characters of a host name that an alias can use: letters upper-cased,
// blanks and dots dropped, one "_" for each other character (a multi-byte
// UTF-8 character counts as one), at most limit of them; returns how many.
std::size_t UsableChars(std::string_view part, std::size_t limit, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < part.size() && n < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        // UTF-8 continuation bytes (0x80 to 0xBF) are dropped and the lead byte becomes the "_",
        // so the two bytes C3 A9 give one character.
        if (c == ' ' || c == '.' || (c >= 0x80 && c < 0xC0)) continue;
        out[n++] = HostNameChar(c) ? static_cast<char>(c) : '_';
    }
    return n;
}

// Byte 0 sits in the top bits of its word: byte 5 is in W[1], shifted down by 24 - 8 * 1 = 16.
unsigned char ByteAt(const HostNameKey& key, std::size_t at) {
    return static_cast<unsigned char>(key.W[at / 4] >> (24 - 8 * (at % 4)));
}

// A key is built in twelve bytes and packed at the end: the listing makes
// one for every entry, and putting bytes one by one into the words costs
// more than the rest of the work.
HostNameKey Packed(const unsigned char (&bytes)[12]) {
    HostNameKey key;
    for (std::size_t w = 0; w < 3; ++w) {
        const unsigned char* b = bytes + 4 * w;
        key.W[w] = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                   static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    }
    return key;
}

void Unpack(const HostNameKey& key, unsigned char (&bytes)[12]) {
    for (std::size_t i = 0; i < 12; ++i) bytes[i] = ByteAt(key, i);
}

// Six characters of base, since the shortest tail, "~1", takes the other two of the eight. The
// extension starts at this fixed offset even when the base is shorter.
constexpr std::size_t StemBase = 6;
constexpr std::size_t StemExt = 3;

}  // namespace

bool HostValid83(std::string_view text) {
    return ValidUpper83(HostUpper(text));
}

// Only the first dot splits, so a later one can stay in the cut extension ("a.b.c" gives "A.B.C"),
// which HostAcceptableNewName then refuses.
std::string HostCut83(std::string_view typed) {
    std::string upper = HostUpper(typed);
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot).substr(0, 8);
    if (dot == std::string::npos) return base;
    std::string ext = upper.substr(dot + 1).substr(0, 3);
    return ext.empty() ? base : base + "." + ext;
}

bool HostDeviceName(std::string_view name) {
    std::string base = HostUpper(name.substr(0, name.find('.')));
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
        if (base == device) return true;
    }
    // COM0 and LPT0 were never devices.
    bool port = base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT"));
    // port holds only for four characters, so base[3] exists; "COM10" is five long and no device.
    return port && base[3] >= '1' && base[3] <= '9';
}

bool HostAcceptableNewName(std::string_view cut) {
    return ValidUpper83(cut) && !HostDeviceName(cut);
}

HostNameKey HostKeyOf(std::string_view name) {
    unsigned char bytes[12] = {};
    std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), 12));
    return Packed(bytes);
}

// Stops at the first zero byte or after twelve and adds no terminator, so the caller must go by
// the returned length.
std::size_t HostKeyText(const HostNameKey& key, char (&text)[12]) {
    std::size_t n = 0;
    while (n < 12 && ByteAt(key, n) != 0) {
        text[n] = static_cast<char>(ByteAt(key, n));
        ++n;
    }
    return n;
}

bool HostKeyHasTilde(const HostNameKey& key) {
    for (std::size_t i = 0; i < 12; ++i) {
        if (ByteAt(key, i) == '~') return true;
    }
    return false;
}

namespace {

// HostNameChar of every byte, looked up: the listing asks it of every
// character of every entry.
struct NameChars {
    bool Is[256] = {};
    NameChars() {
        for (int c = 0; c < 256; ++c) Is[c] = HostNameChar(static_cast<unsigned char>(c));
    }
};

}  // namespace

// ValidUpper83 of the upper-cased name and its key, in one pass.
bool HostOwnName(std::string_view host, HostNameKey& name) {
    static const NameChars chars;
    // Longer than "NAMENAME.EXT": never a valid 8.3 name.
    std::size_t size = host.size();
    // The limit also keeps the writes to bytes within its twelve.
    if (size == 0 || size > 12) return false;
    unsigned char bytes[12] = {};
    std::size_t dot = size;
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(host[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        // dot == size means that none was seen yet; a second dot falls through to the table, which
        // refuses it.
        if (c == '.' && dot == size) {
            dot = i;
        } else if (!chars.Is[c]) {
            return false;
        }
        bytes[i] = c;
    }
    std::size_t ext = dot == size ? 0 : size - dot - 1;
    // Without a dot, dot equals the size, so dot > 8 bounds the base in either case. "readme.txt"
    // has dot 6 and ext 3 and passes; "ninechars" has dot 9 and fails.
    if (dot == 0 || dot > 8 || (dot < size && (ext == 0 || ext > 3))) return false;
    name = Packed(bytes);
    return true;
}

// Leading dots are skipped and the last dot after them starts the extension: "archive.tar.gz"
// gives ARCHIV and GZ, while ".bashrc" gives BASHRC and no extension.
HostNameKey HostAliasStem(std::string_view host) {
    std::size_t first = host.find_first_not_of('.');
    std::string_view rest = first == std::string_view::npos ? std::string_view() : host.substr(first);
    std::size_t dot = rest.rfind('.');
    char base[StemBase];
    char ext[StemExt];
    std::size_t baseLength = UsableChars(rest.substr(0, dot), StemBase, base);
    std::size_t extLength = dot == std::string_view::npos ? 0 : UsableChars(rest.substr(dot + 1), StemExt, ext);
    // A stem always has a base. HostAliasLead repeats this "_" and the split above, so the two
    // must change together.
    if (baseLength == 0) base[baseLength++] = '_';
    unsigned char bytes[12] = {};
    std::memcpy(bytes, base, baseLength);
    std::memcpy(bytes + StemBase, ext, extLength);
    return Packed(bytes);
}

unsigned char HostAliasLead(std::string_view host, unsigned number) {
    // Seven digits leave no room for the base: the alias starts with "~".
    if (number >= 1000000) return '~';
    std::size_t first = host.find_first_not_of('.');
    std::string_view rest = first == std::string_view::npos ? std::string_view() : host.substr(first);
    char lead = '_';  // the stand-in for a base with nothing usable
    UsableChars(rest.substr(0, rest.rfind('.')), 1, &lead);
    return static_cast<unsigned char>(lead);
}

HostNameKey HostAliasName(const HostNameKey& stem, unsigned number) {
    char digits[8];
    std::size_t digitCount = 0;
    // The digits come out lowest first and are copied in reverse below; the second condition gives
    // number 0 its one digit.
    for (unsigned n = number; n > 0 || digitCount == 0; n /= 10) digits[digitCount++] = static_cast<char>('0' + n % 10);
    unsigned char from[12];
    Unpack(stem, from);
    unsigned char alias[12] = {};
    std::size_t at = 0;
    // What "~" and the digits leave of the eight characters: number 12 leaves 5, so ARCHIV with GZ
    // becomes "ARCHI~12.GZ". The number must not exceed HostHighestAliasNumber, as an eighth digit
    // would make this unsigned difference wrap.
    std::size_t keep = 8 - 1 - digitCount;
    for (std::size_t i = 0; i < StemBase && i < keep && from[i] != 0; ++i) alias[at++] = from[i];
    alias[at++] = '~';
    while (digitCount > 0) alias[at++] = static_cast<unsigned char>(digits[--digitCount]);
    if (from[StemBase] != 0) {
        alias[at++] = '.';
        for (std::size_t i = StemBase; i < StemBase + StemExt && from[i] != 0; ++i) alias[at++] = from[i];
    }
    return Packed(alias);
}

FcbName HostFcbForm(std::string_view name) {
    FcbName fcb;
    fcb.fill(' ');
    // Handled apart because the split at the first dot would lose the dot of "." and move one of
    // ".." into the extension.
    if (name == "." || name == "..") {
        std::memcpy(fcb.data(), name.data(), name.size());
        return fcb;
    }
    std::size_t dot = name.find('.');
    auto fill = [&fcb](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                // Whatever follows "*" in its part is ignored. "*.TXT" becomes eight "?" and TXT,
                // while "*" alone leaves the extension blank and so matches only names without
                // one.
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

bool HostMaskMatches(const FcbName& mask, const FcbName& name) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != '?' && mask[i] != name[i]) return false;
    }
    return true;
}

bool HostSearchWants(std::uint8_t entryAttr, std::uint8_t searchAttr) {
    // A directory is one whatever its other bits.
    bool directory = (entryAttr & AttrDirectory) != 0;
    if (directory && (searchAttr & AttrDirectory) == 0) return false;
    // The system bit of a directory is not looked at, but the hidden bit below counts for
    // directories too: a hidden one needs both bits in the set.
    if (!directory && (entryAttr & AttrSystem) != 0 && (searchAttr & AttrSystem) == 0) return false;
    return (entryAttr & AttrHidden) == 0 || (searchAttr & AttrHidden) != 0;
}
