#pragma once
// Only the shell's own files use this.
//
// Carries out the action that the key table chose for a key.

#include "shell/key_table.h"

void DispatchKey(KeyAction action);
