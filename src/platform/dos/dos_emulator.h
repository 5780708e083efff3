#pragma once
// Only the DOS view's own files use this.
//
// DOS programs (.COM, .EXE, .BAT) run in a DOS emulator (DOSBox, or any that
// takes its command line) with dosfm's own drives under the same letters.
// Everything the emulator is handed lives in a temporary directory of the
// run, removed afterwards; the user's own emulator configuration is neither
// read nor written (-conf with the run's file).
//
// What DOSBox 0.74 is given, and why:
// - Each drive is mounted through a link in the run's directory ("D" ->
//   the drive's host root or image), so no host path, whatever bytes it
//   holds, is ever written into the emulator's command lines.
// - The program is named by a path the emulator resolves to that very file:
//   its DOS path when every host name on the way is a plain 8.3 name that no
//   other entry shares in another case (the emulator then finds those names
//   as they are), else a link named by dosfm's own 8.3 name in a directory of
//   the run: DOSBox makes up its own aliases for long names, which need not
//   be dosfm's.
// - The current drive and directory are dosfm's default directory, by the
//   same rule; a default directory whose path the emulator would name
//   otherwise is mounted under a free letter and made current there.
// - The parameter line is written into the run's batch file after the
//   program's name, so it is only the program's parameters: "%" is doubled
//   (the batch would expand it), and a line that the emulator's shell would
//   cut ("<", ">" or "|" outside double quotes: redirections and pipes, which
//   no quoting undoes there) or that holds a control character is not run.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"

// What a drive is to the emulator, from what its volume says it is
// (DosEmulatorKind) and what DOSBox can mount. This and the two hand-over
// calls are the DOS view's whole say in a run; the rest is the emulator's.

struct EmulatorDrive {
    char Letter = 'A';
    DosEmulatorKind Kind = DosEmulatorKind::NotMountable;
    std::string HostPath;  // the host directory or the image file
    std::string Why;       // for None: why the emulator cannot mount it
};

// Every valid drive of dosfm, in letter order.
std::vector<EmulatorDrive> EmulatorDrives();

// Before a run: each disk image synced and its lock given up, so that the
// emulator may write it. After it: each taken back and read afresh (no
// cached sector outlives the run), read-only when another program holds
// its lock by then; an image that cannot be mounted again is a drive no more.
void EmulatorHandOverImages();
void EmulatorTakeBackImages();

// A DOS program by its name and first bytes: extension COM, EXE or BAT in
// any case, and not a host program (no ELF binary, no "#!" script).
bool DosIsDosProgram(std::string_view name, std::string_view firstBytes);

// The parameter line as the run's batch file holds it, or false with why.
bool EmulatorParams(std::string_view typed, std::string& line, std::string& why);

// What a run of a DOS program at a full DOS path would do.
struct EmulatorPlan {
    bool Runs = false;
    std::string Line;  // "Running D:\GAMES\KEEN4.EXE in DOSBox", or why it does not run
    std::string Note;  // a second line: what to know while it runs
};
EmulatorPlan EmulatorPlanRun(const std::string& dosPath, std::string_view params);

// Runs it, the console handed over until the emulator ends. With no display
// the program's standard output is caught and handed back, also what it
// wrote before a Ctrl-C ended it. A run whose files cannot be written, or
// whose emulator cannot be started, is not run, and Why says why.
SysExecResult EmulatorRun(const std::string& dosPath, std::string_view params);
