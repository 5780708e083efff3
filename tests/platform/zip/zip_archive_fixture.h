#pragma once
// A fixture over archives that zip makes of a host tree of sample files in a
// temporary directory, and the library's archive over one of them. The
// process runs in UTC while it lives, as the tools do (ZipRun), so that DOS
// times read back as zip wrote them.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_archive_tools.h"

struct ZipSample {
    const char* Path;  // in the host tree
    std::size_t Size;
    bool Text;         // letters and line ends, which deflate
};

inline const std::vector<ZipSample>& ZipSamples() {
    static const std::vector<ZipSample> samples = {
        {"README.TXT", 3000, true},     {"NOEXT", 100, false},          {"EMPTY.TXT", 0, false},
        {"Long Name file.data", 10, false}, {"SUB/BIG.BIN", 70000, false}, {"SUB/NOTES.TXT", 9000, true},
        {"SUB/DEEP/LAST.TXT", 1, true}, {"EMPTYDIR/", 0, false},
    };
    return samples;
}

// The sample's bytes: the same for the same path.
inline std::string ZipSampleBytes(const ZipSample& sample) {
    unsigned seed = 0;
    for (const char* at = sample.Path; *at != '\0'; ++at) seed = seed * 31 + static_cast<unsigned char>(*at);
    return ZipPattern(sample.Size, seed, sample.Text);
}

// Writes the samples under tree, each file and directory dated 2001-02-03
// 04:05:06 UTC.
inline void ZipMakeTree(const std::string& tree) {
    std::filesystem::create_directories(tree);
    for (const ZipSample& sample : ZipSamples()) {
        std::string path = tree + "/" + sample.Path;
        if (path.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            ZipWriteFile(path, ZipSampleBytes(sample));
        }
    }
    std::string out;
    ZipRun("find " + ShellQuote(tree) + " -exec touch -d '2001-02-03 04:05:06' {} +", out);
}

class ZipArchiveBase : public ::testing::Test {
public:
    void SetUp() override {
        std::string missing = ZipToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << "needs zip, unzip and zipcmp; missing: " << missing;
        const char* tz = getenv("TZ");
        savedTz_ = tz != nullptr ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        work_ = ZipTempDir();
        ASSERT_FALSE(work_.empty());
        tree_ = work_ + "/tree";
        archive_ = work_ + "/game.zip";
        ZipMakeTree(tree_);
    }

    void TearDown() override {
        archiveObject_.reset();
        if (!work_.empty()) std::filesystem::remove_all(work_);
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // zip of the whole tree with the options.
    void MakeArchive(const std::string& options = "") {
        std::string error;
        ASSERT_TRUE(ZipMake(tree_, archive_, options, "-r .", error)) << error;
    }

    ZipArchive& Opened(ZipAccess access = ZipAccess::Write) {
        if (!archiveObject_) {
            std::string why;
            archiveObject_ = ZipArchive::Open(archive_, access, why);
            EXPECT_TRUE(archiveObject_) << why;
        }
        return *archiveObject_;
    }

    void Reopen() { archiveObject_.reset(); }

    std::string work_;
    std::string tree_;
    std::string archive_;
    std::unique_ptr<ZipArchive> archiveObject_;

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

// A path of the tree from a stored name ("SUB/DEEP/" gives SUB, DEEP).
inline ZipPath ZipPathOf(const std::string& stored) {
    ZipPath path;
    std::string name;
    for (char c : stored) {
        if (c == '/') {
            path.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty()) path.push_back(name);
    return path;
}

// The whole of an entry, read in pieces of the given size.
inline ZipStatus ZipReadAll(ZipArchive& archive, const ZipPath& path, std::string& bytes, std::size_t piece = 1000) {
    bytes.clear();
    ZipReader reader;
    ZipStatus status = archive.OpenFile(path, reader);
    if (status != ZipStatus::Ok) return status;
    std::vector<char> buffer(piece);
    std::size_t done = 0;
    do {
        status = reader.Read(bytes.size(), buffer.data(), buffer.size(), done);
        if (status != ZipStatus::Ok) return status;
        bytes.append(buffer.data(), done);
    } while (done > 0);
    return ZipStatus::Ok;
}

// The DOS date and time as zipinfo -T prints them: "20010203.040506".
inline std::string ZipTimeText(std::uint16_t date, std::uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u.%02u%02u%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                  time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
    return text;
}

inline std::ostream& operator<<(std::ostream& out, ZipStatus status) { return out << ZipStatusText(status); }
