#pragma once
// Only the DOS view's own files use this.
//
// The emulator as a process: which command it is, whether there is a display
// for its window, and its start and wait, the console handed to it meanwhile.

#include <string>

// Whether the emulator can open a window: DISPLAY or WAYLAND_DISPLAY set.
bool EmulatorHasDisplay();

// The emulator's command: DOSFM_DOSBOX, else "dosbox".
std::string EmulatorCommand();

// Whether the command names an executable file, itself or on PATH.
bool EmulatorOnPath(const std::string& command);

// Starts the emulator on the run's configuration and waits until it ends;
// true when Ctrl-C ended it.
bool EmulatorStartAndWait(const std::string& command, const std::string& conf, bool headless);
