// A writer killed with SIGKILL: at random moments of a run of changes, and
// at each write, sync, mode change and rename of one change in turn (strace
// injects the kill at the Nth call). The archive must then test clean with
// unzip -t and be the archive as it was before the change or as it is after
// it; a temporary file the writer left must go at the next open.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <tuple>

#include "platform/zip/zip_archive_fixture.h"

namespace {

constexpr ZipNewFacts kNewFacts = {0x5E43, 0x6000, 0x20, false};

// A file whose name tells its bytes: F<seed>_<size>.BIN.
std::string FileName(unsigned seed, std::size_t size) {
    return "F" + std::to_string(seed) + "_" + std::to_string(size) + ".BIN";
}

ZipStatus AddPattern(ZipArchive& archive, const ZipPath& path, const std::string& host, unsigned seed,
                     std::size_t size) {
    ZipWriteFile(host, ZipPattern(size, seed, seed % 2 == 0));
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ZipStatus::WriteFailed;
    ZipStatus status = archive.AddFile(path, fd, kNewFacts);
    close(fd);
    return status;
}

// One change, as the child under strace makes it.
struct KillCommand {
    const char* Name;
    ZipStatus (*Run)(ZipArchive&, const std::string& work);
};

void PrintTo(const KillCommand& command, std::ostream* out) { *out << command.Name; }

const std::vector<KillCommand>& KillCommands() {
    static const std::vector<KillCommand> commands = {
        {"AddFile",
         [](ZipArchive& a, const std::string& work) {
             return AddPattern(a, {"SUB", FileName(7, 150000)}, work + "/host.bin", 7, 150000);
         }},
        {"RenameDirectory", [](ZipArchive& a, const std::string&) { return a.Rename({"SUB"}, {"MOVED"}); }},
        {"Delete", [](ZipArchive& a, const std::string&) { return a.Delete({"SUB", "BIG.BIN"}); }},
        {"MakeDir", [](ZipArchive& a, const std::string&) { return a.MakeDir({"NEWDIR"}, kNewFacts); }},
    };
    return commands;
}

// The test binary started again with DOSFM_ZIP_KILL_STEP="command archive
// work" makes that change before any test, and ends.
bool RunKillStepIfAsked() {
    const char* step = std::getenv("DOSFM_ZIP_KILL_STEP");
    if (step == nullptr) return false;
    std::istringstream words(step);
    std::string name, archivePath, work;
    words >> name >> archivePath >> work;
    std::string why;
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archivePath, ZipAccess::Write, why);
    if (!archive || archive->ReadOnly()) _exit(2);
    for (const KillCommand& command : KillCommands()) {
        if (name == command.Name) _exit(command.Run(*archive, work) == ZipStatus::Ok ? 0 : 3);
    }
    _exit(4);
}

[[maybe_unused]] const bool kKillStepRan = RunKillStepIfAsked();

std::string SelfPath() {
    char path[4096];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "";
}

int Temporaries(const std::string& dir) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".game.zip.dosfm-", 0) == 0) ++found;
    }
    return found;
}

class ZipKillTest : public ZipArchiveBase {};

// Adds, renames, deletes and makes directories until it is killed.
[[noreturn]] void ChangeForever(const std::string& archivePath, const std::string& work) {
    std::string why;
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(archivePath, ZipAccess::Write, why);
    if (!archive) _exit(2);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (unsigned i = 0;; ++i) {
        std::size_t size = random() % 200000;
        AddPattern(*archive, {i % 2 == 0 ? "SUB" : "EMPTYDIR", FileName(i, size)}, work + "/host.bin", i, size);
        if (i % 3 == 2) archive->Rename({"SUB"}, {"SUB" + std::to_string(i)});
        if (i % 3 == 0 && i > 0) archive->Rename({"SUB" + std::to_string(i - 1)}, {"SUB"});
        if (i % 5 == 4) archive->MakeDir({"EMPTYDIR", "D" + std::to_string(i)}, kNewFacts);
        if (i > 200) _exit(0);
    }
}

// Every file the child made reads as its name says, by unzip.
void ExpectWholeFiles(const std::string& archive) {
    for (const ZipInfoLine& line : ZipInfo(archive)) {
        std::size_t slash = line.Name.rfind('/');
        std::string base = line.Name.substr(slash == std::string::npos ? 0 : slash + 1);
        unsigned seed = 0;
        std::size_t size = 0;
        if (std::sscanf(base.c_str(), "F%u_%zu.BIN", &seed, &size) != 2) continue;
        std::string bytes;
        ASSERT_EQ(ZipUnzipP(archive, line.Name, bytes), 0) << line.Name;
        EXPECT_TRUE(bytes == ZipPattern(size, seed, seed % 2 == 0)) << line.Name;
    }
}

TEST_F(ZipKillTest, KilledAtRandomLeavesAWholeArchive) {
    std::mt19937 random(32);
    for (int round = 0; round < 30; ++round) {
        MakeArchive();
        useconds_t delay = 2000 + random() % 200000;
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) ChangeForever(archive_, work_);
        usleep(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string report;
        EXPECT_TRUE(ZipTestsClean(archive_, report)) << report;
        ExpectWholeFiles(archive_);
        Reopen();
        Opened();
        EXPECT_EQ(Temporaries(work_), 0);
    }
}

// Each change killed at its first call of a kind, then at its second, and so
// on until it runs to its end.
class ZipKillEveryStepTest : public ZipArchiveBase,
                             public ::testing::WithParamInterface<std::tuple<KillCommand, const char*>> {};

TEST_P(ZipKillEveryStepTest, EveryStateLeftIsBeforeOrAfter) {
    std::string ignored;
    if (ShellStatus("command -v strace", ignored) != 0) GTEST_SKIP() << "needs strace";
    const KillCommand& command = std::get<0>(GetParam());
    const char* call = std::get<1>(GetParam());
    std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    MakeArchive();
    std::string before = ZipReadFile(archive_);
    // The archive after the change, made without a kill.
    std::string after = work_ + "/after.zip";
    {
        std::string why;
        std::filesystem::copy_file(archive_, after);
        std::unique_ptr<ZipArchive> changed = ZipArchive::Open(after, ZipAccess::Write, why);
        ASSERT_TRUE(changed) << why;
        ASSERT_EQ(command.Run(*changed, work_), ZipStatus::Ok);
    }
    std::string host = work_ + "/killed";
    std::filesystem::create_directory(host);
    std::string killed = host + "/game.zip";
    bool finished = false;
    int calls = 1;
    for (; calls < 300 && !finished; ++calls) {
        SCOPED_TRACE(std::string("killed at ") + call + " " + std::to_string(calls));
        std::filesystem::remove(killed);
        ZipWriteFile(killed, before);
        std::string out;
        int status = ZipRun("DOSFM_ZIP_KILL_STEP=" + ShellQuote(std::string(command.Name) + " " + killed + " " + work_) +
                                " strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                ":signal=KILL:when=" + std::to_string(calls) + " " + ShellQuote(self),
                            out);
        finished = status == 0;
        // Killed, strace ends by the same signal, which the shell reports as 128 + 9.
        ASSERT_TRUE(finished || status == 128 + SIGKILL) << "status " << status << ": " << out;
        std::string report;
        EXPECT_TRUE(ZipTestsClean(killed, report)) << report;
        bool asBefore = ZipReadFile(killed) == before;
        EXPECT_TRUE(asBefore || ZipSameAs(killed, after, report)) << report;
        EXPECT_TRUE(!finished || !asBefore) << "the change ran to its end and changed nothing";
        std::string why;
        std::unique_ptr<ZipArchive> reopened = ZipArchive::Open(killed, ZipAccess::Write, why);
        ASSERT_TRUE(reopened) << why;
        EXPECT_EQ(Temporaries(host), 0);
    }
    EXPECT_TRUE(finished);
}

INSTANTIATE_TEST_SUITE_P(Steps, ZipKillEveryStepTest,
                         ::testing::Combine(::testing::ValuesIn(KillCommands()),
                                            ::testing::Values("pwrite64", "fsync", "fchmod", "rename")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
