#pragma once
// A fixture over every kind of FAT image: a fresh image of the kind in a
// temporary directory, filled by mtools with FatFillStandard, and the
// questions the tests put to mtools about it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"
#include "platform/fat/fat_image_tools.h"

class FatImageBase : public ::testing::Test {
public:
    virtual const FatKind& Kind() const = 0;

    void SetUp() override {
        std::string missing = FatToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
        work_ = FatTempDir();
        ASSERT_FALSE(work_.empty());
        image_ = work_ + "/disk.img";
        std::string error;
        ASSERT_TRUE(FatMakeImage(Kind(), image_, error)) << error;
        ASSERT_TRUE(FatFillStandard(Kind(), image_, work_, error)) << error;
    }

    void TearDown() override {
        volume_.reset();
        if (!work_.empty()) std::filesystem::remove_all(work_);
    }

    FatVolume& Mounted() {
        if (!volume_) {
            std::string why;
            volume_ = FatVolume::Mount(image_, why);
            EXPECT_TRUE(volume_) << why;
        }
        return *volume_;
    }
    void Unmount() { volume_.reset(); }

    std::string Mt() const { return FatMtools(Kind(), image_); }

    // What mtools reads from a file of the image ("DIR/NAME.EXT").
    std::string Mtype(const std::string& path) const {
        std::string out;
        std::string copy = work_ + "/out";
        std::filesystem::remove(copy);
        FatRun("mcopy -n " + Mt() + " " + ShellQuote("::/" + path) + " " + ShellQuote(copy), out);
        return FatReadFile(copy);
    }

    // The image passes fsck.fat -n with nothing to say.
    void ExpectClean(const std::string& after) const {
        FatCheck check = FatFsck(Kind(), image_);
        EXPECT_EQ(check.Status, 0) << after << "\n" << check.Output;
        EXPECT_TRUE(check.Problems.empty()) << after << "\n" << check.Output;
    }

    std::string work_;
    std::string image_;
    std::unique_ptr<FatVolume> volume_;
};

class FatImageTest : public FatImageBase, public ::testing::WithParamInterface<FatKind> {
public:
    const FatKind& Kind() const override { return GetParam(); }
};

// One line of mdir: the short name as "NAME.EXT", the size (-1 for a
// directory), the date and time as it writes them, the long name if any.
struct MdirLine {
    std::string Name;
    long long Size = 0;
    std::string Date;
    std::string Time;
    std::string LongName;
};

inline std::string Trimmed(const std::string& text) {
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

inline std::vector<MdirLine> Mdir(const std::string& mt, const std::string& dir, long long* freeBytes = nullptr) {
    std::string out;
    FatRun("mdir -a " + mt + " " + ShellQuote("::/" + dir), out);
    std::vector<MdirLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("bytes free") != std::string::npos && freeBytes != nullptr) {
            std::string digits;
            for (char c : line) {
                if (c >= '0' && c <= '9') digits += c;
            }
            *freeBytes = std::stoll(digits);
        }
        if (line.size() < 30 || line[0] == ' ' || line.rfind("Directory for", 0) == 0) continue;
        MdirLine entry;
        std::string base = Trimmed(line.substr(0, 8));
        std::string ext = Trimmed(line.substr(9, 3));
        entry.Name = ext.empty() ? base : base + "." + ext;
        std::istringstream rest(line.substr(12));
        std::string size;
        rest >> size >> entry.Date >> entry.Time;
        if (entry.Time.size() == 4) entry.Time = "0" + entry.Time;  // mdir writes hours before ten with one digit
        entry.Size = size == "<DIR>" ? -1 : std::stoll(size);
        std::getline(rest, entry.LongName);
        entry.LongName = Trimmed(entry.LongName);
        lines.push_back(entry);
    }
    return lines;
}

// The attribute letters mattrib gives a file: A, S, H, R as they are set.
inline std::string Mattrib(const std::string& mt, const std::string& path) {
    std::string out;
    FatRun("mattrib " + mt + " " + ShellQuote("::/" + path), out);
    std::string letters;
    if (out.size() > 7) {
        for (std::size_t i : {2, 5, 6, 7}) {
            if (out[i] != ' ') letters += out[i];
        }
    }
    return letters;
}

inline std::string AttributeLetters(std::uint8_t attr) {
    std::string letters;
    if (attr & 0x20) letters += 'A';
    if (attr & 0x04) letters += 'S';
    if (attr & 0x02) letters += 'H';
    if (attr & 0x01) letters += 'R';
    return letters;
}

inline std::string DateText(std::uint32_t time) {
    char text[16];
    std::uint32_t d = time >> 16;
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", (d >> 9) + 1980, (d >> 5) & 15, d & 31);
    return text;
}

inline std::string TimeText(std::uint32_t time) {
    char text[8];
    std::uint32_t t = time & 0xFFFF;
    std::snprintf(text, sizeof text, "%02u:%02u", t >> 11, (t >> 5) & 63);
    return text;
}

inline FatPath PathOf(const std::string& text) {
    FatPath path;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (!part.empty()) path.push_back(part);
    }
    return path;
}

inline std::string KindName(const ::testing::TestParamInfo<FatKind>& info) { return info.param.Name; }
