/*
 * Builds a known host tree, masters it into an ISO image and reads that image back through an
 * IsoVolume. SetUp prepares only the tree, so a test may add files before it calls MakeImage, and
 * Opened comes after that. The derived class picks the image kind through Kind, either fixed or
 * from the test parameter. The free functions turn times, paths and file contents into values a
 * test can compare.
 */
#pragma once
// A fixture over every kind of CD image: a host tree of sample files made in
// a temporary directory, the image xorriso makes of it, and the volume over
// that image.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/iso/iso_image_tools.h"
#include "platform/iso/iso_volume.h"

struct IsoSample {
    const char* Path;  // in the host tree
    std::size_t Size;
};

inline const std::vector<IsoSample>& IsoSamples() {
    // Tests rely on these numbers: the root holds six entries (five files and SUB), and BIG.BIN
    // must reach past the cut the truncation test makes ten 2048-byte blocks and 100 bytes into
    // it.
    static const std::vector<IsoSample> samples = {
        {"README.TXT", 3000},       {"NOEXT", 100},         {"HIDDEN.SYS", 700},
        {"EMPTY.TXT", 0},           {"Long_Name_file.data", 10},
        {"SUB/BIG.BIN", 70000},     {"SUB/DEEP/LAST.TXT", 1},
    };
    return samples;
}

inline void IsoMakeTree(const std::string& tree) {
    unsigned seed = 1;
    for (const IsoSample& sample : IsoSamples()) {
        std::filesystem::path path = std::filesystem::path(tree) / sample.Path;
        std::filesystem::create_directories(path.parent_path());
        // The seed follows the position in the list, so inserting a sample changes the seed of
        // those after it.
        IsoWriteFile(path.string(), IsoPattern(sample.Size, seed++));
    }
}

class IsoImageBase : public ::testing::Test {
public:
    virtual const IsoKind& Kind() const = 0;

    void SetUp() override {
        std::string missing = IsoToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << "needs xorriso and libcdio-utils; missing: " << missing;
        work_ = IsoTempDir();
        ASSERT_FALSE(work_.empty());
        tree_ = work_ + "/tree";
        image_ = work_ + "/disc.iso";
        IsoMakeTree(tree_);
    }

    void TearDown() override {
        volume_.reset();
        // GoogleTest runs TearDown even after SetUp skips, when work_ is still empty.
        if (!work_.empty()) std::filesystem::remove_all(work_);
    }

    void MakeImage() {
        std::string error;
        ASSERT_TRUE(IsoMakeImage(Kind(), tree_, image_, error)) << error;
    }

    // Opens the image on first use and keeps the volume; a test that changes the image afterwards
    // must reset volume_ to have it opened again.
    IsoVolume& Opened() {
        if (!volume_) {
            std::string why;
            volume_ = IsoVolume::Open(image_, why);
            EXPECT_TRUE(volume_) << why;
        }
        return *volume_;
    }

    std::string work_;
    std::string tree_;
    std::string image_;
    std::unique_ptr<IsoVolume> volume_;
};

class IsoImageTest : public IsoImageBase, public ::testing::WithParamInterface<IsoKind> {
public:
    const IsoKind& Kind() const override { return GetParam(); }
};

// The recording time as iso-info prints it.
inline std::string IsoTimeText(const IsoDateTime& date) {
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = date.Year - 1900;
    tm.tm_mon = date.Month - 1;
    tm.tm_mday = date.Day;
    tm.tm_hour = date.Hour;
    tm.tm_min = date.Minute;
    tm.tm_sec = date.Second;
    char text[32];
    std::strftime(text, sizeof text, "%b %d %Y %H:%M:%S", &tm);
    return text;
}

// The whole of a file, read in pieces of the given size.
inline IsoStatus IsoReadAll(IsoVolume& volume, const IsoPath& path, std::string& bytes, std::size_t piece = 1000) {
    bytes.clear();
    IsoFile file;
    IsoStatus status = volume.OpenFile(path, file);
    if (status != IsoStatus::Ok) return status;
    std::vector<char> buffer(piece);
    std::size_t done = 0;
    do {
        // The bytes gathered so far give the next offset; 3000 bytes in pieces of 1000 are read at
        // 0, 1000 and 2000, and an empty read at 3000 ends the loop. On an error, bytes keeps the
        // earlier pieces.
        status = file.Read(bytes.size(), buffer.data(), buffer.size(), done);
        if (status != IsoStatus::Ok) return status;
        bytes.append(buffer.data(), done);
    } while (done > 0);
    return IsoStatus::Ok;
}

inline std::string IsoPathText(const IsoPath& path) {
    std::string text;
    for (const std::string& name : path) text += "/" + name;
    return text;
}

inline std::string IsoKindName(const ::testing::TestParamInfo<IsoKind>& info) { return info.param.Name; }
