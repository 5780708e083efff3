#pragma once
// Disk images for the FAT volume's tests, made and judged by tools that know
// FAT independently of dosfm: mkfs.fat and fsck.fat (dosfstools) and mtools.
// Each kind of image the volume must read is one row of FatKinds().

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

struct FatKind {
    const char* Name;
    int Bits;
    const char* Make;         // mkfs.fat options and size in KiB, the image path appended before the size
    const char* Size;
    std::uint64_t Offset;     // of the file system in the image; an MBR is written when non-zero
    std::uint64_t ImageBytes;
};

inline void PrintTo(const FatKind& kind, std::ostream* out) { *out << kind.Name; }

inline const std::vector<FatKind>& FatKinds() {
    static const std::vector<FatKind> kinds = {
        {"Fat12Floppy", 12, "-C -F 12", "1440", 0, 0},
        {"Fat16Partitioned", 16, "-F 16 --offset 2048", "31744", 1 << 20, 64u << 20},
        {"Fat32Sectors4096", 32, "-C -F 32 -S 4096 -s 1", "300000", 0, 0},
        {"Fat32Over4GiB", 32, "-C -F 32", "5242880", 0, 0},
    };
    return kinds;
}

// The command's exit status, its output and errors in output; mtools with
// no check of the image's geometry, and the system tools on the path.
inline int FatRun(const std::string& command, std::string& output) {
    return ShellStatus("MTOOLS_SKIP_CHECK=1 PATH=\"$PATH:/sbin:/usr/sbin\" " + command, output);
}

inline int FatRun(const std::string& command) {
    std::string ignored;
    return FatRun(command, ignored);
}

// Empty when mkfs.fat, fsck.fat and mtools are all there, else what is missing.
inline std::string FatToolsMissing() {
    std::string missing;
    for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mdir", "mattrib", "mtype", "mmd", "mlabel"}) {
        if (FatRun(std::string("command -v ") + tool) != 0) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

inline std::string FatTempDir() {
    char pattern[] = "/tmp/dosfm-fat-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// An MBR of one partition of the given type at the given byte offset.
inline bool FatWriteMbr(const std::string& path, std::uint64_t offset, std::uint64_t bytes, std::uint8_t type,
                        std::uint64_t imageBytes) {
    std::uint8_t mbr[512] = {};
    std::uint8_t* e = mbr + 446;
    e[4] = type;
    std::uint32_t first = static_cast<std::uint32_t>(offset / 512);
    std::uint32_t count = static_cast<std::uint32_t>(bytes / 512);
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = std::uint8_t(first >> (8 * i));
        e[12 + i] = std::uint8_t(count >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return false;
    bool ok = pwrite(fd, mbr, sizeof mbr, 0) == 512 && ftruncate(fd, static_cast<off_t>(imageBytes)) == 0;
    close(fd);
    return ok;
}

// Makes an empty image of the kind; false with the tool's output in error.
inline bool FatMakeImage(const FatKind& kind, const std::string& path, std::string& error) {
    if (kind.Offset != 0) {
        std::uint64_t bytes = std::stoull(kind.Size) * 1024;
        if (!FatWriteMbr(path, kind.Offset, bytes, 0x06, kind.ImageBytes)) return false;
    }
    return FatRun(std::string("mkfs.fat ") + kind.Make + " " + ShellQuote(path) + " " + kind.Size, error) == 0;
}

// The image as mtools names it: with the offset of its file system.
inline std::string FatMtools(const FatKind& kind, const std::string& path) {
    std::string target = ShellQuote(path);
    if (kind.Offset != 0) target += "@@" + std::to_string(kind.Offset);
    return "-i " + target;
}

inline std::string FatReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FatWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// fsck.fat -n over the file system (copied out of a partitioned image, since
// fsck.fat takes no offset): its exit status and the lines it wrote beyond
// its banner and the summary line.
struct FatCheck {
    int Status = -1;
    std::vector<std::string> Problems;
    std::string Output;
};

inline FatCheck FatFsck(const FatKind& kind, const std::string& path) {
    std::string target = path;
    if (kind.Offset != 0) {
        target = path + ".part";
        FatRun("dd if=" + ShellQuote(path) + " of=" + ShellQuote(target) + " bs=1M skip=" +
               std::to_string(kind.Offset >> 20) + " count=" + std::to_string((std::stoull(kind.Size) * 1024) >> 20) +
               " status=none");
    }
    FatCheck check;
    check.Status = FatRun("fsck.fat -n " + ShellQuote(target), check.Output);
    std::istringstream lines(check.Output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("fsck.fat ", 0) == 0) continue;
        if (line.find(" files, ") != std::string::npos && line.find(" clusters") != std::string::npos) continue;
        if (line.empty()) continue;
        // Its warning that a small FAT32 is unusual, which is no problem of the image's.
        if (line.rfind("Warning: Filesystem is FAT32 according to", 0) == 0 || line.rfind("  but has only ", 0) == 0 ||
            line.rfind("  This may lead to problems on some systems.", 0) == 0) {
            continue;
        }
        check.Problems.push_back(line);
    }
    if (target != path) std::filesystem::remove(target);
    return check;
}

// Some bytes, different for each seed, that make a recognisable file.
inline std::string FatPattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// One file the standard filling puts on an image: where (mtools path, a long
// name where it has one), its bytes, and attribute changes for mattrib.
struct FatSample {
    const char* Path;
    std::size_t Size;
    const char* Attributes;  // mattrib options, "" for none
};

inline const std::vector<FatSample>& FatSamples() {
    static const std::vector<FatSample> samples = {
        {"/A long file name.txt", 3000, ""},
        {"/HIDDEN.SYS", 700, "+h +s"},
        {"/READONLY.TXT", 10, "+r"},
        {"/EMPTY.TXT", 0, ""},
        {"/SUB/NOARCH.TXT", 100, "-a"},
        {"/SUB/BIG.BIN", 70000, ""},
        {"/SUB/Another long one.data", 5000, ""},
        {"/SUB/DEEP/LAST.TXT", 1, ""},
    };
    return samples;
}

// Fills an empty image through mtools: a label, SUB and SUB/DEEP, and the samples.
inline bool FatFillStandard(const FatKind& kind, const std::string& image, const std::string& work,
                            std::string& error) {
    std::string mt = FatMtools(kind, image);
    if (FatRun("mlabel " + mt + " ::DOSDISK", error) != 0) return false;
    if (FatRun("mmd " + mt + " ::/SUB ::/SUB/DEEP", error) != 0) return false;
    unsigned seed = 1;
    for (const FatSample& sample : FatSamples()) {
        std::string source = work + "/sample";
        FatWriteFile(source, FatPattern(sample.Size, seed++));
        std::string target = ShellQuote(std::string("::") + sample.Path);
        if (FatRun("mcopy " + mt + " " + ShellQuote(source) + " " + target, error) != 0) return false;
        if (*sample.Attributes != 0 && FatRun("mattrib " + mt + " " + sample.Attributes + " " + target, error) != 0) {
            return false;
        }
    }
    return true;
}
