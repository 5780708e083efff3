#pragma once
// Only the windows folder's own files use this.
//
// Shared by the window operations: where a window's text area lies and how a
// window becomes the current one.

#include "windows/windows.h"

// A frame needs a text area inside it: at least three columns and three rows.
bool FrameFits(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);

// The console window becomes the window's text area, cursor at its top-left.
void SelectTextArea(const WindowRecord& window);

// Text area, the cursor the window had when last covered, and the attribute of
// the cell under that cursor.
void MakeWindowCurrent(const WindowRecord& window);
