// A child process copies files onto an image through the FAT volume (and
// erases, makes directories, moves files) and is killed with SIGKILL: at a
// random moment, and at each write of each command in turn (strace injects
// the kill at the Nth pwrite64). fsck.fat -n may then find lost clusters and
// a wrong free count, and nothing else: its whole report is read, since it
// exits 0 with a long-name fragment too. No file is ever left under its name
// with less than all its bytes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <tuple>

#include "platform/fat/fat_image_fixture.h"
#include "platform/fat/fat_patcher.h"

namespace {

// What fsck.fat may say of an image whose writer was killed: clusters no
// entry reaches, a free count behind (which it would correct), and the FAT copies differing while a
// sector had reached the first copy and not yet the second.
// A rewrite of an existing file killed between its chain and its entry
// may also leave the chain longer than the entry's size (never shorter),
// which fsck cuts back to the size: the file as it was, or as the rewrite
// made it.
bool AllowedAfterKill(const std::string& line, bool orphansAllowed = false, const char* rewritten = nullptr) {
    if (orphansAllowed && (line.rfind("Orphaned long file name part", 0) == 0 || line == "  Auto-deleting.")) return true;
    if (rewritten != nullptr && (line == rewritten || line.rfind("  Truncating file to ", 0) == 0 ||
                                 (line.rfind("  File size is ", 0) == 0 &&
                                  line.find(" bytes, cluster chain length is > ") != std::string::npos))) {
        return true;
    }
    for (const char* allowed : {"Reclaimed ", "Free cluster summary", "Leaving filesystem unchanged",
                                "  Auto-correcting.", "FATs differ but appear to be intact", "  Using first FAT."}) {
        if (line.rfind(allowed, 0) == 0) return true;
    }
    return false;
}

// One write command on an image, as the child under strace runs it: the test
// binary started again with DOSFM_FAT_KILL_STEP="command image" runs it
// before any test and ends.
struct KillCommand {
    const char* Name;
    std::uint16_t (*Run)(FatVolume&);
    // Puts a long name across two clusters apart in the image; null for none.
    const char* SplitName = nullptr;
    // The long name is split within itself: parts that no entry follows may be left.
    bool OrphansAllowed = false;
    // The file the command makes (mtools path), with its bytes once it
    // ends; until then it has no name. Null for none; Kept false for a file
    // the command gives up.
    const char* Made = nullptr;
    bool Kept = true;
    // The file it rewrites, whose chain may outrun its size when killed.
    const char* Rewritten = nullptr;
};

void PrintTo(const KillCommand& command, std::ostream* out) { *out << command.Name; }

// The short name mtools gave the long-named file of a directory.
std::string AliasIn(FatVolume& v, const FatPath& dir) {
    std::vector<FatEntry> entries;
    v.List(dir, entries);
    for (const FatEntry& e : entries) {
        if (e.Name.find('~') != std::string::npos) return e.Name;
    }
    return "NONE";
}

constexpr std::size_t kMadeSize = 20000;
constexpr unsigned kMadeSeed = 61;

std::uint16_t CopyIn(FatVolume& v, const FatPath& path) {
    int handle = -1;
    if (std::uint16_t error = v.Create(path, handle)) return error;
    std::string bytes = FatPattern(kMadeSize, kMadeSeed);
    std::size_t done = 0;
    if (std::uint16_t error = v.Write(handle, bytes.data(), bytes.size(), done)) return error;
    return v.Close(handle);
}

// The same bytes moved by the kernel from a host file, in steps of a few clusters.
std::uint16_t KernelCopyIn(FatVolume& v, const FatPath& path) {
    char source[] = "/tmp/dosfm-fat-source-XXXXXX";
    int fd = mkstemp(source);
    if (fd < 0) return 5;
    unlink(source);
    std::string bytes = FatPattern(kMadeSize, kMadeSeed);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || lseek(fd, 0, SEEK_SET) != 0) return 5;
    int handle = -1;
    if (std::uint16_t error = v.Create(path, handle)) return error;
    for (std::int64_t done = 1; done != 0;) {
        if (std::uint16_t error = v.CopyIn(handle, fd, 5000, done)) return error;
    }
    return v.Close(handle);
}

const std::vector<KillCommand>& KillCommands() {
    static const std::vector<KillCommand> commands = {
        {"EraseLongName", [](FatVolume& v) { return v.Erase({AliasIn(v, {})}); }},
        {"RenameLongNameInPlace", [](FatVolume& v) { return v.Rename({AliasIn(v, {})}, {"SHORT.TXT"}); }},
        {"MoveLongNameIntoSubdirectory",
         [](FatVolume& v) { return v.Rename({"SUB", AliasIn(v, {"SUB"})}, {"SUB", "DEEP", "MOVED.DAT"}); }},
        {"CopyIn", [](FatVolume& v) { return CopyIn(v, {"SUB", "NEW.BIN"}); }, nullptr, false, "SUB/NEW.BIN"},
        {"KernelCopyIn", [](FatVolume& v) { return KernelCopyIn(v, {"SUB", "NEW.BIN"}); }, nullptr, false,
         "SUB/NEW.BIN"},
        {"Discard",
         [](FatVolume& v) {
             int handle = -1;
             if (std::uint16_t error = v.Create({"GONE.BIN"}, handle)) return error;
             std::string bytes = FatPattern(9000, 62);
             std::size_t done = 0;
             v.Write(handle, bytes.data(), bytes.size(), done);
             return v.Discard(handle);
         },
         nullptr, false, "GONE.BIN", false},
        // An existing file opened for writing, as a program served the drive
        // rewrites it: cut short, and grown past its end over a gap.
        {"RewriteShorter",
         [](FatVolume& v) {
             int handle = -1;
             if (std::uint16_t error = v.OpenWrite({"SUB", "BIG.BIN"}, handle)) return error;
             std::string bytes = FatPattern(100, 64);
             std::size_t done = 0;
             if (std::uint16_t error = v.Write(handle, bytes.data(), bytes.size(), done)) return error;
             if (std::uint16_t error = v.Truncate(handle, 100)) return error;
             return v.Close(handle);
         },
         nullptr, false, nullptr, true, "/SUB/BIG.BIN"},
        {"WritePastTheEnd",
         [](FatVolume& v) {
             int handle = -1;
             if (std::uint16_t error = v.OpenWrite({"SUB", "BIG.BIN"}, handle)) return error;
             std::string bytes = FatPattern(30000, 65);
             std::size_t done = 0;
             if (std::uint16_t error = v.Seek(handle, 75000)) return error;
             if (std::uint16_t error = v.Write(handle, bytes.data(), bytes.size(), done)) return error;
             return v.Close(handle);
         },
         nullptr, false, nullptr, true, "/SUB/BIG.BIN"},
        {"MakeDir", [](FatVolume& v) { return v.MakeDir({"SUB", "NEWDIR"}); }},
        {"RemoveDir",
         [](FatVolume& v) {
             if (std::uint16_t error = v.Erase({"SUB", "DEEP", "LAST.TXT"})) return error;
             return v.RemoveDir({"SUB", "DEEP"});
         }},
        {"MoveDir", [](FatVolume& v) { return v.Rename({"SUB", "DEEP"}, {"DEEPER"}); }},
        // A long name of one part at the end of a cluster, its short entry in the next.
        {"EraseNameSplitBeforeItsEntry", [](FatVolume& v) { return v.Erase({"SPLIT", AliasIn(v, {"SPLIT"})}); },
         "Lower name.t"},
        {"RenameNameSplitBeforeItsEntry",
         [](FatVolume& v) { return v.Rename({"SPLIT", AliasIn(v, {"SPLIT"})}, {"SPLIT", "PLAIN.T"}); }, "Lower name.t"},
        // A long name of two parts, one at the end of a cluster, one beside its entry in the next.
        {"EraseNameSplitWithin", [](FatVolume& v) { return v.Erase({"SPLIT", AliasIn(v, {"SPLIT"})}); },
         "A longer name.txt", true},
    };
    return commands;
}

bool RunKillStepIfAsked() {
    const char* step = std::getenv("DOSFM_FAT_KILL_STEP");
    if (step == nullptr) return false;
    std::string text = step;
    std::size_t space = text.find(' ');
    std::string name = text.substr(0, space);
    std::string why;
    std::unique_ptr<FatVolume> v = FatVolume::Mount(text.substr(space + 1), why);
    if (!v || v->ReadOnly()) _exit(2);
    for (const KillCommand& command : KillCommands()) {
        if (name == command.Name) _exit(command.Run(*v) == 0 ? 0 : 3);
    }
    _exit(4);
}

[[maybe_unused]] const bool kKillStepRan = RunKillStepIfAsked();

// The size of the file that the copier below makes at its step i.
std::size_t ForeverSize(int i) {
    return static_cast<std::size_t>(i) * 7919 % 200 * 1024 + static_cast<std::size_t>(i);
}

// Makes files of the sizes above on the image, and erases, makes
// directories and moves files, until killed; a file the disk has no room
// for is given up, so a file that has a name has all its bytes.
[[noreturn]] void CopyForever(const std::string& image) {
    std::string why;
    std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
    if (!v) _exit(2);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    std::string bytes = FatPattern(64 * 1024, 5);
    for (int i = 0;; ++i) {
        FatPath path = {i % 2 == 0 ? "F" + std::to_string(i) + ".BIN" : "SUB"};
        if (i % 2 != 0) path.push_back("F" + std::to_string(i) + ".BIN");
        int handle = -1;
        if (v->Create(path, handle) == 0) {
            std::size_t size = ForeverSize(i);
            std::size_t put = 0;
            while (put < size) {
                std::size_t done = 0;
                std::size_t count = std::min<std::size_t>(size - put, 1 + random() % bytes.size());
                if (v->Write(handle, bytes.data(), count, done) != 0 || done < count) break;
                put += done;
            }
            if (put == size) {
                v->Close(handle);
            } else {
                v->Discard(handle);
            }
        }
        if (i % 3 == 2) v->Erase({"F" + std::to_string(i - 2) + ".BIN"});
        if (i % 5 == 4) v->MakeDir({"SUB", "D" + std::to_string(i)});
        if (i % 7 == 6) v->Rename({"SUB", "F" + std::to_string(i - 2) + ".BIN"}, {"M" + std::to_string(i)});
        if (i > 400) _exit(0);
    }
}

class FatKillTest : public ::testing::TestWithParam<FatKind> {};

TEST_P(FatKillTest, KilledCopyLeavesAtWorstLostClusters) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::mt19937 random(18);
    for (int round = 0; round < 40; ++round) {
        std::filesystem::remove(image);
        std::string error;
        ASSERT_TRUE(FatMakeImage(GetParam(), image, error)) << error;
        ASSERT_EQ(FatRun("mmd " + FatMtools(GetParam(), image) + " ::/SUB", error), 0) << error;
        useconds_t delay = 2000 + random() % 150000;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) CopyForever(image);
        usleep(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        FatCheck check = FatFsck(GetParam(), image);
        for (const std::string& line : check.Problems) {
            EXPECT_TRUE(AllowedAfterKill(line)) << "killed after " << delay << " us: " << check.Output;
        }
        // Fn.BIN was made at step n, Mn moved there from step n - 2.
        for (const char* sub : {"", "SUB"}) {
            for (const MdirLine& line : Mdir(FatMtools(GetParam(), image), sub)) {
                bool made = line.Name.size() > 5 && line.Name[0] == 'F' && line.Name.ends_with(".BIN");
                bool moved = line.Name.size() > 1 && line.Name[0] == 'M';
                if (!made && !moved) continue;
                int step = std::stoi(line.Name.substr(1)) - (moved ? 2 : 0);
                EXPECT_EQ(line.Size, static_cast<long long>(ForeverSize(step)))
                    << sub << "/" << line.Name << " after a kill at " << delay << " us";
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// The signal path's drop: the entry of a file being written goes with one
// write, nothing else is touched, and what is left is at worst lost clusters.
TEST_P(FatKillTest, FileDroppedAtEndLeavesAtWorstLostClusters) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::string error;
    ASSERT_TRUE(FatMakeImage(GetParam(), image, error)) << error;
    {
        std::string why;
        std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
        ASSERT_TRUE(v) << why;
        int kept = -1;
        int dropped = -1;
        ASSERT_EQ(v->Create({"KEPT.TXT"}, kept), 0);
        ASSERT_EQ(v->Close(kept), 0);
        ASSERT_EQ(v->Create({"DROPPED.BIN"}, dropped), 0);
        std::string bytes = FatPattern(300000, 6);
        std::size_t done = 0;
        ASSERT_EQ(v->Write(dropped, bytes.data(), bytes.size(), done), 0);
        v->DropCreatedAtEnd();
    }
    FatCheck check = FatFsck(GetParam(), image);
    for (const std::string& line : check.Problems) EXPECT_TRUE(AllowedAfterKill(line)) << check.Output;
    std::string listing;
    FatRun("mdir -b " + FatMtools(GetParam(), image) + " ::/", listing);
    EXPECT_EQ(listing.find("DROPPED"), std::string::npos) << listing;
    EXPECT_NE(listing.find("KEPT.TXT"), std::string::npos) << listing;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatKillTest, ::testing::Values(FatKinds()[0], FatKinds()[2]), KindName);

std::string SelfPath() {
    char path[4096];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "";
}

// Each command killed at its first write, then at its second, and so on
// until it runs to its end: every state it can leave behind is whole.
class FatKillEveryWriteTest : public FatImageBase,
                              public ::testing::WithParamInterface<std::tuple<FatKind, KillCommand>> {
public:
    const FatKind& Kind() const override { return std::get<0>(GetParam()); }
};

// Fills SPLIT so that its first cluster has one free entry left, then puts
// a file in the root, so that the cluster SPLIT grows by lies apart, then
// the long-named file.
void SplitLongName(const FatImageBase& t, const char* name) {
    std::string out;
    ASSERT_EQ(FatRun("mmd " + t.Mt() + " ::/SPLIT", out), 0) << out;
    Patcher p(t.image_, t.Kind());
    std::string files;
    for (std::uint32_t i = 0; i + 3 < p.ClusterBytes() / 32; ++i) {
        std::string file = t.work_ + "/F" + std::to_string(i);
        FatWriteFile(file, "f");
        files += " " + ShellQuote(file);
    }
    ASSERT_EQ(FatRun("mcopy " + t.Mt() + files + " ::/SPLIT/", out), 0) << out;
    FatWriteFile(t.work_ + "/filler", FatPattern(20000, 63));
    ASSERT_EQ(FatRun("mcopy " + t.Mt() + " " + ShellQuote(t.work_ + "/filler") + " ::/FILLER.BIN", out), 0) << out;
    ASSERT_EQ(FatRun("mcopy " + t.Mt() + " " + ShellQuote(t.work_ + "/filler") + " " + ShellQuote(std::string("::/SPLIT/") + name), out), 0) << out;
    ASSERT_EQ(Mdir(t.Mt(), "SPLIT").size(), p.ClusterBytes() / 32 - 3 + 3);
}

TEST_P(FatKillEveryWriteTest, EveryStateLeftIsWhole) {
    if (FatRun("command -v strace") != 0) GTEST_SKIP() << "needs strace";
    const KillCommand& command = std::get<1>(GetParam());
    if (command.SplitName != nullptr) SplitLongName(*this, command.SplitName);
    if (HasFatalFailure()) return;
    ExpectClean("as prepared");
    std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    std::string image = work_ + "/killed.img";
    bool finished = false;
    int writes = 1;
    for (; writes < 200 && !finished; ++writes) {
        std::filesystem::remove(image);
        ASSERT_EQ(FatRun("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(image)), 0);
        std::string out;
        int status = FatRun("DOSFM_FAT_KILL_STEP=" + ShellQuote(std::string(command.Name) + " " + image) +
                                " strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=" +
                                std::to_string(writes) + " " + ShellQuote(self),
                            out);
        finished = status == 0;
        // Killed, strace ends by the same signal, which the shell reports as 128 + 9.
        ASSERT_TRUE(finished || status == 128 + SIGKILL) << "status " << status << ": " << out;
        std::string when = finished ? "finished" : "killed at write " + std::to_string(writes);
        FatCheck check = FatFsck(Kind(), image);
        for (const std::string& line : check.Problems) {
            EXPECT_TRUE(!finished && AllowedAfterKill(line, command.OrphansAllowed, command.Rewritten)) << when << ": " << check.Output;
        }
        if (command.Made != nullptr) {
            std::string copy = work_ + "/made";
            std::filesystem::remove(copy);
            bool named = FatRun("mcopy -n " + FatMtools(Kind(), image) + " " + ShellQuote(std::string("::/") + command.Made) +
                                " " + ShellQuote(copy)) == 0;
            if (finished && command.Kept) {
                EXPECT_TRUE(named && FatReadFile(copy) == FatPattern(kMadeSize, kMadeSeed)) << when << ": " << command.Made;
            } else {
                EXPECT_FALSE(named) << when << ": " << command.Made << " has a name, with " << FatReadFile(copy).size()
                                    << " bytes";
            }
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(writes, 2);
}

INSTANTIATE_TEST_SUITE_P(Commands, FatKillEveryWriteTest,
                         ::testing::Combine(::testing::Values(FatKinds()[0], FatKinds()[1], FatKinds()[2]),
                                            ::testing::ValuesIn(KillCommands())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

}  // namespace
