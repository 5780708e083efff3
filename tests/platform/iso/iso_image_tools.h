#pragma once
// CD images for the ISO volume's tests, made by xorriso and read back by
// libcdio's own tools, iso-info and iso-read, as the judges of what is on
// them. Each kind of image the volume must read is one row of IsoKinds().

#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"

struct IsoKind {
    const char* Name;
    const char* Xorriso;  // options of the image: level, names, extensions
    bool Hybrid;          // an MBR is written into sector 0 afterwards
    const char* LongName; // what "Long_Name_file.data" of the tree is stored as
    bool RockRidge;       // iso-info and iso-read go by Rock Ridge names below the root
};

inline void PrintTo(const IsoKind& kind, std::ostream* out) { *out << kind.Name; }

inline const std::vector<IsoKind>& IsoKinds() {
    static const std::vector<IsoKind> kinds = {
        {"Level1", "-rockridge off -joliet off -compliance iso_9660_level=1", false, "LONG_NAM.DAT", false},
        {"Level2", "-rockridge off -joliet off -compliance iso_9660_level=2:lowercase:deep_paths", false,
         "Long_Name_file.data", false},
        // Rock Ridge and Joliet names are there, and must not be what is shown.
        {"Level2RockRidgeJoliet", "-rockridge on -joliet on -compliance iso_9660_level=2", false,
         "LONG_NAME_FILE.DATA", true},
        {"Isohybrid", "-rockridge off -joliet off -compliance iso_9660_level=2", true,
         "LONG_NAME_FILE.DATA", false},
    };
    return kinds;
}

// Empty when xorriso, iso-info and iso-read are all there, else what is missing.
inline std::string IsoToolsMissing() {
    std::string missing;
    std::string ignored;
    for (const char* tool : {"xorriso", "iso-info", "iso-read"}) {
        if (ShellStatus(std::string("command -v ") + tool, ignored) != 0) {
            missing += std::string(missing.empty() ? "" : ", ") + tool;
        }
    }
    return missing;
}

inline std::string IsoTempDir() {
    char pattern[] = "/tmp/dosfm-iso-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

inline std::string IsoReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void IsoWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Some bytes, different for each seed, that make a recognisable file.
inline std::string IsoPattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Makes an image of the host tree; false with xorriso's output in error.
inline bool IsoMakeImage(const IsoKind& kind, const std::string& tree, const std::string& image,
                         std::string& error) {
    std::filesystem::remove(image);
    if (ShellStatus("xorriso -outdev " + ShellQuote(image) + " " + kind.Xorriso + " -volid TESTDISC -map " +
                   ShellQuote(tree) + " /",
               error) != 0) {
        return false;
    }
    if (!kind.Hybrid) return true;
    // An MBR whose one partition covers the whole image, as isohybrid writes.
    std::string bytes = IsoReadFile(image);
    std::uint32_t sectors = static_cast<std::uint32_t>(bytes.size() / 512);
    unsigned char* mbr = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned char* e = mbr + 446;
    e[0] = 0x80;
    e[4] = 0x17;
    for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<unsigned char>(sectors >> (8 * i));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    IsoWriteFile(image, bytes);
    return true;
}

// One line of iso-info -l: names as it translates them (lower case, no
// version), sizes and the recording time as it prints it.
struct IsoInfoLine {
    bool Directory = false;
    std::uint32_t Lsn = 0;
    std::uint64_t Size = 0;
    std::string Time;  // "Dec 31 2026 04:29:38"
    std::string Name;
};

// The listing of one directory ("/" or "/sub/deep/"), "." and ".." left out.
inline std::vector<IsoInfoLine> IsoInfo(const std::string& image, const std::string& dir) {
    std::string out;
    ShellStatus("iso-info --no-rock-ridge --no-joliet --no-header -l " + ShellQuote(image), out);
    std::vector<IsoInfoLine> lines;
    std::istringstream in(out);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == ':' && line[0] == '/') {
            inside = line == dir + ":";
            continue;
        }
        if (!inside || line.size() < 4 || line.find("[LSN") == std::string::npos) continue;
        IsoInfoLine entry;
        entry.Directory = line[2] == 'd';
        std::size_t close = line.find(']');
        entry.Lsn = static_cast<std::uint32_t>(std::stoul(line.substr(line.find("[LSN") + 4)));
        std::istringstream rest(line.substr(close + 1));
        std::string month, day, year, time;
        rest >> entry.Size >> month >> day >> year >> time;
        entry.Time = month + " " + day + " " + year + " " + time;
        std::size_t name = line.find(time, close) + time.size() + 2;
        entry.Name = line.substr(name);
        if (entry.Name == "." || entry.Name == "..") continue;
        lines.push_back(entry);
    }
    return lines;
}

inline std::string IsoLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What iso-read extracts of a file ("/sub/big.bin", translated names).
inline std::string IsoReadOut(const std::string& image, const std::string& path, const std::string& work) {
    std::string out;
    std::string copy = work + "/extracted";
    std::filesystem::remove(copy);
    ShellStatus("iso-read --no-header -i " + ShellQuote(image) + " -e " + ShellQuote(path) + " -o " + ShellQuote(copy), out);
    return IsoReadFile(copy);
}

// The byte offset of a directory record in the image, found by its stored
// identifier ("HIDDEN.SYS;1"); npos when there is none.
inline std::size_t IsoFindRecord(const std::string& image, const std::string& identifier, std::size_t from = 0) {
    // The identifier follows the 33 fixed bytes, whose last is its length.
    for (std::size_t at = image.find(identifier, from); at != std::string::npos; at = image.find(identifier, at + 1)) {
        if (at >= 33 && static_cast<unsigned char>(image[at - 1]) == identifier.size() &&
            (at - 33) % 2048 + static_cast<unsigned char>(image[at - 33]) <= 2048) {
            return at - 33;
        }
    }
    return std::string::npos;
}

// A little-endian number of the primary volume descriptor at sector 16.
inline std::uint32_t IsoDescriptorField(const std::string& image, std::size_t offset) {
    std::string bytes = IsoReadFile(image);
    if (bytes.size() < 16 * 2048 + offset + 4) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 16 * 2048 + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The volume space size (byte 80) times the block size.
inline std::uint64_t IsoRecordedVolumeBytes(const std::string& image) {
    return std::uint64_t(IsoDescriptorField(image, 80)) * 2048;
}

// The root directory's extent, in the descriptor's root record at byte 156.
inline std::uint32_t IsoRecordedRootBlock(const std::string& image) { return IsoDescriptorField(image, 158); }
