#pragma once
// Only the shell's own files use this.
//
// The command keys: one table of each key with the command it calls on a
// directory entry and on a file entry (key_table.cpp).

#include <cstdint>

// A command a key calls on the selected entry.
struct KeyCommand {
    const char* Name;
    void (*Run)();
    // A cursor key or PgUp, PgDn: it moves the selection and nothing else.
    bool MovesSelection;
};

// The command of a key, or nullptr for a key that calls none there. key is
// the character read; for 0 (an extended key) scan is its scan code.
const KeyCommand* LookupKey(std::uint8_t key, std::uint8_t scan, bool onDirectory);
