// The words under an error line name its cause, through the keys as a user
// meets them: the code is the command's own, the row below says why. Drive
// D: is a host directory, A: a floppy image that another program holds (its
// flock taken by the test), E: a read-only mount where the tests may make one.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// Drives the program through a pseudo-terminal and checks that a failed command shows its numbered
// error line and, one row below, a sentence naming the cause. The fixture prepares the drives and
// hands them to each session through environment variables; the image and the read-only mount are
// optional, and the fixture records whether they could be made. The image is locked before any
// session that needs the lock starts. Each case has a session of its own, so no screen state
// carries over, but the files on the drives are shared within a test.
constexpr std::string_view Del = "\x1b[3~";

// PATH is extended because mkfs.fat often sits in an sbin directory that a user's PATH leaves out.
// The && lets one exit code cover both tools, so true means the image exists and holds SUB. The
// image has 1440 blocks of 1024 bytes, 1474560 bytes in all. The path is placed between single
// quotes, so it must contain none.
bool MadeFloppy(const std::string& image) {
    PlainRun run = RunPlain({"/bin/sh", "-c", "PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -C -F 12 '" + image + "' 1440 &&"
                                              " MTOOLS_SKIP_CHECK=1 mmd -i '" + image + "' ::/SUB"});
    return run.Exited && run.Code == 0;
}

class ErrorWordsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
        drive.Dir("sub");
        drive.Dir("ro");
        image = drive.Path() + "/floppy.img";
        // A failure here is only recorded: most cases need neither the image nor the mount and
        // still run.
        haveImage = MadeFloppy(image);
        // A read-only mount, where the tests run as root in a namespace of their own.
        readOnlyWhy = MountPrivateTmpfs(drive.Path() + "/ro", 1 << 20);
        // MS_REMOUNT changes the flags of the mount just made, so no source or type is given. The
        // && keeps it from being tried when the first mount failed, which would also overwrite the
        // real reason.
        if (readOnlyWhy.empty() &&
            mount(nullptr, (drive.Path() + "/ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            readOnlyWhy = "the tmpfs cannot be made read-only";
        }
    }

    void TearDown() override {
        // Runs before the members are destroyed, so the mount is gone by the time drive's
        // destructor starts.
        if (readOnlyWhy.empty()) UnmountPrivate(drive.Path() + "/ro");
    }

    // Drive A is set only when the image was made. Drive E is set even when the read-only mount
    // failed, so a case that relies on it must look at readOnlyWhy first.
    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        if (haveImage) options.Env.emplace_back("DOSFM_DRIVE_A", image);
        options.Env.emplace_back("DOSFM_DRIVE_E", drive.Path() + "/ro");
        return options;
    }

    DriveDir drive{"words"};
    std::string image;
    bool haveImage = false;
    // Empty when the read-only mount is in place, otherwise the reason, which is printed for a
    // skipped case.
    std::string readOnlyWhy;
};

// Each case from the listing of D:\ (or of List): select the entry, press the
// key, answer the question, and read the error line and the words below it.
TEST_F(ErrorWordsE2E, EachCauseHasItsOwnWords) {
    // An unmet need skips one row with a printed line; GTEST_SKIP would end the whole test.
    enum class Needs { Nothing, Image, ReadOnlyMount };
    // Question and Answer go together: with an empty Question, Answer is not sent. An answer
    // carries its own \r for Enter, so "\r" alone is an empty answer.
    struct Case {
        const char* Cause;
        Needs Need;
        std::string Entry;
        std::string Key;
        std::string Question;
        std::string Answer;
        std::string Error;
        std::string Words;
        std::function<void()> Before = nullptr;  // after the listing, before the key
        std::string List = "D:\\";
        std::string First = "A.TXT";
    };
    // The host file is a.txt, but the program is expected to show its name in capitals.
    const std::string question = "Copy file D:\\A.TXT to: ";
    const std::vector<Case> cases = {
        {"a new name that is an existing directory", Needs::Nothing, "A.TXT", "3", question, "SUB\r",
         "Error #4 in copying", "SUB is a directory: give the new file's name in it, such as SUB\\A.TXT"},
        {"a blank in a name", Needs::Nothing, "A.TXT", "3", question, "MY FILE.TXT\r", "Error #4 in copying",
         "A DOS name holds no blank; nothing was created."},
        {"a blank in a new name", Needs::Nothing, "A.TXT", "2", "Rename D:\\A.TXT to: ", "NEW NAME.TXT\r",
         "Error #4 in renaming", "A DOS name holds no blank; nothing was changed."},
        {"a character DOS forbids", Needs::Nothing, "A.TXT", "3", question, "A;B.TXT\r", "Error #4 in copying",
         "Not a DOS name: 8 letters, digits or !#$%&'()-@^_`{}~, a dot, 3 more."},
        {"a device name", Needs::Nothing, "A.TXT", "2", "Rename D:\\A.TXT to: ", "aux.txt\r", "Error #4 in renaming",
         "That name is a DOS device (CON, PRN, AUX, NUL, COM1, LPT1 ...)."},
        {"an empty answer", Needs::Nothing, "A.TXT", "3", question, "\r", "Error #4 in copying",
         "No name was typed for the copy; nothing was created."},
        {"a directory that does not exist", Needs::Nothing, "A.TXT", "3", question, "NONE\\A.TXT\r",
         "Error #4 in copying", "The new file's directory does not exist; nothing was created."},
        {"a drive in a rename", Needs::Nothing, "A.TXT", "2", "Rename D:\\A.TXT to: ", "C:\\A.TXT\r",
         "Error #4 in renaming", "The new name is taken in the listed directory: type it without a drive."},
        {"a copy to a drive that does not exist", Needs::Nothing, "A.TXT", "3", question, "Q:\\X.TXT\r",
         "Error #4 in copying", "There is no drive Q:"},
        {"a rename to a drive that does not exist", Needs::Nothing, "A.TXT", "2", "Rename D:\\A.TXT to: ",
         "q:x.txt\r", "Error #4 in renaming", "There is no drive Q:"},
        {"a file gone since it was listed", Needs::Nothing, "B.TXT", "\r", "", "", "Error #1 in typing",
         "The file is no longer there: another program moved or removed it.",
         [this] { std::remove((drive.Path() + "/b.txt").c_str()); }},
        {"a disk image another program holds, copied to", Needs::Image, "A.TXT", "3", question, "A:\\A.TXT\r",
         "Error #4 in copying", "Another program holds that disk image, so it is read-only; nothing created."},
        {"a disk image another program holds, a directory as target", Needs::Image, "A.TXT", "3", question,
         "A:\\SUB\r", "Error #4 in copying",
         "A:\\SUB is a directory: give the new file's name in it, such as A:\\SUB\\A.TXT"},
        {"a read-only mount", Needs::ReadOnlyMount, "A.TXT", "3", question, "E:\\A.TXT\r", "Error #4 in copying",
         "That drive is on a read-only mount; nothing was created."},
    };
    // The floppy's lock, held as another program holds it while dosfm runs.
    int holder = haveImage ? open(image.c_str(), O_RDWR | O_CLOEXEC) : -1;
    // An flock belongs to the open file description, so this one conflicts with a lock the program
    // takes through its own open. O_CLOEXEC keeps the descriptor from passing to the program,
    // which would then share the lock instead of meeting it.
    if (holder >= 0) {
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cause);
        if (c.Need == Needs::Image && holder < 0) {
            std::printf("skipped \"%s\": mkfs.fat and mtools are needed\n", c.Cause);
            continue;
        }
        if (c.Need == Needs::ReadOnlyMount && !readOnlyWhy.empty()) {
            std::printf("skipped \"%s\": %s\n", c.Cause, readOnlyWhy.c_str());
            continue;
        }
        // The row for a vanished file removes b.txt from the host, so it is written again before
        // each session lists the directory.
        drive.File("b.txt", "beta\n");
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, c.List, c.First)) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, c.Entry)) << pty.Describe();
        // The file must vanish after it is selected; removed earlier, it would not be in the
        // listing at all.
        if (c.Before) c.Before();
        pty.Send(c.Key);
        // Without a question the error is on row 5 and its words on row 6; a question moves them
        // down to rows 6 and 7.
        int errorRow = 5;
        if (!c.Question.empty()) {
            ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
            pty.Send(c.Answer);
            errorRow = 6;
        }
        // The rows are read only once the message is held, since output arrives asynchronously.
        // The comparisons use EXPECT so that both mismatches are reported and the session still
        // ends in order.
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, errorRow), c.Error) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, errorRow + 1), c.Words) << pty.Describe();
        // This key releases the held message. Waiting for the command loop before Esc keeps Esc
        // from being taken as that key.
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
    if (holder >= 0) close(holder);
}

// A path typed at the first question on a drive that does not exist lists
// nothing: the question is asked again below a line that names the drive.
TEST_F(ErrorWordsE2E, APathOnADriveThatDoesNotExistIsAskedForAgainNamingTheDrive) {
    // A root path and a lower-case path without a backslash must both give the drive as Q:.
    for (const char* typed : {"Q:\\", "q:notes.txt"}) {
        SCOPED_TRACE(typed);
        PtySession pty(Options());
        ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
        pty.Send(std::string(typed) + "\r");
        // All the conditions must hold on one screen: the question's text alone could be the first
        // asking, while the visible cursor on row 6 shows that input is awaited again.
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) {
            return PromptRow(s, 5) == "There is no drive Q:" && PromptRow(s, 6) == PathQuestion &&
                   s.Cursor().Visible && s.Cursor().Y == 6;
        })) << pty.Describe();
        // A valid path at the repeated question must still work.
        ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
}

// The image's own files, deleted and renamed while another program holds it.
TEST_F(ErrorWordsE2E, AHeldImageSaysSoForItsOwnFiles) {
    if (!haveImage) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    // The file goes in before the lock is taken, so that mcopy meets a free image.
    PlainRun put = RunPlain({"/bin/sh", "-c", "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + drive.Path() +
                                                  "/a.txt' ::/HELLO.TXT"});
    ASSERT_TRUE(put.Exited && put.Code == 0) << put.Err;
    int holder = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct Case {
        const char* Command;
        std::string Key;
        std::string Question;
        std::string Answer;
        std::string Error;
        std::string Words;
    };
    // Both rows use the same HELLO.TXT, which works because both commands must be refused: a
    // delete that went through would leave the rename nothing to select.
    const std::vector<Case> cases = {
        {"delete", std::string(Del), "Are you sure you want to delete A:\\HELLO.TXT? (Y/N)", "y\r",
         "Error #4 in deleting", "Another program holds this disk image, so it is read-only; nothing changed."},
        {"rename", "2", "Rename A:\\HELLO.TXT to: ", "NEW.TXT\r", "Error #4 in renaming",
         "Another program holds this disk image, so it is read-only; nothing changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "A:\\", "HELLO.TXT")) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, "HELLO.TXT")) << pty.Describe();
        pty.Send(c.Key);
        ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
        pty.Send(c.Answer);
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        // Both commands ask a question, so the rows are fixed at 6 and 7.
        EXPECT_EQ(PromptRow(pty, 6), c.Error) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 7), c.Words) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
    // The lock is held until both sessions have ended.
    close(holder);
}

}  // namespace
