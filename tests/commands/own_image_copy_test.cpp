// A copy between a disk image's file and the image's own drive would read
// the image while writing into it: it is refused as a new name that cannot
// be made (4), with a cause of its own, whichever way it goes and whatever
// name leads to the image file, and the image stays as it was.

#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/entry_steps.h"
#include "commands/file_ops_fixture.h"
#include "platform/dos/dos.h"
#include "platform/fat/fat_image_tools.h"

namespace {

class OwnImageCopy : public FileOpsOnDrive {
protected:
    void SetUp() override {
        FileOpsOnDrive::SetUp();
        std::string missing = FatToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
        image = tree.Path("d/disk.img");
        std::string error;
        ASSERT_TRUE(FatMakeImage(FatKinds()[0], image, error)) << error;
        tree.File("d/plain.txt", "plain\r\n");
        ASSERT_EQ(FatRun("mmd " + FatMtools(FatKinds()[0], image) + " ::/SUB", error), 0) << error;
        ASSERT_EQ(FatRun("mcopy " + FatMtools(FatKinds()[0], image) + " " + ShellQuote(tree.Path("d/plain.txt")) +
                             " ::/SUB/IN.TXT",
                         error),
                  0)
            << error;
        ASSERT_EQ(symlink("disk.img", tree.Path("d/link.img").c_str()), 0);
        ASSERT_EQ(link(image.c_str(), tree.Path("d/hard.img").c_str()), 0);
        DosInitFrom({{'A', image}, {'D', tree.Path("d")}}, tree.Path("d"));
    }
    void TearDown() override {
        DosInitFrom({{'D', "/"}}, "/");  // lets the image go
        FileOpsOnDrive::TearDown();
    }

    std::string image;
};

TEST_F(OwnImageCopy, IsRefusedWithItsOwnCauseAndTheImageUntouched) {
    struct Case {
        const char* From;
        const char* To;
    };
    const Case cases[] = {
        {"D:\\DISK.IMG", "A:\\DISK.IMG"},
        {"D:\\DISK.IMG", "A:\\SUB\\COPY.IMG"},
        {"D:\\LINK.IMG", "A:\\COPY.IMG"},
        {"D:\\HARD.IMG", "A:\\COPY.IMG"},
        // The other way the target exists, and still the cause is this one.
        {"A:\\SUB\\IN.TXT", "D:\\DISK.IMG"},
        {"A:\\SUB\\IN.TXT", "D:\\HARD.IMG"},
    };
    std::string before = tree.Read("d/disk.img");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " to " + c.To);
        EXPECT_EQ(FileOpCopy(Name(c.From), Name(c.To)), FileOpCode::SecondRefused);
        EXPECT_EQ(SysLastCause(), SysCause::OwnImage);
        EXPECT_EQ(CauseOf(FileOpCode::SecondRefused, c.To, true, Name(c.To)), SysCause::OwnImage);
        EXPECT_TRUE(tree.Read("d/disk.img") == before);
    }
    // Other files still go both ways.
    EXPECT_EQ(FileOpCopy(Name("D:\\PLAIN.TXT"), Name("A:\\PLAIN.TXT")), FileOpCode::Done);
    EXPECT_EQ(FileOpCopy(Name("A:\\SUB\\IN.TXT"), Name("D:\\OUT.TXT")), FileOpCode::Done);
    EXPECT_EQ(tree.Read("d/out.txt"), "plain\r\n");
}

}  // namespace
