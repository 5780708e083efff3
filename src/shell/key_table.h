#pragma once
// Only the shell's own files use this.
//
// The command keys: which operation a key calls, by whether the selected entry
// is a directory entry.

#include <cstdint>

enum class KeyAction {
    None,
    EnterDirectory,
    AskForPath,
    Rename,
    Copy,
    Run,
    Info,
    ChangeDir,
    MakeDir,
    RemoveDir,
    Type,
    Delete,
    Quit,
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    MoveToFirst,
    MoveToLast,
};

// key is the character read; for 0 (an extended key) scan is its scan code.
KeyAction LookupKey(std::uint8_t key, std::uint8_t scan, bool onDirectory);

// The cursor keys and PgUp, PgDn: they move the selection and nothing else.
bool IsSelectionMove(KeyAction action);
