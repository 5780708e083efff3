// DOS programs run through key 4 in the real DOSBox, with dosfm's drives:
// headless (SDL's dummy video, the output caught and shown afterwards) and
// in a window under Xvfb. The programs are assembled from the sources in
// dos_programs/ at test time. Each test also checks what a run must leave
// behind: nothing in the home directory (the user's emulator
// configuration), nothing in the temporary directory, no emulator process.
// The emulator works in dosfm's own view of the drives, so a file a program
// makes on a host drive has the host name dosfm gives a new file: its DOS
// name in lower case.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"
#include "platform/fat/fat_image_tools.h"
#include "support/shell_command.h"

namespace {

// The emulator starts in well under a second, but the suite runs many
// programs side by side under the sanitizers.
constexpr int RunTimeoutMs = 60000;
constexpr const char* NoDisplayNote = "No display: keys do not reach the program; Ctrl-C ends it.";

bool Have(const char* tool) {
    return RunShell(std::string("command -v ") + tool).Ok;
}

std::string TempDir(const char* tag) {
    std::string pattern = std::string("/tmp/dosfm-") + tag + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

// Asks until done or the time is up.
bool PollUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) return true;
        usleep(20 * 1000);
    }
    return done();
}

// The names in a directory, "." and ".." left out.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// One line of LIST.COM's output: an entry as DOS hands it out.
struct DosListed {
    unsigned Attr = 0;
    unsigned long Size = 0;
    unsigned Date = 0;
};

// LIST.COM's lines on the screen ("NAME.EXT AA SSSSSSSS DDDD"), by name.
std::map<std::string, DosListed> ListOutput(PtySession& pty) {
    std::map<std::string, DosListed> found;
    for (int row = 1; row <= 25; ++row) {
        std::istringstream line(pty.RowText(row));
        std::string name, attr, size, date, more;
        if (!(line >> name >> attr >> size >> date) || (line >> more) || attr.size() != 2 || size.size() != 8 ||
            date.size() != 4) {
            continue;
        }
        if (name == "." || name == "..") continue;
        found[name] = {static_cast<unsigned>(std::stoul(attr, nullptr, 16)), std::stoul(size, nullptr, 16),
                       static_cast<unsigned>(std::stoul(date, nullptr, 16))};
    }
    return found;
}

// The names dosfm's listing shows, the marks of a directory left off.
std::set<std::string> ListingNames(PtySession& pty) {
    std::set<std::string> names;
    for (int row = 1; row <= 19; ++row) {
        std::istringstream line(pty.RowText(row));
        for (std::string word; line >> word;) {
            if (word.find_first_not_of("0123456789") == std::string::npos) continue;
            for (const char* mark : {"\u00ab", "\u00bb"}) {
                for (std::size_t at; (at = word.find(mark)) != std::string::npos;) word.erase(at, std::strlen(mark));
            }
            names.insert(word);
        }
    }
    return names;
}

std::set<std::string> NamesOf(const std::map<std::string, DosListed>& listed) {
    std::set<std::string> names;
    for (const auto& [name, entry] : listed) names.insert(name);
    return names;
}

// Today as DOS packs a date.
unsigned DosToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<unsigned>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

class DosboxE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("dosbox") || !Have("nasm")) GTEST_SKIP() << "dosbox and nasm are needed";
        ASSERT_TRUE(drive.Made());
        home = TempDir("dosbox-home");
        tmp = TempDir("dosbox-tmp");
        ASSERT_FALSE(home.empty() || tmp.empty());
    }

    void TearDown() override {
        if (IsSkipped()) return;
        // Nothing left behind: no configuration in the home directory, no
        // run directory in the temporary one. With a display the emulator
        // plays sound, and the sound system's client keeps its own files.
        auto left = [this](const std::string& dir) {
            std::vector<std::string> names;
            for (const std::string& name : Names(dir)) {
                if (!windowed || (name != ".config" && name.rfind("pulse-", 0) != 0)) names.push_back(name);
            }
            return names;
        };
        EXPECT_EQ(left(home), std::vector<std::string>{});
        EXPECT_EQ(left(tmp), std::vector<std::string>{});
        RunShell("rm -rf " + ShellQuote(home) + " " + ShellQuote(tmp));
    }

    // Assembles dos_programs/<source>.asm into the drive as dest.
    void Assemble(const std::string& source, const std::string& dest, const std::string& name = "") {
        std::string define = name.empty() ? "" : " -DNAME=" + ShellQuote("'" + name + "'");
        ShellRan nasm = RunShell("nasm -f bin" + define + " -o " + ShellQuote(drive.Path() + "/" + dest) + " " +
                         ShellQuote(std::string(DOSFM_DOS_PROGRAMS) + "/" + source + ".asm"));
        ASSERT_TRUE(nasm.Ok) << nasm.Out;
    }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        options.Env.emplace_back("HOME", home);
        options.Env.emplace_back("TMPDIR", tmp);
        options.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "DOSFM_DOSBOX"};
        return options;
    }

    // Key 4 on the entry with the parameter line typed.
    static void Run(PtySession& pty, const std::string& entry, const std::string& params) {
        ASSERT_TRUE(SelectEntry(pty, entry)) << pty.Describe();
        pty.Send("4");
        ASSERT_TRUE(WaitForQuestion(pty, "Enter command line: ")) << pty.Describe();
        pty.Send(params + "\r");
    }

    // Until the caught output is held with its "Press any key" line.
    static bool WaitForCaught(PtySession& pty) {
        return pty.WaitForText(PressAnyKey, RunTimeoutMs) && WaitForHeldMessage(pty);
    }

    static bool NoChildLeft(PtySession& pty) {
        return pty.WaitFor([](PtySession& s) { return FirstChild(s.Pid()) < 0; }, RunTimeoutMs);
    }

    DriveDir drive{"dosbox"};
    std::string home;
    std::string tmp;
    bool windowed = false;
};

// An X server of its own on a free display, for as long as the test runs.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            // -noreset: by default the server resets when its last client
            // leaves, as the probe that waits for it does, and refuses the
            // emulator's connection while it does so.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace

TEST_F(DosboxE2E, AComProgramWritesAFileAndItsLineShowsUntilAKey) {
    Assemble("write", "WRITE.COM");
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "WRITE.COM")) << pty.Describe();
    Run(pty, "WRITE.COM", "");

    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Running D:\\WRITE.COM in DOSBox"), 0u) << pty.Describe();
    EXPECT_EQ(pty.RowText(3).find(NoDisplayNote), 0u) << pty.Describe();
    EXPECT_EQ(pty.RowText(4).find("Hello from DOS"), 0u) << pty.Describe();
    EXPECT_EQ(pty.RowText(5).find(PressAnyKey), 0u) << pty.Describe();
    EXPECT_EQ(drive.Read("made.txt"), "written in DOS\r\n");

    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains(ListedFile("MADE.TXT", 16))) << pty.Describe();
    EXPECT_TRUE(NoChildLeft(pty));
}

TEST_F(DosboxE2E, TheParameterLineReachesTheProgramAsTyped) {
    Assemble("tail", "TAIL.EXE");
    drive.File("CALLS.BAT", "@echo off\r\nTAIL.EXE %1\r\n");
    struct Case {
        const char* entry;
        const char* typed;
        const char* tail;  // TAIL.TXT afterwards: what the program's PSP held
    } cases[] = {
        {"TAIL.EXE", "one \"two  words\" 50% \"x>y|z\"", " one \"two  words\" 50% \"x>y|z\""},
        {"TAIL.EXE", "", ""},
        {"CALLS.BAT", "Alpha/b%x", " Alpha/b%x"},
    };
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "CALLS.BAT")) << pty.Describe();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.typed);
        unlink((drive.Path() + "/TAIL.TXT").c_str());
        Run(pty, c.entry, c.typed);
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        EXPECT_EQ(drive.Read("tail.txt"), c.tail);
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    }
}

// A line the emulator's shell would cut into a redirection is not run.
TEST_F(DosboxE2E, ARedirectionOutsideQuotesIsNotRun) {
    Assemble("tail", "TAIL.EXE");
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "TAIL.EXE")) << pty.Describe();
    Run(pty, "TAIL.EXE", "a > B:\\X.TXT");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Not run: DOSBox takes < > | outside quotes as a redirection"), 0u)
        << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_FALSE(drive.Exists("tail.txt"));
}

TEST_F(DosboxE2E, ARelativeNameLandsInTheDefaultDirectory) {
    drive.Dir("BIN");
    drive.Dir("WORK");
    Assemble("write", "BIN/WRITE.COM");
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\BIN\\", ".")) << pty.Describe();
    pty.Send("6");
    ASSERT_TRUE(WaitForQuestion(pty, "Enter new default directory: ")) << pty.Describe();
    pty.Send("D:\\WORK\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    Run(pty, "WRITE.COM", "HERE.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("WORK/here.txt"), "written in DOS\r\n");
    EXPECT_FALSE(drive.Exists("BIN/here.txt"));
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
}

// A program stored on a CD image runs from the CD's own letter, the image
// mounted as a CD, and writes where the default directory is.
TEST_F(DosboxE2E, AProgramOnACdImageRunsFromItsDrive) {
    if (!Have("xorriso")) GTEST_SKIP() << "xorriso is needed";
    drive.Dir("cd");
    drive.Dir("cd/BIN");
    Assemble("write", "cd/BIN/WRITE.COM");
    std::string disc = drive.Path() + "/prog.iso";
    ASSERT_TRUE(RunShell("xorriso -as mkisofs -quiet -o " + ShellQuote(disc) + " " + ShellQuote(drive.Path() + "/cd")).Ok);
    PtyOptions options = Options();
    options.Env.emplace_back("DOSFM_DRIVE_E", disc);
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "E:\\BIN\\", ".")) << pty.Describe();
    Run(pty, "WRITE.COM", "FROMCD.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Running E:\\BIN\\WRITE.COM in DOSBox"), 0u) << pty.Describe();
    EXPECT_EQ(pty.RowText(4).find("Hello from DOS"), 0u) << pty.Describe();
    EXPECT_EQ(drive.Read("fromcd.txt"), "written in DOS\r\n");
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(NoChildLeft(pty));
}

// A CD through dosfm's view, as a CD-ROM drive: a program's listing of a
// directory whose ISO names are long is dosfm's, with dosfm's aliases, the
// alias typed as shown reaches that file, and a write onto the CD is
// refused, the image untouched.
TEST_F(DosboxE2E, OnACdAProgramFindsDosfmsAliasesAndCannotWrite) {
    if (!Have("xorriso")) GTEST_SKIP() << "xorriso is needed";
    Assemble("list", "LIST.COM");
    Assemble("copyfile", "COPYFILE.COM");
    Assemble("rewrite", "REWRITE.COM");
    drive.Dir("cd");
    drive.Dir("cd/LONGDIRECTORYNAME");
    drive.File("cd/LONGDIRECTORYNAME/SECONDFILE.TXT", "second\r\n");
    drive.File("cd/LONGDIRECTORYNAME/FIRSTFILE.TXT", "first\r\n");
    std::string disc = drive.Path() + "/prog.iso";
    ASSERT_TRUE(RunShell("xorriso -as mkisofs -quiet -iso-level 2 -o " + ShellQuote(disc) + " " +
                         ShellQuote(drive.Path() + "/cd"))
                    .Ok);
    std::string before = FatReadFile(disc);
    PtyOptions options = Options();
    options.Env.emplace_back("DOSFM_DRIVE_E", disc);
    std::set<std::string> listed;
    {
        PtySession first(options);
        ASSERT_TRUE(ListPath(first, "E:\\LONGDI~1\\", ".")) << first.Describe();
        listed = ListingNames(first);
        listed.erase(".");
        listed.erase("..");
        ASSERT_TRUE(listed.count("FIRSTF~1.TXT")) << first.Describe();
        ASSERT_TRUE(EndWithEsc(first));
    }
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "D:\\", "CD")) << pty.Describe();

    Run(pty, "LIST.COM", "E:\\LONGDI~1\\*.*");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(NamesOf(ListOutput(pty)), listed) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    Run(pty, "COPYFILE.COM", "E:\\LONGDI~1\\FIRSTF~1.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("copied.txt"), "first\r\n");
    Run(pty, "REWRITE.COM", "E:\\LONGDI~1\\FIRSTF~1.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(FatReadFile(disc) == before);
}

// Naive aliases of both names would be PROGRA~1.COM, and DOSBox makes up its
// own: the program that runs is the one dosfm shows under the selected name,
// as typing it tells (each holds the name of the file it makes).
TEST_F(DosboxE2E, OfTwoLongNamesTheSelectedProgramRuns) {
    Assemble("write", "program-number-one.com", "ONE.TXT");
    Assemble("write", "program-number-two.com", "TWO.TXT");
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "PROGRA~1.COM")) << pty.Describe();
    std::vector<std::string> made;
    for (const char* alias : {"PROGRA~2.COM", "PROGRA~1.COM"}) {
        SCOPED_TRACE(alias);
        ASSERT_TRUE(SelectEntry(pty, alias)) << pty.Describe();
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        std::string makes = pty.Contains("ONE.TXT") ? "one.txt" : "two.txt";
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

        Run(pty, alias, "");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_EQ(Names(drive.Path()).size(), 3u);
        EXPECT_TRUE(drive.Exists(makes));
        unlink((drive.Path() + "/" + makes).c_str());
        made.push_back(makes);
    }
    EXPECT_NE(made[0], made[1]);
}

// The emulator works in dosfm's own view of a host directory: long,
// mixed-case, non-ASCII and DOS-invalid names are listed by a program's
// FindFirst and FindNext exactly as dosfm lists them, the alias typed as
// shown reaches that very file (dosfm numbers aliases by name, not in the
// order the directory hands them out), and the file the program writes is
// a plain file of today for both.
TEST_F(DosboxE2E, AProgramSeesTheNamesDosfmListsAndATypedAliasReachesItsFile) {
    Assemble("list", "LIST.COM");
    Assemble("copyfile", "COPYFILE.COM");
    drive.File("Long File Name Zeta.txt", "zeta, made first\r\n");
    drive.File("Long File Name Alpha.txt", "alpha, 25 bytes in all.\r\n");
    drive.File("Long File Name Mid.txt", "mid\r\n");
    for (const char* odd : {"a+b.txt", "x,y.txt", "test [test].txt", "na\xC3\xAFve.txt", "Mixed.Case.Name.txt"}) {
        drive.File(odd, odd);
    }
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A_B~1.TXT")) << pty.Describe();
    std::set<std::string> listed = ListingNames(pty);
    for (const char* name : {"LONGFI~1.TXT", "A_B~1.TXT", "X_Y~1.TXT", "TEST_T~1.TXT", "NA_VE~1.TXT", "MIXEDC~1.TXT"}) {
        EXPECT_TRUE(listed.count(name)) << name << "\n" << pty.Describe();
    }

    Run(pty, "COPYFILE.COM", "LONGFI~1.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("Copied")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("copied.txt"), "alpha, 25 bytes in all.\r\n");
    listed = ListingNames(pty);
    EXPECT_TRUE(listed.count("COPIED.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("\u00abCOPIED.TXT\u00bb")) << pty.Describe();

    Run(pty, "LIST.COM", "");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    std::map<std::string, DosListed> seen = ListOutput(pty);
    EXPECT_EQ(NamesOf(seen), listed) << pty.Describe();
    EXPECT_EQ(seen["COPIED.TXT"].Attr, 0x20u);
    EXPECT_EQ(seen["COPIED.TXT"].Date, DosToday());
    EXPECT_EQ(seen["LONGFI~1.TXT"].Size, 25u);
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
}

// Whether a mount of dosfm's served view lies below the directory.
bool ViewMountedBelow(const std::string& dir) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.find(" " + dir + "/") != std::string::npos && line.find(" - fuse.dosfm ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// dosfm ended by a signal in the middle of a run: after SIGTERM, and after
// SIGKILL (the run's keeper then takes the served view away), nothing of
// the run is left; after a SIGKILL of dosfm and its keeper together, what
// is left (a mount whose server is gone) is removed by the next dosfm that
// starts.
TEST_F(DosboxE2E, ASignalMidRunLeavesNoMountOrRunDirectory) {
    Assemble("waitkey", "WAITKEY.COM");
    struct End {
        const char* Name;
        int Signal;
        bool Group;  // the whole process group: dosfm, the keeper, the emulator
    };
    for (const End& end : {End{"SIGTERM", SIGTERM, false}, End{"SIGKILL", SIGKILL, false},
                           End{"SIGKILL of dosfm and its keeper", SIGKILL, true}}) {
        SCOPED_TRACE(end.Name);
        {
            PtySession pty(Options());
            ASSERT_TRUE(ListPath(pty, "D:\\", "WAITKEY.COM")) << pty.Describe();
            Run(pty, "WAITKEY.COM", "");
            ASSERT_TRUE(pty.WaitFor([this](PtySession&) { return drive.Exists("waiting.txt"); }, RunTimeoutMs))
                << pty.Describe();
            ASSERT_TRUE(ViewMountedBelow(tmp));
            if (end.Group) {
                kill(-pty.Pid(), end.Signal);
            } else {
                pty.Signal(end.Signal);
            }
            ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Running(); }, RunTimeoutMs));
        }
        if (end.Group) {
            EXPECT_TRUE(ViewMountedBelow(tmp));
            PtySession next(Options());
            ASSERT_TRUE(ListPath(next, "D:\\", "WAITING.TXT")) << next.Describe();
            ASSERT_TRUE(EndWithEsc(next));
        }
        EXPECT_TRUE(PollUntil([this] { return !ViewMountedBelow(tmp) && Names(tmp).empty(); }, RunTimeoutMs))
            << Names(tmp).size();
        unlink((drive.Path() + "/waiting.txt").c_str());
    }
}

// Without a display no key reaches the program: the run screen says so, and
// keys typed meanwhile are neither echoed there nor taken as commands later.
// Ctrl-C ends the emulator, and what the program wrote up to then is shown
// until a key.
TEST_F(DosboxE2E, CtrlCEndsAProgramThatWaitsForAKeyAndShowsWhatItWrote) {
    Assemble("waitkey", "WAITKEY.COM");
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "WAITKEY.COM")) << pty.Describe();
    Run(pty, "WAITKEY.COM", "");
    ASSERT_TRUE(pty.WaitForText(NoDisplayNote)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Running D:\\WAITKEY.COM in DOSBox"), 0u) << pty.Describe();
    // Ctrl-C once the program has written its line and waits.
    ASSERT_TRUE(pty.WaitFor([this](PtySession&) { return drive.Exists("waiting.txt"); }, RunTimeoutMs));
    pty.Send("blind keys\r6");
    ASSERT_TRUE(pty.WaitStable());
    EXPECT_FALSE(pty.Contains("blind")) << pty.Describe();

    pty.Send(PtyKeys::CtrlC);
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(4).find("Waiting for a key"), 0u) << pty.Describe();
    EXPECT_EQ(pty.RowText(5).find(PressAnyKey), 0u) << pty.Describe();
    EXPECT_FALSE(pty.Contains("blind")) << pty.Describe();
    EXPECT_EQ(Descendants(pty.Pid()), std::vector<pid_t>{});
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("WAITKEY.COM")) << pty.Describe();
}

// The missing program is named; only the default one comes with a package
// to install.
TEST_F(DosboxE2E, WithoutTheEmulatorTheRunScreenNamesItAndWhatToInstall) {
    Assemble("write", "WRITE.COM");
    std::string empty = TempDir("dosbox-path");
    ASSERT_FALSE(empty.empty());
    struct Case {
        const char* named;  // DOSFM_DOSBOX, nullptr: unset
        const char* path;   // PATH, nullptr: as it is
        std::string line;
    } cases[] = {
        {nullptr, empty.c_str(), "Not run: no DOS emulator \"dosbox\" here; install the package dosbox"},
        {"dosbox-x", nullptr, "Not run: no DOS emulator \"dosbox-x\" here (DOSFM_DOSBOX)"},
        {"/opt/emulators/bin/dosbox", nullptr, "Not run: no DOS emulator \"/opt/emulator...\" here (DOSFM_DOSBOX)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named != nullptr ? c.named : "default");
        PtyOptions options = Options();
        // A variable unset goes after those set.
        if (c.named != nullptr) {
            options.Unset = {"DISPLAY", "WAYLAND_DISPLAY"};
            options.Env.emplace_back("DOSFM_DOSBOX", c.named);
        }
        if (c.path != nullptr) options.Env.emplace_back("PATH", c.path);
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "D:\\", "WRITE.COM")) << pty.Describe();
        Run(pty, "WRITE.COM", "");
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(pty.RowText(2).substr(0, c.line.size() + 1), c.line + " ") << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_FALSE(drive.Exists("made.txt"));
    }
    rmdir(empty.c_str());
}

// /dev/fuse made a plain empty file for this test process and its children
// (a mount namespace of its own): FUSE cannot be used. Empty, or why not.
std::string HideFuseDevice(const std::string& scratch) {
    if (geteuid() != 0) return "taking /dev/fuse away needs root";
    std::string empty = scratch + "/no-fuse";
    if (int fd = open(empty.c_str(), O_CREAT | O_WRONLY, 0600); fd >= 0) close(fd);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(empty.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0) {
        unlink(empty.c_str());
        return "no mount namespace of the test's own to take /dev/fuse away in";
    }
    unlink(empty.c_str());
    return "";
}

class DosboxImageE2E : public DosboxE2E {
protected:
    void SetUp() override {
        DosboxE2E::SetUp();
        if (IsSkipped()) return;
        if (!Have("mkfs.fat") || !Have("fsck.fat") || !Have("mtype")) GTEST_SKIP() << "dosfstools and mtools are needed";
        image = drive.Path() + "/disk.img";
    }

    std::string image;
};

TEST_F(DosboxImageE2E, AProgramWritesOntoAFloppyThatDosfmHoldsAgainAfter) {
    ASSERT_TRUE(RunShell("mkfs.fat -C -F 12 " + ShellQuote(image) + " 1440").Ok);
    Assemble("write", "WRITE.COM");
    PtyOptions options = Options();
    options.Env.emplace_back("DOSFM_DRIVE_A", image);
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "D:\\", "DISK.IMG")) << pty.Describe();
    Run(pty, "WRITE.COM", "A:\\FLOPPY.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    ShellRan fsck = RunShell("fsck.fat -n " + ShellQuote(image));
    EXPECT_TRUE(fsck.Ok) << fsck.Out;
    EXPECT_EQ(fsck.Out.find("\n", fsck.Out.find("\n") + 1), fsck.Out.size() - 1) << fsck.Out;  // banner and summary only
    ShellRan mtype = RunShell("MTOOLS_SKIP_CHECK=1 mtype -i " + ShellQuote(image) + " ::/FLOPPY.TXT");
    EXPECT_EQ(mtype.Out, "written in DOS\r\n");

    // dosfm reads the image afresh and lists the file.
    pty.Send("1");
    ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
    pty.Send("A:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "FLOPPY.TXT")) << pty.Describe();

    // And holds its lock again: another program cannot take it, and a second
    // dosfm gets the image read-only (its new directory is refused).
    int fd = open(image.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    PtySession second(options);
    ASSERT_TRUE(ListPath(second, "A:\\", "FLOPPY.TXT")) << second.Describe();
    second.Send("7");
    ASSERT_TRUE(WaitForQuestion(second, "Enter directory to create: ")) << second.Describe();
    second.Send("NEWDIR\r");
    ASSERT_TRUE(WaitForCommandLoop(second)) << second.Describe();
    EXPECT_EQ(RunShell("MTOOLS_SKIP_CHECK=1 mdir -b -i " + ShellQuote(image) + " ::/").Out, "::/FLOPPY.TXT\n");
    ASSERT_TRUE(EndWithEsc(second));
}

// A program stored on the image runs from it, in a default directory on the
// image: a floppy, a partitioned hard-disk image and FAT32, each served to
// the emulator as dosfm's own view of it.
TEST_F(DosboxImageE2E, AProgramOnAnImageRunsThereAndWritesThere) {
    for (const FatKind& kind : FatKinds()) {
        SCOPED_TRACE(kind.Name);
        std::string error;
        unlink(image.c_str());
        ASSERT_TRUE(FatMakeImage(kind, image, error)) << error;
        ASSERT_TRUE(FatRun("mmd " + FatMtools(kind, image) + " ::/BIN") == 0);
        Assemble("write", "WRITE.COM");
        ASSERT_EQ(FatRun("mcopy " + FatMtools(kind, image) + " " + ShellQuote(drive.Path() + "/WRITE.COM") +
                         " ::/BIN/WRITE.COM"),
                  0);
        PtyOptions options = Options();
        options.Env.emplace_back("DOSFM_DRIVE_F", image);
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "F:\\BIN\\", ".")) << pty.Describe();
        pty.Send("6");
        ASSERT_TRUE(WaitForQuestion(pty, "Enter new default directory: ")) << pty.Describe();
        pty.Send("F:\\\r");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        Run(pty, "WRITE.COM", "ONDISK.TXT");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        EXPECT_TRUE(pty.Contains("Running F:\\BIN\\WRITE.COM in DOSBox")) << pty.Describe();
        EXPECT_TRUE(pty.Contains("Hello from DOS")) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        ASSERT_TRUE(EndWithEsc(pty));

        FatCheck check = FatFsck(kind, image);
        EXPECT_EQ(check.Status, 0) << check.Output;
        EXPECT_EQ(check.Problems, std::vector<std::string>{}) << check.Output;
        std::string typed;
        EXPECT_EQ(FatRun("mtype " + FatMtools(kind, image) + " ::/ONDISK.TXT", typed), 0);
        EXPECT_EQ(typed, "written in DOS\r\n");
    }
}

// Without FUSE (its device taken away in a mount namespace of the test's
// own) the drives are handed over directly, as before: the run screen says
// that names may differ, and FAT32, which DOSBox 0.74 cannot mount, stays
// out.
TEST_F(DosboxImageE2E, WithoutFuseTheDrivesAreHandedOverDirectlyAndSaySo) {
    std::string hidden = HideFuseDevice(tmp);
    if (!hidden.empty()) GTEST_SKIP() << hidden;
    ASSERT_TRUE(RunShell("mkfs.fat -C -F 32 " + ShellQuote(image) + " 40000").Ok);
    std::string program = drive.Path() + "/WRITE.COM";
    Assemble("write", "WRITE.COM");
    ASSERT_TRUE(RunShell("MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(image) + " " + ShellQuote(program) + " ::/WRITE.COM").Ok);
    PtyOptions options = Options();
    options.Env.emplace_back("DOSFM_DRIVE_E", image);
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "D:\\", "DISK.IMG")) << pty.Describe();
    Run(pty, "WRITE.COM", "");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(3).find("Without FUSE (there is no /dev/fuse) DOSBox's names may differ"), 0u)
        << pty.Describe();
    EXPECT_EQ(drive.Read("MADE.TXT"), "written in DOS\r\n");
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    pty.Send("1");
    ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
    pty.Send("E:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "WRITE.COM")) << pty.Describe();
    Run(pty, "WRITE.COM", "");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Not run: E: is FAT32, which DOSBox 0.74 cannot mount"), 0u) << pty.Describe();
    EXPECT_EQ(FirstChild(pty.Pid()), -1);
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(RunShell("MTOOLS_SKIP_CHECK=1 mdir -b -i " + ShellQuote(image) + " ::/").Out, "::/WRITE.COM\n");
    UnmountPrivate("/dev/fuse");
}

// On every kind of image drive, through dosfm's view of it: a program's
// listing is dosfm's, a rewrite of an existing 6,000-byte file that cuts it
// short gives its clusters back, and a file the program makes is a plain
// file of today; fsck.fat finds nothing at all, and mtools reads the bytes.
TEST_F(DosboxImageE2E, OnEveryImageKindAProgramsWritesLeaveItClean) {
    Assemble("list", "LIST.COM");
    Assemble("copyfile", "COPYFILE.COM");
    Assemble("rewrite", "REWRITE.COM");
    std::string source = drive.Path() + "/data.src";
    std::string data = FatPattern(6000, 5);
    FatWriteFile(source, data);
    for (const FatKind& kind : FatKinds()) {
        SCOPED_TRACE(kind.Name);
        std::string error;
        unlink(image.c_str());
        ASSERT_TRUE(FatMakeImage(kind, image, error)) << error;
        ASSERT_EQ(FatRun("mcopy " + FatMtools(kind, image) + " " + ShellQuote(source) + " ::/DATA.BIN"), 0);
        ASSERT_EQ(FatRun("mcopy " + FatMtools(kind, image) + " " + ShellQuote(source) + " ::/KEEP.BIN"), 0);
        PtyOptions options = Options();
        options.Env.emplace_back("DOSFM_DRIVE_F", image);
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "F:\\", "DATA.BIN")) << pty.Describe();
        std::set<std::string> listed = ListingNames(pty);
        pty.Send("6");
        ASSERT_TRUE(WaitForQuestion(pty, "Enter new default directory: ")) << pty.Describe();
        pty.Send("F:\\\r");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        pty.Send("1");
        ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
        pty.Send("D:\\\r");
        ASSERT_TRUE(WaitForListing(pty, "COPYFILE.COM")) << pty.Describe();

        Run(pty, "LIST.COM", "");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        EXPECT_EQ(NamesOf(ListOutput(pty)), listed) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        Run(pty, "REWRITE.COM", "F:\\DATA.BIN");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        Run(pty, "COPYFILE.COM", "F:\\KEEP.BIN");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        Run(pty, "LIST.COM", "F:\\*.*");
        ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
        std::map<std::string, DosListed> seen = ListOutput(pty);
        EXPECT_EQ(seen["COPIED.TXT"].Attr, 0x20u) << pty.Describe();
        EXPECT_EQ(seen["COPIED.TXT"].Date, DosToday()) << pty.Describe();
        EXPECT_EQ(seen["DATA.BIN"].Size, 18u) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        ASSERT_TRUE(EndWithEsc(pty));

        FatCheck check = FatFsck(kind, image);
        EXPECT_EQ(check.Status, 0) << check.Output;
        EXPECT_EQ(check.Problems, std::vector<std::string>{}) << check.Output;
        std::string typed;
        EXPECT_EQ(FatRun("mtype " + FatMtools(kind, image) + " ::/DATA.BIN", typed), 0);
        EXPECT_EQ(typed, "rewritten in DOS\r\n");
        EXPECT_EQ(FatRun("mtype " + FatMtools(kind, image) + " ::/COPIED.TXT", typed), 0);
        EXPECT_TRUE(typed == data);
    }
}

// A program stored in a ZIP archive runs from the archive's drive, served to
// the emulator like every other kind, and the file it writes there lands in
// the archive whole: unzip -t finds it clean, unzip -p gives the bytes
// copied (several of the program's blocks), and dosfm lists a plain file.
TEST_F(DosboxE2E, AProgramInAZipArchiveRunsThereAndWritesIntoIt) {
    int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        GTEST_SKIP() << "/dev/fuse cannot be opened (" << std::strerror(errno)
                     << "): a ZIP drive reaches the emulator only through FUSE";
    }
    close(fuse);
    if (!Have("zip") || !Have("unzip")) GTEST_SKIP() << "zip and unzip are needed";
    std::string data;
    for (int line = 0; data.size() < 40000; ++line) data += "line " + std::to_string(line) + " of the source\r\n";
    drive.Dir("tree");
    drive.Dir("tree/BIN");
    Assemble("copyfile", "tree/BIN/COPYFILE.COM");
    drive.File("tree/SOURCE.TXT", data);
    std::string archive = drive.Path() + "/game.zip";
    ShellRan zipped = RunShell("cd " + ShellQuote(drive.Path() + "/tree") + " && zip -q -X -r " + ShellQuote(archive) + " .");
    ASSERT_TRUE(zipped.Ok) << zipped.Out;

    PtyOptions options = Options();
    options.Env.emplace_back("DOSFM_DRIVE_E", archive);
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "E:\\BIN\\", ".")) << pty.Describe();
    pty.Send("6");
    ASSERT_TRUE(WaitForQuestion(pty, "Enter new default directory: ")) << pty.Describe();
    pty.Send("E:\\\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    Run(pty, "COPYFILE.COM", "SOURCE.TXT");
    ASSERT_TRUE(WaitForCaught(pty)) << pty.Describe();
    EXPECT_EQ(pty.RowText(2).find("Running E:\\BIN\\COPYFILE.COM in DOSBox"), 0u) << pty.Describe();
    EXPECT_TRUE(pty.Contains("Copied")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    ShellRan tested = RunShell("unzip -tq " + ShellQuote(archive));
    EXPECT_TRUE(tested.Ok) << tested.Out;
    ShellRan copied = RunShell("unzip -p " + ShellQuote(archive) + " COPIED.TXT");
    EXPECT_TRUE(copied.Ok && copied.Out == data) << copied.Out.size() << " bytes, " << data.size() << " expected";
    ShellRan kept = RunShell("unzip -p " + ShellQuote(archive) + " SOURCE.TXT");
    EXPECT_TRUE(kept.Out == data) << "the source changed";

    // The archive's root lists the new entry as a file of its size.
    ASSERT_TRUE(SelectEntry(pty, "COPYFILE.COM")) << pty.Describe();
    pty.Send("1");
    ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
    pty.Send("E:\\\r");
    EXPECT_TRUE(pty.WaitForText(ListedFile("COPIED.TXT", data.size()))) << pty.Describe();
    ASSERT_TRUE(EndWithEsc(pty));
    EXPECT_TRUE(NoChildLeft(pty));
}
