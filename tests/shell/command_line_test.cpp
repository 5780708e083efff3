/*
 * Runs HandleCommandLine on argument lists and checks the outcome it returns together with what it
 * wrote. RunWith puts the program name in front, lends the call two temporary files as its output
 * streams and gives back their text. No argument or a single path lets the program run; help and
 * version end it with code 0, misuse with 2, and an answer that cannot be written with 1.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Captured {
    CommandLineOutcome Outcome;
    std::string Out;
    std::string Err;
};

// Closes the file it is given, so each stream can be read back only once. The rewind is also what
// allows reading after writing on the same stream.
std::string ReadBack(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

Captured RunWith(std::vector<const char*> args) {
    args.insert(args.begin(), "dosfm");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Captured result;
    // The argument vector dies when RunWith returns. StartPath can still be read afterwards only
    // if it points at the caller's string, not into the vector.
    result.Outcome = HandleCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    result.Out = ReadBack(out);
    result.Err = ReadBack(err);
    return result;
}

TEST(CommandLine, NoArgumentsStartsTheProgramAndWritesNothing) {
    Captured none = RunWith({});
    EXPECT_TRUE(none.Outcome.Run);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.Err, "");
    // A program started with an empty argument vector is treated the same.
    EXPECT_TRUE(HandleCommandLine(0, nullptr, stdout, stderr).Run);
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    Captured help = RunWith({"--help"});
    EXPECT_FALSE(help.Outcome.Run);
    EXPECT_EQ(help.Outcome.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("Usage: dosfm [PATH | --help | --version]\n", 0), 0u) << help.Out;
    for (const char* part : {"PATH", "Keys:", "Esc", "DOSFM_DRIVE_A", "NO_COLOR", "man -l build/man/dosfm.1", "man dosfm"}) {
        EXPECT_NE(help.Out.find(part), std::string::npos) << part;
    }
    // It fits a terminal of 24 rows, each line the width of the PC screen.
    std::size_t lines = 0;
    // Each turn ends at a newline, so end - at is the length of the line in bytes without it. Text
    // after the last newline would not be counted.
    for (std::size_t at = 0, end; (end = help.Out.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines;
        EXPECT_LE(end - at, 80u) << help.Out.substr(at, end - at);
    }
    EXPECT_LE(lines, 24u) << help.Out;
    EXPECT_EQ(help.Err, "");

    Captured version = RunWith({"--version"});
    EXPECT_FALSE(version.Outcome.Run);
    EXPECT_EQ(version.Outcome.ExitCode, 0);
    EXPECT_EQ(version.Out, "dosfm " DOSFM_TEST_VERSION "\n");
    EXPECT_EQ(version.Err, "");
}

TEST(CommandLine, AnyOtherArgumentIsAMisuseWithTheUsageOnStandardError) {
    struct Case {
        std::vector<const char*> Args;
        const char* Message;
    };
    // Options match only as whole words in lower case. The number of arguments is judged first, so
    // two valid options together are still too many.
    const Case cases[] = {
        {{"-h"}, "dosfm: unknown argument '-h'\n"},
        {{"--HELP"}, "dosfm: unknown argument '--HELP'\n"},
        {{"--help=1"}, "dosfm: unknown argument '--help=1'\n"},
        {{""}, "dosfm: unknown argument ''\n"},
        {{"--"}, "dosfm: unknown argument '--'\n"},
        // Control and non-ASCII bytes are shown, never sent to the terminal.
        {{"-\x1b]0;owned\a\xC3\xA9"}, "dosfm: unknown argument '-\\x1B]0;owned\\x07\\xC3\\xA9'\n"},
        {{"--help", "--version"}, "dosfm: too many arguments\n"},
        {{"--version", "x"}, "dosfm: too many arguments\n"},
        {{"D:\\", "E:\\"}, "dosfm: too many arguments\n"},
    };
    for (const Case& c : cases) {
        Captured run = RunWith(c.Args);
        SCOPED_TRACE(c.Message);
        EXPECT_FALSE(run.Outcome.Run);
        EXPECT_EQ(run.Outcome.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        // Only the start is compared, because the usage text follows the message on the same
        // stream.
        EXPECT_EQ(run.Err.rfind(c.Message, 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find("Usage: dosfm [PATH | --help | --version]"), std::string::npos);
    }
}

TEST(CommandLine, OnePathIsTheAnswerToStartWith) {
    for (const char* path : {"D:\\DOCS\\", "/home/ann/dos", "notes.txt", "*.TXT"}) {
        Captured run = RunWith({path});
        EXPECT_TRUE(run.Outcome.Run) << path;
        ASSERT_NE(run.Outcome.StartPath, nullptr) << path;
        EXPECT_STREQ(run.Outcome.StartPath, path);
        EXPECT_EQ(run.Out + run.Err, "") << path;
    }
    EXPECT_EQ(RunWith({}).Outcome.StartPath, nullptr);
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithOne) {
    // Opening /dev/full succeeds and writing to it fails for lack of space. As stdio buffers the
    // text, the failure may show only at a flush, so the handler has to flush before it decides on
    // its exit code.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const char* args[] = {"dosfm", "--help"};
    std::FILE* err = std::tmpfile();
    CommandLineOutcome outcome = HandleCommandLine(2, args, full, err);
    std::fclose(full);
    EXPECT_FALSE(outcome.Run);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(ReadBack(err), "dosfm: cannot write the answer to standard output\n");
}

}  // namespace
