/*
 * Checks how a text is broken into rows of a given width: TermWrapText yields a start and a length
 * for each row, and Wrap turns these into strings that the cases compare.
 */
#include "platform/terminal/term_wrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Wrap(const char* text, int width, int maxLines = 64) {
    // maxLines must not exceed the 64 entries here, because the size of the array is not passed
    // on.
    TermTextLine lines[64];
    int count = TermWrapText(text, static_cast<int>(std::strlen(text)), width, lines, maxLines);
    std::vector<std::string> rows;
    // Start counts from the beginning of text, and Length has to bound the copy because no null
    // byte ends a row.
    for (int i = 0; i < count; ++i) rows.emplace_back(text + lines[i].Start, lines[i].Length);
    return rows;
}

using Rows = std::vector<std::string>;

}  // namespace

TEST(TermWrap, BreaksBetweenWordsAndCutsOnlyWordsLongerThanALine) {
    struct Case {
        const char* text;
        int width;
        Rows rows;
    } cases[] = {
        {"needs at least 80x24", 80, {"needs at least 80x24"}},
        {"needs at least 80x24", 20, {"needs at least 80x24"}},     // exactly the width
        {"needs at least 80x24", 19, {"needs at least", "80x24"}},  // not "needs at least 80x2" + "4"
        {"needs at least 80x24", 6, {"needs", "at", "least", "80x24"}},
        {"needs at least 80x24", 5, {"needs", "at", "least", "80x24"}},  // a blank at each break dropped
        {"terminal 80x24", 4, {"term", "inal", "80x2", "4"}},           // longer than a line: cut
        {"a  b", 1, {"a", "b"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.width), c.rows) << c.text << " in " << c.width;
}

TEST(TermWrap, StopsAtTheLastRowAndAtNoWidth) {
    // The text would need a third row for "three", but the limit of two ends the result there.
    EXPECT_EQ(Wrap("one two three", 5, 2), (Rows{"one", "two"}));
    EXPECT_EQ(Wrap("one", 0), Rows{});
}
