#pragma once
// Only the shell's own files use this.
//
// Where the user is, for the terminal's title and the status line below the
// PC screen: the listed path, how many of the directory's matches the
// listing shows, and the default directory when it is another.

// Hands the console the title and status line of the listing as it is now.
void ShowWhereListed();
