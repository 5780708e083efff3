#pragma once
// Carries out the action that the key table chose for a key.

#include "shell/key_table.h"

void DispatchKey(KeyAction action);
