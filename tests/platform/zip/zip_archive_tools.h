#pragma once
// Archives for the ZIP library's tests, made by Info-ZIP's zip from host
// trees and judged by Info-ZIP's zipinfo, unzip -p and unzip -t and by
// libzip's zipcmp. Every tool runs in the C locale, so names pass as bytes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"

// Empty when zip, unzip, zipinfo and zipcmp are all there, else what is missing.
inline std::string ZipToolsMissing() {
    std::string missing;
    std::string ignored;
    for (const char* tool : {"zip", "unzip", "zipinfo", "zipcmp"}) {
        if (ShellStatus(std::string("command -v ") + tool, ignored) != 0) {
            missing += std::string(missing.empty() ? "" : ", ") + tool;
        }
    }
    return missing;
}

inline std::string ZipTempDir() {
    char pattern[] = "/tmp/dosfm-zip-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

inline std::string ZipReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void ZipWriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Some bytes, different for each seed, that make a recognisable file; with
// text, letters and line ends that deflate well.
inline std::string ZipPattern(std::size_t size, unsigned seed, bool text = false) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = text ? (i % 61 == 60 ? '\n' : static_cast<char>('a' + (x >> 16) % 8)) : static_cast<char>(x >> 16);
    }
    return bytes;
}

// A command line run in the C locale and UTC, so names pass as bytes and
// DOS times read as written.
inline int ZipRun(const std::string& command, std::string& output) {
    return ShellStatus("LC_ALL=C TZ=UTC " + command, output);
}

// zip run in tree with the options (without extra fields, -X), adding the
// names given (a shell word list, "-r ." for all); false with its output.
inline bool ZipMake(const std::string& tree, const std::string& archive, const std::string& options,
                    const std::string& names, std::string& error) {
    std::filesystem::remove(archive);
    return ZipRun("cd " + ShellQuote(tree) + " && zip -q -X " + options + " " + ShellQuote(archive) + " " + names,
                  error) == 0;
}

// One line of zipinfo -l -T.
struct ZipInfoLine {
    std::string Mode;       // "-rw-r--r--" or, made on DOS, "-rw-a--" and such
    std::string System;     // "unx", "fat", ...
    std::uint64_t Size = 0;
    bool Encrypted = false;  // the text/binary mark in upper case
    std::uint64_t Compressed = 0;
    std::string Method;     // "stor", "defN", "bzp2", ...
    std::string Time;       // "20270104.114819"
    std::string Name;       // as stored, "/" ending a directory
};

inline std::vector<ZipInfoLine> ZipInfo(const std::string& archive) {
    std::string out;
    ZipRun("zipinfo -l -T " + ShellQuote(archive), out);
    std::vector<ZipInfoLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ZipInfoLine entry;
        std::string version, kind;
        if (!(fields >> entry.Mode >> version >> entry.System >> entry.Size >> kind >> entry.Compressed >>
              entry.Method >> entry.Time)) {
            continue;
        }
        if (kind.size() != 2) continue;
        entry.Encrypted = kind[0] == 'T' || kind[0] == 'B';
        std::size_t at = line.find(entry.Time) + entry.Time.size() + 1;
        entry.Name = line.substr(at);
        lines.push_back(entry);
    }
    return lines;
}

// What unzip -p gives of an entry, and its exit status.
inline int ZipUnzipP(const std::string& archive, const std::string& name, std::string& bytes) {
    return ShellStatus("LC_ALL=C unzip -p " + ShellQuote(archive) + " " + ShellQuote(name) + " 2>/dev/null", bytes);
}

// Whether unzip -t finds every entry whole; its output in report.
inline bool ZipTestsClean(const std::string& archive, std::string& report) {
    return ZipRun("unzip -t " + ShellQuote(archive), report) == 0 &&
           report.find("No errors detected") != std::string::npos;
}

// Whether zipcmp finds the same entries, sizes and CRCs in both, checking
// each one's data against its CRC (-t); its words in report.
inline bool ZipSameAs(const std::string& archive, const std::string& expected, std::string& report) {
    return ZipRun("zipcmp -t " + ShellQuote(archive) + " " + ShellQuote(expected), report) == 0;
}

// Patches bytes of a file in place.
inline bool ZipPatch(const std::string& path, std::size_t offset, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool put = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return put;
}

inline std::string ZipLittle16(unsigned value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string ZipLittle32(std::uint32_t value) {
    return ZipLittle16(value & 0xFFFF) + ZipLittle16(value >> 16);
}

// The offsets of every record of a signature ("PK\1\2" central, "PK\3\4"
// local) in the archive's bytes: found by search, as a judge's view that
// shares nothing with what is tested.
inline std::vector<std::size_t> ZipRecords(const std::string& bytes, const std::string& signature) {
    std::vector<std::size_t> at;
    for (std::size_t i = bytes.find(signature); i != std::string::npos; i = bytes.find(signature, i + 1)) {
        at.push_back(i);
    }
    return at;
}

// Fixed offsets in the records, as the ZIP format lays them out.
constexpr std::size_t kCentralMadeBy = 4;        // version made by: low byte the version, high byte the system
constexpr std::size_t kCentralFlags = 8;
constexpr std::size_t kCentralMethod = 10;
constexpr std::size_t kCentralSize = 24;         // uncompressed
constexpr std::size_t kCentralExternal = 38;
constexpr std::size_t kCentralLocalOffset = 42;
constexpr std::size_t kLocalFlags = 6;
constexpr std::size_t kLocalMethod = 8;
constexpr std::size_t kLocalSize = 22;
