#include "platform/terminal/term_wrap.h"

int TermWrapText(const char* text, int length, int width, TermTextLine* lines, int maxLines) {
    if (width <= 0) return 0;
    int count = 0;
    int at = 0;
    while (count < maxLines) {
        while (at < length && text[at] == ' ') ++at;
        if (at >= length) break;
        int end = at + width;
        if (end >= length) {
            end = length;
        } else if (text[end] != ' ') {
            // Back to the last blank inside the line; a word as long as the
            // line is cut instead.
            int blank = end;
            while (blank > at && text[blank] != ' ') --blank;
            if (blank > at) end = blank;
        }
        int last = end;
        while (last > at && text[last - 1] == ' ') --last;
        lines[count++] = TermTextLine{at, last - at};
        at = end;
    }
    return count;
}
