// The file operations on a CD image as drive F:, made by xorriso: its files,
// read-only every one, are typed and copied out; every operation that would
// write it is refused with the cause that names a CD image.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/file_ops_fixture.h"
#include "platform/dos/dos.h"
#include "platform/console/console.h"
#include "platform/iso/iso_image_tools.h"

namespace {

// Each test gets a freshly built image as F: and a writable host directory as D:; a skip or a
// failed assertion in SetUp keeps the test body from running.
class CdFileOps : public FileOpsOnDrive {
protected:
    void SetUp() override {
        FileOpsOnDrive::SetUp();
        if (!IsoToolsMissing().empty()) GTEST_SKIP() << "xorriso is needed";
        tree.File("cd/readme.txt", "from the cd\r\n");
        // 100000 bytes fill 48 sectors of 2048 and 1696 bytes of a 49th, so the copy must also end
        // correctly inside a sector.
        tree.File("cd/sub/big.bin", IsoPattern(100000, 3));
        tree.File("d/a.txt", "on the host\r\n");
        std::string out;
        // With both extensions off only the plain ISO names remain, and mapping cd to / puts its
        // contents at the root: cd/sub/big.bin is F:\SUB\BIG.BIN.
        ASSERT_EQ(ShellStatus("xorriso -outdev " + ShellQuote(tree.Path("disc.iso")) +
                             " -rockridge off -joliet off -map " + ShellQuote(tree.Path("cd")) + " /",
                         out),
                  0)
            << out;
        DosInitFrom({{'D', tree.Path("d")}, {'F', tree.Path("disc.iso")}}, tree.Path("d"));
        // Typed text starts at column 2 of row 5, where the 11 characters of the first line end in
        // column 12.
        ConSetWindow(2, 5, 79, 20);
    }
};

TEST_F(CdFileOps, ItsReadOnlyFilesAreTypedAndCopiedOut) {
    EXPECT_TRUE(FileOpExists(Name("F:\\README.TXT")));
    EXPECT_EQ(FileOpType(Name("F:\\README.TXT")), FileOpCode::Done);
    EXPECT_EQ(RowText(5, 2, 12), "from the cd");
    EXPECT_EQ(FileOpCopy(Name("F:\\SUB\\BIG.BIN"), Name("D:\\BIG.BIN")), FileOpCode::Done);
    EXPECT_TRUE(tree.Read("d/big.bin") == IsoPattern(100000, 3));
}

TEST_F(CdFileOps, EveryWriteIsRefusedAndNamesTheCdImage) {
    std::string before = IsoReadFile(tree.Path("disc.iso"));
    struct Case {
        const char* What;
        std::function<FileOpResult()> Run;
    };
    // Every source named here exists, so a refusal cannot come from a missing file.
    const Case cases[] = {
        {"copy in", [] { return FileOpCopy(Name("D:\\A.TXT"), Name("F:\\A.TXT")); }},
        {"copy within", [] { return FileOpCopy(Name("F:\\README.TXT"), Name("F:\\SUB\\R.TXT")); }},
        {"rename", [] { return FileOpRename(Name("F:\\README.TXT"), Name("F:\\OTHER.TXT")); }},
        {"delete", [] { return FileOpDelete(Name("F:\\README.TXT")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Comparing with a std::string compares the text, not the pointers.
        EXPECT_EQ(c.Run(), c.What == std::string("delete") ? FileOpCode::EraseRefused : FileOpCode::SecondRefused);
        EXPECT_EQ(SysLastCause(), SysCause::CdImage);
    }
    EXPECT_TRUE(IsoReadFile(tree.Path("disc.iso")) == before);
}

}  // namespace
