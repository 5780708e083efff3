#include "shell/command_line.h"

#include <cstring>

#include "shell/quoted_text.h"

#ifndef DOSFM_VERSION
#error "DOSFM_VERSION is defined by the build from the project version"
#endif

namespace {

// Has its own newline because fputs adds none; it heads the help and also closes a complaint.
constexpr const char* UsageLine = "Usage: dosfm [PATH | --help | --version]\n";

// Follows the usage line in the answer to --help: 24 lines in all, so it
// fits a terminal of the size dosfm needs.
constexpr const char* Help =
    "A keyboard-driven file manager for the 80x25 PC text screen with DOS semantics.\n"
    "PATH answers its first question, which directory or path to list, as if typed\n"
    "(GAMES, D:\\DOCS\\, *.TXT); an existing host path (~/dos, ../notes.txt) is\n"
    "shown in 8.3 form. Without PATH it asks; Enter alone lists where you are.\n"
    "The quickest look into a disk image: dosfm floppy.img or dosfm game.iso (CD).\n"
    "\n"
    "Keys:\n"
    "  cursor keys, PgUp, PgDn  move the selection\n"
    "  1  new directory or path    2  rename          3  copy\n"
    "  4  run with parameters      5  directory info  6  change directory\n"
    "  7  make directory           8  remove directory\n"
    "  Enter  enter the directory, or type the file   Del  delete or remove\n"
    "  Esc    exit                                    Ctrl-C  break (exit 255)\n"
    "\n"
    "Environment:\n"
    "  DOSFM_DRIVE_A ... DOSFM_DRIVE_Z  the host directory or disk image of a drive\n"
    "                                   (C: is / unless DOSFM_DRIVE_C is set)\n"
    "  DOSFM_DOSBOX                     the emulator of .COM, .EXE and .BAT (dosbox)\n"
    "  NO_COLOR                         set and not empty: a monochrome screen\n"
    "  TERM, LANG, LC_ALL               the terminal; UTF-8 shows the PC glyphs\n"
    "\n"
    "Options: --help (this help), --version.   Example: DOSFM_DRIVE_D=~/dos dosfm\n"
    // man dosfm finds the page only once it is installed; before that the
    // build has it (./run.sh builds in build/).
    "Manual page: man -l build/man/dosfm.1 in the build, or man dosfm once installed\n";

// Ends with 1 when the text did not all reach out (a closed pipe, a full disk).
CommandLineOutcome Answer(std::FILE* out, std::FILE* err, const char* text, const char* more = "") {
    std::fputs(text, out);
    std::fputs(more, out);
    // The fputs results need no check: a failed write sets the stream's error flag, which ferror
    // still sees here. The flush comes first because buffered text may fail only when it is really
    // written.
    if (std::fflush(out) == 0 && std::ferror(out) == 0) return {false, 0};
    std::fputs("dosfm: cannot write the answer to standard output\n", err);
    return {false, 1};
}

}  // namespace

CommandLineOutcome HandleCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc <= 1) return {};
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Answer(out, err, UsageLine, Help);
    // The literals are joined at compile time, so DOSFM_VERSION has to be a quoted string.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return Answer(out, err, "dosfm " DOSFM_VERSION "\n");
    // A path that begins with a dash is taken for an option and refused, but ./-docs gets through.
    // An empty argument is refused too, not treated like a missing one.
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') return {true, 0, argv[1]};

    if (argc == 2) {
        std::fputs("dosfm: unknown argument '", err);
        WriteQuoted(err, argv[1]);
        std::fputs("'\n", err);
    } else {
        std::fputs("dosfm: too many arguments\n", err);
    }
    // The short usage keeps the complaint on screen; --help has the rest.
    std::fputs(UsageLine, err);
    std::fputs("Run 'dosfm --help' for the keys and the environment.\n", err);
    std::fflush(err);
    return {false, 2};
}
