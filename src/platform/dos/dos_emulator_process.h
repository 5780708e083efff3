#pragma once
// Only the DOS view's own files use this.
//
// The emulator as a process: which command it is, whether there is a display
// for its window, and its run, from which nothing is left behind.
//
// A run is a small keeper process of dosfm's own, which starts the emulator
// and outlives everything the emulator starts: it is their child subreaper,
// so every process of the run that loses its parent becomes the keeper's
// child, whatever session or process group it put itself in. When the
// emulator ends (by itself, or asked by Ctrl-C: SIGTERM, then SIGKILL after
// two seconds) the keeper kills and reaps every process left below it, and
// only then ends. It learns that dosfm is gone from the end of a socket, so
// that also after a SIGKILL of dosfm it ends the run the same way and removes
// the run's directory. The emulator gets SIGKILL should the keeper itself be
// killed.

#include <string>

// Whether the emulator can open a window: DISPLAY or WAYLAND_DISPLAY set.
bool EmulatorHasDisplay();

// The second line of the run screen: without a display, that keys do not
// reach the program and that Ctrl-C ends it; "" with one.
std::string EmulatorRunNote();

// The emulator's command: DOSFM_DOSBOX, else "dosbox".
std::string EmulatorCommand();

// Whether the emulator's command names an executable file, itself or on
// PATH; if not, why not in one line, naming the command (and the package,
// for the default command).
bool EmulatorFound(std::string& why);

struct EmulatorStart {
    std::string Command;
    std::string Conf;    // the run's configuration
    std::string RunDir;  // removed by the keeper should dosfm end first
    bool Headless = false;
};

struct EmulatorEnd {
    std::string Why;  // not empty: the emulator could not be started
};

// Starts the emulator and waits until the run is over, the console handed
// over meanwhile (without keys when headless, since none reach the program).
EmulatorEnd EmulatorStartAndWait(const EmulatorStart& start);
