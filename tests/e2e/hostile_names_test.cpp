// Host names that no DOS name could hold, in a real terminal: blanks, several
// dots, non-ASCII and invalid UTF-8 bytes, control characters, escape
// sequences and newlines. Each is listed by its 8.3 alias and typed, copied,
// renamed and deleted through it; not one byte of a host name reaches the
// terminal, and a command changes exactly the file it names (the whole tree
// is compared byte for byte before and after).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/entry_command.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

struct HostileName {
    const char* Host;
    const char* Alias;  // the 8.3 name dosfm shows for it
};

// Three names share the alias stem TWOBLA and are numbered in host-name
// order; ABC.TXT and abc.txt differ only in case, so the second gets an alias;
// NEW_LI~1.TXT is a real name that the alias of new<LF>line.txt would be.
const HostileName Files[] = {
    {"two  blanks.txt", "TWOBLA~1.TXT"},
    {"twobla one.txt", "TWOBLA~2.TXT"},
    {"twobla two.txt", "TWOBLA~3.TXT"},
    {"a.b.c.d.txt", "ABCD~1.TXT"},
    {"na\xC3\xAFve.txt", "NA_VE~1.TXT"},
    {"\xFF\xFE" "bad.txt", "__BAD~1.TXT"},
    {"ctl\x01\x07\x08.txt", "CTL___~1.TXT"},
    {"\x1B]0;pwned\x07.txt", "__0_PW~1.TXT"},
    {"new\nline.txt", "NEW_LI~2.TXT"},
    {"csi\x9B" "5n.log", "CSI5N~1.LOG"},
    {"x.\x1B[2J", "X~1.__2"},
    {"ABC.TXT", "ABC.TXT"},
    {"abc.txt", "ABC~1.TXT"},
    {"NEW_LI~1.TXT", "NEW_LI~1.TXT"},
};
const std::string HostileDir = "dir\x1B[7m\n";
const char* const HostileDirAlias = "DIR__7~1";
const std::string InnerFile = HostileDir + "/inner\x1B[5m.txt";
const char* const InnerAlias = "INNER_~1.TXT";

// Each file says which alias it should be listed by.
std::string ContentOf(const std::string& alias) {
    return "I am " + alias + "\r\n";
}

class HostileNamesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        for (const HostileName& file : Files) drive.File(file.Host, ContentOf(file.Alias));
        drive.Dir(HostileDir);
        drive.File(InnerFile, ContentOf(InnerAlias));
        before = SnapshotTree(drive.Path());
        ASSERT_EQ(before.size(), std::size(Files) + 2);
    }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        options.KeepOutput = true;
        return options;
    }

    DriveDir drive{"names"};
    TreeSnapshot before;
};

// The bytes of a host name that could act on a terminal: none of them may
// appear in what dosfm writes, which stays valid UTF-8 throughout.
// dosfm's own window titles, "dosfm " and a DOS path, are taken out first:
// they hold printable ASCII only, which is checked here too.
void ExpectNoNameByteReachedTheTerminal(PtySession& pty) {
    std::string out = pty.Output();
    ASSERT_FALSE(out.empty());
    const std::string titleStart = "\x1B]2;dosfm ";
    for (std::size_t at; (at = out.find(titleStart)) != std::string::npos;) {
        std::size_t end = out.find('\x07', at);
        ASSERT_NE(end, std::string::npos) << "a title without its end";
        for (std::size_t i = at + titleStart.size(); i < end; ++i) {
            ASSERT_TRUE(out[i] >= 0x20 && out[i] < 0x7F) << "a title byte " << static_cast<int>(out[i]);
        }
        out.erase(at, end + 1 - at);
    }
    for (std::size_t i = 0; i < out.size();) {
        auto lead = static_cast<unsigned char>(out[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5                   ? 4
                                                                            : 0;
        ASSERT_NE(length, 0u) << "a byte that is not UTF-8 (" << PrintableName(out.substr(i, 1)) << ") at " << i;
        ASSERT_LE(i + length, out.size());
        for (std::size_t k = 1; k < length; ++k) {
            ASSERT_EQ(static_cast<unsigned char>(out[i + k]) & 0xC0, 0x80) << "broken UTF-8 at " << i;
        }
        i += length;
    }
    EXPECT_EQ(out.find('\x01'), std::string::npos) << "a control byte of a name";
    EXPECT_EQ(out.find('\x07'), std::string::npos) << "a bell from a name";
    EXPECT_EQ(pty.Bells(), 0);
    EXPECT_EQ(out.find("\x1B]"), std::string::npos) << "an operating-system command from a name";
    EXPECT_EQ(out.find("wned"), std::string::npos) << "text of a host name";
    EXPECT_FALSE(pty.Contains("wned")) << pty.Describe();
}

TEST_F(HostileNamesE2E, ListedAndTypedByTheirAliasesWithNoNameByteSent) {
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "ABC.TXT")) << pty.Describe();
    for (const HostileName& file : Files) {
        SCOPED_TRACE(file.Alias);
        ASSERT_TRUE(SelectEntry(pty, file.Alias)) << pty.Describe();
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 5), std::string("I am ") + file.Alias) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    }
    // Into the directory by its alias, the file there typed, and back by "..".
    ASSERT_TRUE(SelectEntry(pty, HostileDirAlias)) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, InnerAlias)) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), std::string("I am ") + InnerAlias);
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "..")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, "ABC.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
    ExpectNoNameByteReachedTheTerminal(pty);
    EXPECT_EQ(TreeDifference(before, SnapshotTree(drive.Path())), "");
}

// One command on one entry; the tree afterwards is the tree before with
// exactly the named change.
using NameCommandCase = EntryCommandCase;

class HostileNameCommandE2E : public HostileNamesE2E, public ::testing::WithParamInterface<NameCommandCase> {};

TEST_P(HostileNameCommandE2E, ChangesExactlyTheNamedFile) {
    const NameCommandCase& c = GetParam();
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "ABC.TXT")) << pty.Describe();
    ASSERT_EQ(RunEntryCommand(pty, c), "") << pty.Describe();
    ExpectNoNameByteReachedTheTerminal(pty);
    TreeSnapshot after = SnapshotTree(drive.Path());
    EXPECT_EQ(TreeDifference(ExpectedTree(before, after, c), after), "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HostileNameCommandE2E,
    ::testing::Values(
        NameCommandCase{"CopyAnEscapeSequenceName", "__0_PW~1.TXT", "3", "Copy file D:\\__0_PW~1.TXT to: ", "copy.txt",
                        "", "", "copy.txt", Files[7].Host},
        NameCommandCase{"CopyIntoTheDirectoryByItsAlias", "NEW_LI~2.TXT", "3", "Copy file D:\\NEW_LI~2.TXT to: ",
                        "D:\\DIR__7~1\\NL.TXT", "", "", HostileDir + "/nl.txt", Files[8].Host},
        NameCommandCase{"RenameTheSecondOfThreeSharingAStem", "TWOBLA~2.TXT", "2", "Rename D:\\TWOBLA~2.TXT to: ",
                        "ren.txt", "", Files[1].Host, "ren.txt", Files[1].Host},
        NameCommandCase{"RenameTheLowerCaseTwinByItsAlias", "ABC~1.TXT", "2", "Rename D:\\ABC~1.TXT to: ",
                        "lower.txt", "", Files[12].Host, "lower.txt", Files[12].Host},
        NameCommandCase{"RenameIntoTheDirectoryByItsAlias", "X~1.__2", "2", "Rename D:\\X~1.__2 to: ",
                        "DIR__7~1\\X.TXT", "", Files[10].Host, HostileDir + "/x.txt", Files[10].Host},
        NameCommandCase{"RenameOntoAnotherAliasIsRefused", "CTL___~1.TXT", "2", "Rename D:\\CTL___~1.TXT to: ",
                        "na_ve~1.txt", "Error #2 in renaming", "", "", ""},
        NameCommandCase{"CopyOntoAnotherAliasIsRefused", "CSI5N~1.LOG", "3", "Copy file D:\\CSI5N~1.LOG to: ",
                        "__BAD~1.TXT", "Error #2 in copying", "", "", ""},
        NameCommandCase{"DeleteTheLastOfThreeSharingAStem", "TWOBLA~3.TXT", std::string(PtyKeys::Delete),
                        "Are you sure you want to delete D:\\TWOBLA~3.TXT? (Y/N)", "y", "", Files[2].Host, "", ""},
        NameCommandCase{"DeleteTheUpperCaseTwin", "ABC.TXT", std::string(PtyKeys::Delete),
                        "Are you sure you want to delete D:\\ABC.TXT? (Y/N)", "y", "", Files[11].Host, "", ""},
        NameCommandCase{"DeleteInvalidUtf8", "__BAD~1.TXT", std::string(PtyKeys::Delete),
                        "Are you sure you want to delete D:\\__BAD~1.TXT? (Y/N)", "Y", "", Files[5].Host, "", ""},
        NameCommandCase{"DeleteARealNameThatAnAliasWouldBe", "NEW_LI~1.TXT", std::string(PtyKeys::Delete),
                        "Are you sure you want to delete D:\\NEW_LI~1.TXT? (Y/N)", "y", "", Files[13].Host, "", ""},
        NameCommandCase{"DeleteInsideTheDirectory", InnerAlias, std::string(PtyKeys::Delete),
                        "Are you sure you want to delete D:\\DIR__7~1\\INNER_~1.TXT? (Y/N)", "y", "", InnerFile, "",
                        "", HostileDirAlias}),
    [](const ::testing::TestParamInfo<NameCommandCase>& info) { return info.param.Name; });

}  // namespace
