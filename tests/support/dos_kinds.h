#pragma once
// The kinds of drive as columns of the table of cases that every kind runs
// (tests/platform/dos/dos_kinds_test.cpp): one small tree, described once
// here, and for each kind a factory that makes a drive root holding it (a
// host directory, a FAT image made through mtools, a CD image made by
// xorriso). A new kind is one more column in DosKindColumns().

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fat/fat_image_tools.h"
#include "platform/iso/iso_image_tools.h"
#include "support/shell_command.h"

// One entry of the tree, by its DOS path below the root.
struct DosKindEntry {
    const char* Path;  // "SUB\\IN.TXT"; a directory ends in "\\"
    const char* Bytes;
    bool ReadOnly = false;
    bool Hidden = false;
};

// The tree: files plain, read-only and hidden, a directory with a file and
// an empty one below it, an empty directory, and a chain of eight
// directories whose whole path is longer than the 66 characters of a DOS
// directory (the seventh still within them).
inline const std::vector<DosKindEntry>& DosKindTree() {
    static const std::vector<DosKindEntry> tree = {
        {"FILE.TXT", "hello"},
        {"RO.TXT", "keep", true},
        {"HID.TXT", "secret", false, true},
        {"SUB\\", ""},
        {"SUB\\IN.TXT", "inner"},
        {"SUB\\DEEP\\", ""},
        {"EMPTY\\", ""},
        {"L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\", ""},
        {"L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\SEVEN.TXT", "7"},
        {"L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\", ""},
        {"L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\EIGHT.TXT", "8"},
    };
    return tree;
}

// A kind of drive. Make builds the tree as a drive root under work and
// returns its path, or an empty path with why (a tool missing) set.
struct DosKindColumn {
    const char* Name;
    bool Writable;       // false: every write is refused as on a write-protected disk
    const char* Hidden;  // the DOS name the kind gives HID.TXT, whose hidden bit it keeps its own way
    std::function<std::string()> ToolsMissing;  // empty when the tools that make it are there
    std::function<std::string(const std::string& work, std::string& why)> Make;
};

inline void PrintTo(const DosKindColumn& column, std::ostream* out) { *out << column.Name; }

namespace dos_kinds {

inline std::string Slashed(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

inline bool IsDir(const DosKindEntry& e) { return Slashed(e.Path).back() == '/'; }

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The tree as host files, names in the given case: a host drive's names are
// its lower-case host names, a CD's are what xorriso is handed.
inline void HostTree(const std::string& root, bool lower, const char* hiddenHost) {
    for (const DosKindEntry& e : DosKindTree()) {
        std::string rel = Slashed(e.Path);
        if (lower) {
            for (char& c : rel) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (e.Hidden && hiddenHost != nullptr) rel = hiddenHost;
        std::string path = root + "/" + rel;
        if (IsDir(e)) {
            std::filesystem::create_directories(path);
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteHostFile(path, e.Bytes);
        if (e.ReadOnly) chmod(path.c_str(), 0444);
    }
}

inline std::string FatColumn(const FatKind& kind, const std::string& work, std::string& why) {
    std::string image = work + "/" + kind.Name + ".img";
    if (!FatMakeImage(kind, image, why)) return "";
    std::string mt = FatMtools(kind, image);
    std::string source = work + "/entry";
    std::set<std::string> made;
    for (const DosKindEntry& e : DosKindTree()) {
        std::string path = Slashed(e.Path);
        std::string target = ShellQuote("::/" + path);
        if (IsDir(e)) {
            // Each directory on the way once, as mmd makes no parents.
            for (std::size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
                std::string dir = path.substr(0, at);
                if (!made.insert(dir).second) continue;
                if (FatRun("mmd " + mt + " " + ShellQuote("::/" + dir), why) != 0) return "";
            }
            continue;
        }
        WriteHostFile(source, e.Bytes);
        if (FatRun("mcopy " + mt + " " + ShellQuote(source) + " " + target, why) != 0) return "";
        if (e.ReadOnly && FatRun("mattrib " + mt + " +r " + target, why) != 0) return "";
        if (e.Hidden && FatRun("mattrib " + mt + " +h " + target, why) != 0) return "";
    }
    return image;
}

inline std::string CdColumn(const std::string& work, std::string& why) {
    std::string tree = work + "/cdtree";
    HostTree(tree, false, nullptr);
    std::string image = work + "/disc.iso";
    IsoKind kind{"Level1Deep", "-rockridge off -joliet off -compliance iso_9660_level=1:deep_paths", false, "", false};
    if (!IsoMakeImage(kind, tree, image, why)) return "";
    // The hidden file: its record's existence flag.
    std::string bytes = IsoReadFile(image);
    std::size_t record = IsoFindRecord(bytes, "HID.TXT;1");
    if (record == std::string::npos) {
        why = "no record of HID.TXT in the image";
        return "";
    }
    bytes[record + 25] = static_cast<char>(bytes[record + 25] | 0x01);
    IsoWriteFile(image, bytes);
    return image;
}

inline const FatKind& FatKindNamed(const char* name) {
    for (const FatKind& k : FatKinds()) {
        if (std::string(k.Name) == name) return k;
    }
    return FatKinds().front();
}

}  // namespace dos_kinds

inline const std::vector<DosKindColumn>& DosKindColumns() {
    // A FAT32 image of the fewest clusters FAT32 has, so that it is made fast.
    static const FatKind smallFat32{"Fat32", 32, "-C -F 32 -s 1", "34000", 0, 0};
    static const std::vector<DosKindColumn> columns = {
        {"HostDirectory", true, "HID~1.TXT", [] { return std::string(); },
         [](const std::string& work, std::string&) {
             std::string root = work + "/host";
             dos_kinds::HostTree(root, true, ".hid.txt");
             return root;
         }},
        {"Fat12", true, "HID.TXT", FatToolsMissing,
         [](const std::string& work, std::string& why) {
             return dos_kinds::FatColumn(dos_kinds::FatKindNamed("Fat12Floppy"), work, why);
         }},
        {"Fat16", true, "HID.TXT", FatToolsMissing,
         [](const std::string& work, std::string& why) {
             return dos_kinds::FatColumn(dos_kinds::FatKindNamed("Fat16Partitioned"), work, why);
         }},
        {"Fat32", true, "HID.TXT", FatToolsMissing,
         [](const std::string& work, std::string& why) { return dos_kinds::FatColumn(smallFat32, work, why); }},
        {"CdImage", false, "HID.TXT", IsoToolsMissing, [](const std::string& work, std::string& why) { return dos_kinds::CdColumn(work, why); }},
    };
    return columns;
}
