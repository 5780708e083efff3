#pragma once
// Only the commands' own files use this.
//
// A hint under a question: written straight into the screen cells, so the
// console's cursor and window know nothing of it.

#include <string_view>

// Highlighted, from the console window's left edge on the row below the cursor.
void WriteHintBelowCursor(std::string_view text);
