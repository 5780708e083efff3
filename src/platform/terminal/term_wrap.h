#pragma once
// Only the terminal's own files use this.
//
// Breaks a text into lines of at most a given width between words, for
// notices shown on a terminal too narrow for them on one row. The blank at a
// break is dropped; a word longer than a whole line is cut where the line
// ends.

struct TermTextLine {
    int Start;   // index of the line's first character in the text
    int Length;  // its characters, without the blank at the break
};

// Fills at most maxLines lines of text (length characters) in width columns
// and returns their count; what does not fit in maxLines is left out.
int TermWrapText(const char* text, int length, int width, TermTextLine* lines, int maxLines);
