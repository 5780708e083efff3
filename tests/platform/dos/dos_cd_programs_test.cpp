// A DOS program on a CD image, asked of the emulator. Handed the image
// itself, DOSBox 0.74 reads its own ISO names and cuts each name it is given
// to 8.3, so a program below a directory whose ISO name is longer cannot be
// reached there: such a run is said not to run, before anything starts,
// instead of ending in the emulator's "Illegal command".

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/fuse/fuse_serve.h"
#include "platform/fat/fat_image_tools.h"
#include "platform/iso/iso_image_tools.h"

namespace {

class DosCdProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = IsoToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
        work_ = FatTempDir();
        std::string tree = work_ + "/tree";
        std::filesystem::create_directories(tree + "/GAMES");
        std::filesystem::create_directories(tree + "/LONGDIRECTORYNAME");
        FatWriteFile(tree + "/GAMES/WRITE.COM", "\xB4\x4C\xCD\x21");
        FatWriteFile(tree + "/LONGDIRECTORYNAME/WRITE.COM", "\xB4\x4C\xCD\x21");
        std::string error;
        IsoKind kind{"Level2", "-rockridge off -joliet off -compliance iso_9660_level=2", false, "", false};
        ASSERT_TRUE(IsoMakeImage(kind, tree, work_ + "/disc.iso", error)) << error;
        std::filesystem::create_directories(work_ + "/c");
        DosInitFrom({{'C', work_ + "/c"}, {'E', work_ + "/disc.iso"}}, work_ + "/c");
        // An emulator that is there; nothing is run.
        setenv("DOSFM_DOSBOX", "/bin/true", 1);
    }
    void TearDown() override {
        unsetenv("DOSFM_DOSBOX");
        DosInitFrom({{'C', "/"}}, "/");
        if (!work_.empty()) std::filesystem::remove_all(work_);
    }

    std::string work_;
};

// Through dosfm's view of the CD, served over FUSE, the emulator finds
// dosfm's own names, the aliases included, so the program runs; where FUSE
// cannot be used the emulator is handed the image itself and the run is
// refused as before.
TEST_F(DosCdProgramsTest, AProgramBelowALongIsoNameRunsThroughDosfmsViewOnly) {
    SysExecPlan plain = SysPlanExec("E:\\GAMES\\WRITE.COM", "");
    EXPECT_TRUE(plain.Runs) << plain.Line;
    EXPECT_EQ(plain.Line, "Running E:\\GAMES\\WRITE.COM in DOSBox");

    SysExecPlan longName = SysPlanExec("E:\\LONGDI~1\\WRITE.COM", "");
    std::string why;
    if (FuseUsable(why)) {
        EXPECT_TRUE(longName.Runs) << longName.Line;
        EXPECT_EQ(longName.Line, "Running E:\\LONGDI~1\\WRITE.COM in DOSBox");
    } else {
        EXPECT_FALSE(longName.Runs);
        EXPECT_EQ(longName.Line, "Not run: DOSBox 0.74 cannot reach a CD name on the way that is not 8.3");
    }
}

}  // namespace
