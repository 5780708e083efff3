// Why a drive's root makes no drive: the reason of the kind the file was
// meant for, or what was expected of a file of no kind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos_volume.h"
#include "platform/fat/fat_image_tools.h"
#include "platform/iso/iso_image_tools.h"

namespace {

class DosVolumeReasonsTest : public ::testing::Test {
protected:
    void SetUp() override { work_ = FatTempDir(); }
    void TearDown() override { std::filesystem::remove_all(work_); }

    std::string Why(const std::string& root) {
        std::string why;
        EXPECT_EQ(DosMakeVolume(root, why), nullptr) << root;
        return why;
    }

    std::string work_;
};

TEST_F(DosVolumeReasonsTest, AFileOfNoKindSaysWhatWasExpected) {
    FatWriteFile(work_ + "/notes.txt", "plain text, no image of any kind\n");
    EXPECT_EQ(Why(work_ + "/notes.txt"), "not a FAT disk image or a CD image");
    FatWriteFile(work_ + "/empty", "");
    EXPECT_EQ(Why(work_ + "/empty"), "not a FAT disk image or a CD image");
    EXPECT_EQ(Why(work_ + "/missing"), "No such file or directory");
    ASSERT_EQ(mkfifo((work_ + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(Why(work_ + "/pipe"), "not a directory");
}

// A damaged CD image gives the CD's own reason, not the FAT library's.
TEST_F(DosVolumeReasonsTest, ADamagedCdImageSaysWhatIsWrongWithIt) {
    std::string missing = IsoToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    std::filesystem::create_directories(work_ + "/tree");
    FatWriteFile(work_ + "/tree/A.TXT", "a");
    std::string image = work_ + "/disc.iso";
    std::string error;
    IsoKind kind{"Level1", "-rockridge off -joliet off -compliance iso_9660_level=1", false, "", false};
    ASSERT_TRUE(IsoMakeImage(kind, work_ + "/tree", image, error)) << error;
    std::string bytes = IsoReadFile(image);
    // The primary descriptor's logical block size (both byte orders) made 512.
    const std::size_t blockSize = 16 * 2048 + 128;
    bytes[blockSize] = 0x00;
    bytes[blockSize + 1] = 0x02;
    bytes[blockSize + 2] = 0x02;
    bytes[blockSize + 3] = 0x00;
    IsoWriteFile(image, bytes);
    EXPECT_EQ(Why(image), "a block size other than 2048 bytes");
}

// A FAT image the FAT library takes for its own says its own reason.
TEST_F(DosVolumeReasonsTest, AnImageOfAKindThatCannotBeUsedSaysWhy) {
    std::string image = work_ + "/gpt.img";
    ASSERT_TRUE(FatWriteMbr(image, 1 << 20, 1 << 20, 0xEE, 4 << 20));
    EXPECT_EQ(Why(image), "a GPT disk");
}

}  // namespace
