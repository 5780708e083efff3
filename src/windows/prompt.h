#pragma once
// The prompt window for questions and messages, and the text cursor: part of
// the windows folder's face, for the listing, the commands and the shell.

// True when the screen is the monochrome one; chooses the cursor shape.
extern bool MonoDisplay;

void OpenPromptWindow();
void ShowCursor();
void HideCursor();
