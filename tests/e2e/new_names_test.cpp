// The names a user types for a new entry, in a real terminal: in the deepest
// directory a DOS path reaches, ..\ is resolved before the name must fit, and
// a name still too long is refused, never cut into another; DOS device names
// are never made, while host entries that already bear one stay ordinary.

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

// 66 characters as DOS shows it: the longest directory path there is.
constexpr const char* DeepHost = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg/h";
constexpr const char* DeepDos = "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG\\H\\";

// Until the question, two rows long, is shown with the cursor after it.
bool WaitForLongQuestion(PtySession& pty, const std::string& question) {
    return pty.WaitFor([&](PtySession& s) {
        return PromptRow(s, 5) + PromptRow(s, 6) == question.substr(0, question.find_last_not_of(' ') + 1) &&
               s.Cursor().Visible && s.Cursor().Y == 6 && s.Cursor().X == 2 + static_cast<int>(question.size()) - 78;
    });
}

class DeepNamesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.Dir(Deep("subdir"));
        drive.File(Deep("filename.txt"), "deep\n");
        drive.File(Deep("other.txt"), "other\n");
    }

    static std::string Deep(const std::string& name) { return std::string(DeepHost) + "/" + name; }

    DriveDir drive{"deep"};
};

// Renamed to ..\NEWNAME.TXT, the file moves up under that name (not
// NEWNAME.T); a directory made as ..\..\..\NEWNAME.EXT is made three levels
// up under that name (not NEW). A rename into SUBDIR would be longer than a
// path may be: its error and the words below it fit under the two-row
// question, inside the window.
TEST_F(DeepNamesE2E, DotDotIsResolvedBeforeTheNameMustFit) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, DeepDos, ".")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "FILENAME.TXT")) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(WaitForLongQuestion(pty, std::string("Rename ") + DeepDos + "FILENAME.TXT to: ")) << pty.Describe();
    pty.Send("..\\NEWNAME.TXT\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg/newname.txt"), "deep\n");
    EXPECT_FALSE(drive.Exists(Deep("filename.txt")));

    pty.Send("7");
    ASSERT_TRUE(WaitForQuestion(pty, "Enter directory to create: ")) << pty.Describe();
    pty.Send("..\\..\\..\\NEWNAME.EXT\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(drive.Exists("aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/newname.ext"));
    EXPECT_FALSE(drive.Exists("aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/new"));

    TreeSnapshot before = SnapshotTree(drive.Path());
    ASSERT_TRUE(SelectEntry(pty, "OTHER.TXT")) << pty.Describe();
    pty.Send("2");
    std::string question = std::string("Rename ") + DeepDos + "OTHER.TXT to: ";
    ASSERT_TRUE(WaitForLongQuestion(pty, question)) << pty.Describe();
    std::string frameTop = pty.RowText(4), frameBottom = pty.RowText(21);
    pty.Send("SUBDIR\\NEWNAME.TXT\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5) + PromptRow(pty, 6), question + "SUBDIR\\NEWNAME.TXT") << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 7), "Error #4 in renaming") << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 8), "The new name's full path is longer than the 79 characters DOS allows.")
        << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 9), "") << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 10), PressAnyKey) << pty.Describe();
    EXPECT_EQ(pty.RowText(4), frameTop) << pty.Describe();  // nothing scrolled out of the window
    EXPECT_EQ(pty.RowText(21), frameBottom) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
    EXPECT_EQ(TreeDifference(before, SnapshotTree(drive.Path())), "");
}

struct DeviceCase {
    const char* Name;
    const char* Key;
    const char* Question;
    const char* Answer;
    const char* Error;  // the held error line; empty for make dir, which fails silently
    const char* Made = "";  // the host entry made, when the name is no device
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.Name;
}

class DeviceNameE2E : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
    }

    DriveDir drive{"device"};
};

TEST_P(DeviceNameE2E, IsNeverMade) {
    const DeviceCase& c = GetParam();
    TreeSnapshot before = SnapshotTree(drive.Path());
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    std::string screen = pty.ScreenText();
    pty.Send(c.Key);
    ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
    pty.Send(std::string(c.Answer) + "\r");
    if (*c.Error != '\0') {
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 6), c.Error) << pty.Describe();
        pty.Send("k");
    }
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    if (*c.Made == '\0') {
        EXPECT_EQ(pty.ScreenText(), screen) << "the listing is not back as it was\n" << pty.Describe();
    }
    EXPECT_TRUE(EndWithEsc(pty));
    TreeSnapshot after = SnapshotTree(drive.Path());
    if (*c.Made != '\0') {
        EXPECT_EQ(after.count(c.Made), 1u) << c.Made;
        after.erase(c.Made);
    }
    EXPECT_EQ(TreeDifference(before, after), "");
}

constexpr const char* Rename = "Rename D:\\A.TXT to: ";
constexpr const char* Copy = "Copy file D:\\A.TXT to: ";
constexpr const char* MakeDir = "Enter directory to create: ";

INSTANTIATE_TEST_SUITE_P(
    Commands, DeviceNameE2E,
    ::testing::Values(DeviceCase{"RenameToCon", "2", Rename, "CON", "Error #4 in renaming"},
                      DeviceCase{"RenameToNulWithAnExtension", "2", Rename, "nul.txt", "Error #4 in renaming"},
                      DeviceCase{"RenameToAPrinterPort", "2", Rename, "Lpt1", "Error #4 in renaming"},
                      DeviceCase{"CopyToPrn", "3", Copy, "prn", "Error #4 in copying"},
                      DeviceCase{"CopyToASerialPortWithAnExtension", "3", Copy, "COM9.LOG", "Error #4 in copying"},
                      DeviceCase{"CopyToTheClock", "3", Copy, "clock$", "Error #4 in copying"},
                      DeviceCase{"MakeDirAux", "7", MakeDir, "aux", ""},
                      DeviceCase{"MakeDirConWithAnExtension", "7", MakeDir, "Con.Dir", ""},
                      DeviceCase{"MakeDirCom1", "7", MakeDir, "com1", ""},
                      // COM0 was never a device.
                      DeviceCase{"MakeDirCom0IsMade", "7", MakeDir, "com0", "", "com0"},
                      DeviceCase{"CopyToLpt0IsMade", "3", Copy, "LPT0.TXT", "", "lpt0.txt"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.Name; });

// Host entries named as devices are listed by those names and worked on as
// any other: CON is typed and renamed, LPT1.TXT deleted, the directory AUX
// entered.
TEST(DeviceNamedHostEntriesE2E, AreListedRenamedAndDeleted) {
    DriveDir drive{"devhost"};
    ASSERT_TRUE(drive.Made());
    drive.File("con", "console text\n");
    drive.File("lpt1.txt", "printer\n");
    drive.Dir("aux");
    drive.File("aux/inside.txt", "inside\n");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "AUX")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("CON ")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("LPT1.TXT")) << pty.Describe();

    ASSERT_TRUE(SelectEntry(pty, "CON")) << pty.Describe();
    pty.Send("\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "console text") << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\CON to: ")) << pty.Describe();
    pty.Send("console.txt\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("console.txt"), "console text\n");
    EXPECT_FALSE(drive.Exists("con"));

    ASSERT_TRUE(SelectEntry(pty, "LPT1.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(WaitForQuestion(pty, "Are you sure you want to delete D:\\LPT1.TXT? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_FALSE(drive.Exists("lpt1.txt"));

    ASSERT_TRUE(SelectEntry(pty, "AUX")) << pty.Describe();
    pty.Send("\r");
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("INSIDE.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

}  // namespace
