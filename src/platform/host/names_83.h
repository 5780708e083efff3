#pragma once
// The DOS 8.3 naming rules, which every kind of drive keeps: which host names are valid DOS names,
// the aliases given to the others, how a typed name is cut to 8.3, and the
// FCB-style mask match of the directory search.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True for the characters a DOS name may hold (upper-case letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool HostNameChar(unsigned char c);

// ASCII letters upper-cased; every other byte unchanged.
std::string HostUpper(std::string_view text);

// ASCII letters lower-cased: the host name of an entry made through the DOS view.
std::string HostLower(std::string_view text);

// True when the text, upper-cased, is a valid 8.3 name: 1 to 8 name characters,
// optionally a dot and 1 to 3 more.
bool HostValid83(std::string_view text);

// A typed name as DOS takes it: upper-cased, the part before the first dot cut
// to 8 characters, the part after it to 3, a trailing dot dropped
// ("longfilename.text" -> "LONGFILE.TEX"). The result is not checked.
std::string HostCut83(std::string_view typed);

// True when a cut name (HostCut83) is one that a new entry may be given: a valid
// 8.3 name with no wildcard that is not a DOS device name. Every new name of
// the DOS view (a created file, a rename, a new directory) passes here; a
// refused one notes its cause (a blank, a device name, any other bad name).
bool HostAcceptableNewName(std::string_view cut);

// True when the name, with or without an extension and in any case, is one
// that DOS gives a character device: CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9,
// LPT1 to LPT9. On DOS a file of such a name opens the device, so none is
// made; host entries that have one already stay ordinary entries.
bool HostDeviceName(std::string_view name);

// A DOS name of at most 12 bytes as one value: its bytes from the first, zero
// padded, so that keys compare as the names do byte by byte (a name that is
// the start of another comes first). An alias stem is kept the same way: up to
// six characters of base in bytes 0 to 5, up to three of extension in 6 to 8.
// Twelve bytes with no padding, so that arrays of many stay compact.
struct HostNameKey {
    std::uint32_t W[3] = {};  // bytes 0-3, 4-7 and 8-11, the first the most significant of each
    std::uint64_t Hi() const { return static_cast<std::uint64_t>(W[0]) << 32 | W[1]; }  // bytes 0 to 7
    std::uint32_t Lo() const { return W[2]; }                                           // bytes 8 to 11
    // As the bytes compare, in two steps rather than three.
    bool operator==(const HostNameKey& other) const { return Hi() == other.Hi() && Lo() == other.Lo(); }
    std::strong_ordering operator<=>(const HostNameKey& other) const {
        return Hi() != other.Hi() ? Hi() <=> other.Hi() : Lo() <=> other.Lo();
    }
};
HostNameKey HostKeyOf(std::string_view name);
// The name's text; returns its length.
std::size_t HostKeyText(const HostNameKey& key, char (&text)[12]);
bool HostKeyHasTilde(const HostNameKey& key);

// The upper-cased host name when that is a valid 8.3 name.
bool HostOwnName(std::string_view host, HostNameKey& name);

constexpr unsigned HostHighestAliasNumber = 9999999;  // "~" and seven digits fill the name part

// The stem of a host name's aliases, and the alias of a stem with a number.
HostNameKey HostAliasStem(std::string_view host);
HostNameKey HostAliasName(const HostNameKey& stem, unsigned number);
// The first byte of HostAliasName(HostAliasStem(host), number), found without
// making the stem: a search that wants only the smallest names passes over
// the many that cannot be among them by this byte alone.
unsigned char HostAliasLead(std::string_view host, unsigned number);
// The extension part of a stem: stems that differ in it never share an alias.
inline std::uint32_t HostStemExtension(const HostNameKey& stem) {
    return (stem.W[1] & 0xFFFF) << 8 | stem.W[2] >> 24;
}

// The 11-character FCB form of a name or a mask: name part padded with blanks
// to 8, extension to 3; in a mask "*" fills the rest of its part with "?".
// "." and ".." keep their dots in the name part.
using FcbName = std::array<char, 11>;
FcbName HostFcbForm(std::string_view name);

// FCB-style match of an upper-case DOS name against an upper-case mask: "?"
// matches any character, the blank padding included.
bool HostMaskMatches(const FcbName& mask, const FcbName& name);

// Whether a search for the attribute set hands out an entry of these
// attributes: directories, system files and hidden entries only when the set
// names them; normal, read-only and archive files always.
bool HostSearchWants(std::uint8_t entryAttr, std::uint8_t searchAttr);
