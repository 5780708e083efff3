// What a run in the DOS emulator takes from dosfm: which files are DOS
// programs, the parameter line as its batch file holds it (or why it cannot),
// what each drive is to the emulator, and the run's own files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_emulator.h"
#include "platform/dos/dos_emulator_files.h"
#include "platform/fat/fat_image_tools.h"

// The name decides first and the leading bytes can only turn a match down. The last extension must
// be exactly EXE, COM or BAT in either case, so "archive.exe.gz" and "prog.exec" fail and so does
// "COM", which has no dot. A matching name is then refused when the head starts as an ELF binary
// or with "#!", while an empty head refuses nothing.
TEST(DosEmulator, DosProgramsByExtensionUnlessTheyAreHostPrograms) {
    struct Case {
        const char* name;
        // The ELF row splits its literal after \x7F because a hex escape takes in every hex digit
        // that follows, and the E would become part of it.
        std::string head;
        bool dos;
    } cases[] = {
        {"KEEN4.EXE", "MZ\x90\x00", true},
        {"game.exe", "MZ", true},
        {"Cmd.Com", "\xB4\x09", true},
        {"INSTALL.BAT", "@ech", true},
        {"tiny.com", "", true},                 // an empty file is still one
        {"linux.exe", "\x7F" "ELF", false},     // a host binary
        {"script.bat", "#!/b", false},          // a host script
        {"README.TXT", "MZ", false},
        {"COM", "MZ", false},                   // no extension
        {"archive.exe.gz", "MZ", false},
        {"prog.exec", "MZ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosIsDosProgram(c.name, c.head), c.dos) << c.name;
    }
}

// Each percent sign is doubled, since a batch file reads %% as a plain one: "50% %1" must come out
// as "50%% %%1". Redirection and pipe signs pass only inside quotes, and an unclosed quote covers
// the rest of the line. A carriage return, line feed or 0x1A is refused, and trailing blanks are
// dropped.
TEST(DosEmulator, TheParameterLineReachesTheBatchFileOnlyAsParameters) {
    struct Case {
        const char* typed;
        bool runs;
        const char* line;  // the batch file's text after the program's name
    } cases[] = {
        {"", true, ""},
        {"one \"two  words\"", true, "one \"two  words\""},
        {"50% %PATH% %1", true, "50%% %%PATH%% %%1"},  // never expanded by the batch
        {"\"a>b\" \"c|d\" \"<e\"", true, "\"a>b\" \"c|d\" \"<e\""},
        {"/S;,=&^", true, "/S;,=&^"},
        {"trailing   ", true, "trailing"},
        {"\"open quote > x", true, "\"open quote > x"},  // quoted to the end
        {"> NUL", false, ""},
        {"a|b", false, ""},
        {"\"a\" <b", false, ""},
        {"a\rDEL *.*", false, ""},  // another line of the batch file
        {"a\nb", false, ""},
        {"a\x1A", false, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        std::string why;
        EXPECT_EQ(EmulatorParams(c.typed, line, why), c.runs) << c.typed;
        EXPECT_EQ(line, c.line) << c.typed;
        // An empty line alone does not tell a refusal from a program run without parameters, so
        // the reason must be empty exactly when the line is accepted.
        EXPECT_EQ(why.empty(), c.runs) << c.typed;
    }
}

class EmulatorDrivesTest : public ::testing::Test {
protected:
    // GoogleTest calls TearDown even after a skip or a failed assertion here. dir_ is then still
    // empty, which is why TearDown checks it before building its rm command.
    void SetUp() override {
        if (!FatToolsMissing().empty()) GTEST_SKIP() << "needs " << FatToolsMissing();
        dir_ = FatTempDir();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        // Must come before the directory is deleted, as the drives still refer to image files
        // inside it.
        DosInitFrom({{'D', "/"}}, "/");  // lets the images go
        if (!dir_.empty()) FatRun("rm -rf " + ShellQuote(dir_));
    }

    std::string dir_;
};

TEST_F(EmulatorDrivesTest, EachDriveIsMountedByItsKindOrLeftOutWithTheReason) {
    std::string floppy = dir_ + "/floppy.img";
    std::string big = dir_ + "/big.img";
    std::string fat32 = dir_ + "/fat32.img";
    std::string disk = dir_ + "/disk.img";
    std::string error;
    // mkfs.fat counts in blocks of 1024 bytes, so 1440 gives a 1.44 MB floppy, while the 20480 of
    // the next image is 20 MB, a size no floppy has. Neither has a partition table, so only the
    // size separates A: from E:.
    ASSERT_EQ(FatRun("mkfs.fat -C -F 12 " + ShellQuote(floppy) + " 1440"), 0);
    ASSERT_EQ(FatRun("mkfs.fat -C -F 16 " + ShellQuote(big) + " 20480"), 0);
    ASSERT_EQ(FatRun("mkfs.fat -C -F 32 " + ShellQuote(fat32) + " 40000"), 0);
    // Only kinds that start at a non-zero offset are made, all under the same path, so C: gets the
    // last of them.
    for (const FatKind& kind : FatKinds()) {
        if (kind.Offset != 0) {
            ASSERT_TRUE(FatMakeImage(kind, disk, error)) << error;
        }
    }
    // D: and Z: are the same host directory, so Z: can be turned down only for its letter.
    DosInitFrom({{'A', floppy}, {'C', disk}, {'D', dir_}, {'E', big}, {'F', fat32}, {'Z', dir_}}, dir_);

    using Kind = DosEmulatorKind;
    struct Expected {
        char letter;
        Kind kind;
        std::string hostPath;
        std::string why;
    } expected[] = {
        {'A', Kind::FloppyImage, floppy, ""},
        {'C', Kind::HardDiskImage, disk, ""},
        {'D', Kind::HostDirectory, dir_, ""},
        {'E', Kind::NotMountable, big, "an unpartitioned image of no floppy size, which DOSBox 0.74 cannot mount"},
        {'F', Kind::NotMountable, fat32, "FAT32, which DOSBox 0.74 cannot mount"},
        {'Z', Kind::NotMountable, dir_, "the emulator's own drive"},
    };
    std::vector<EmulatorDrive> drives = EmulatorDrives();
    // Has to stop the test on a mismatch, because the loop indexes expected by the position in
    // drives.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].letter);
        EXPECT_EQ(drives[i].Letter, expected[i].letter);
        EXPECT_EQ(drives[i].Kind, expected[i].kind);
        EXPECT_EQ(drives[i].HostPath, expected[i].hostPath);
        EXPECT_EQ(drives[i].Why, expected[i].why);
    }
}

// The run's directory holds links to the user's drives and whatever a DOS
// program made there: it goes whole, and no link is ever followed.
TEST(EmulatorFiles, TheRunsDirectoryGoesWholeAndLinksAreNotFollowed) {
    std::string root = FatTempDir();
    ASSERT_FALSE(root.empty());
    std::string run = root + "/dosfm-run";
    // Builds the awkward cases for a removal: nested directories, a link to a directory, a link to
    // a file, a link to nothing, and a FIFO, which would block a plain open for reading. The &&
    // chain makes the result 0 only if each step worked.
    ASSERT_EQ(FatRun("mkdir -p " + ShellQuote(root + "/drive/SUB") + " " + ShellQuote(run + "/drives") + " " +
                     ShellQuote(run + "/run/A/B/C/D/E/F/G/H") +
                     " && echo keep > " + ShellQuote(root + "/drive/SUB/KEEP.TXT") +
                     " && echo made > " + ShellQuote(run + "/run/A/B/C/D/E/F/G/H/MADE.TXT") +
                     " && ln -s " + ShellQuote(root + "/drive") + " " + ShellQuote(run + "/drives/D") +
                     " && ln -s " + ShellQuote(root + "/drive/SUB/KEEP.TXT") + " " + ShellQuote(run + "/run/PROG.COM") +
                     " && ln -s /nowhere " + ShellQuote(run + "/run/DANGLING") +
                     " && mkfifo " + ShellQuote(run + "/run/FIFO")),
              0);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(FatRun("touch " + ShellQuote(run + "/run/F" + std::to_string(i))), 0);

    EmulatorFilesRemove(run.c_str());

    std::string left;
    EXPECT_NE(FatRun("ls " + ShellQuote(run), left), 0) << left;
    std::string kept;
    // KEEP.TXT is the target of one link and lies below the target of the other, so its survival
    // with its text shows that neither was followed.
    EXPECT_EQ(FatRun("cat " + ShellQuote(root + "/drive/SUB/KEEP.TXT"), kept), 0);
    EXPECT_EQ(kept, "keep\n");
    FatRun("rm -rf " + ShellQuote(root));
}
