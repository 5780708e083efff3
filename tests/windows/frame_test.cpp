/*
 * Checks what DrawFrame puts into video memory: which frame character goes where, how a title is
 * placed and cut, and that no cell outside the rectangle changes. Each test starts from a uniform
 * screen of which a copy is kept; the tests draw, read rows back as text and, where the
 * surroundings matter, compare them with the copy. Tests that draw several cases put the copy back
 * before each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/memory/video.h"
#include "screen/screen.h"
#include "support/headless_fixture.h"
#include "windows/windows.h"

class Frame : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // A dot on attribute 0x33 is nothing these tests draw, so an untouched cell can be told
        // from a drawn one by either byte.
        for (int i = 0; i < 4000; i += 2) {
            VideoMemory[i] = '.';
            VideoMemory[i + 1] = 0x33;
        }
        std::memcpy(before, VideoMemory, sizeof before);
    }

    // True when no cell outside the rectangle differs from the start.
    bool OutsideUntouched(int x1, int y1, int x2, int y2) const {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
                int at = ((y - 1) * 80 + (x - 1)) * 2;
                if (VideoMemory[at] != before[at] || VideoMemory[at + 1] != before[at + 1]) return false;
            }
        return true;
    }

    std::uint8_t before[4000];
};

TEST_F(Frame, CornersEdgesAndSidesTakeTheirOwnCharacter) {
    // Distinct digits show the order of the frame string: top left, top right, bottom left, bottom
    // right, horizontal edge, vertical side. The six inner cells of rows 4 to 6 must still hold
    // their dots.
    DrawFrame(5, 3, 12, 7, CountedString<255>{}, CsMake<255>("123456"), 0x1F);
    EXPECT_EQ(RowText(3, 5, 12), "15555552");
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(RowText(y, 5, 12), "6......6") << y;
    EXPECT_EQ(RowText(7, 5, 12), "35555554");
    for (int x = 5; x <= 12; ++x) {
        EXPECT_EQ(AttrAt(x, 3), 0x1F);
        EXPECT_EQ(AttrAt(x, 7), 0x1F);
    }
    EXPECT_EQ(AttrAt(5, 5), 0x1F);
    EXPECT_EQ(AttrAt(6, 5), 0x33);  // the inside is not the frame's
    EXPECT_TRUE(OutsideUntouched(5, 3, 12, 7));
}

// The title is centred on the top edge, cut to the inner width; an odd spare
// column falls to its left.
TEST_F(Frame, TitleIsCentredAndCut) {
    struct Case {
        const char* name;
        int x1, x2;
        const char* title;
        int firstColumn;
        const char* shown;
    } cases[] = {
        {"command window", 1, 80, " COMMANDS ", 36, " COMMANDS "},
        {"nine characters", 1, 80, "123456789", 37, "123456789"},
        {"odd spare space", 10, 21, "abc", 15, "abc"},
        {"even spare space", 10, 20, "abc", 14, "abc"},
        {"fills the inner width", 10, 14, "abc", 11, "abc"},
        {"longer than the inner width", 10, 20, "ABCDEFGHIJKLMN", 11, "ABCDEFGHI"},
        {"one inner column", 10, 12, "XYZ", 11, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the frame of the case before would count as a change outside the present
        // rectangle.
        std::memcpy(VideoMemory, before, sizeof before);
        DrawFrame(static_cast<std::uint8_t>(c.x1), 10, static_cast<std::uint8_t>(c.x2), 14, CsMake<255>(c.title),
                  CsMake<255>("+-+-=|"), 0x4E);
        // The expected edge is built apart from DrawFrame: all '=', then the two corners, then the
        // shown title laid over it.
        std::string top(static_cast<std::size_t>(c.x2 - c.x1 + 1), '=');
        top.front() = '+';
        top.back() = '-';
        top.replace(static_cast<std::size_t>(c.firstColumn - c.x1), std::strlen(c.shown), c.shown);
        EXPECT_EQ(RowText(10, c.x1, c.x2), top);
        EXPECT_EQ(AttrAt(c.firstColumn, 10), 0x4E);
        EXPECT_TRUE(OutsideUntouched(c.x1, 10, c.x2, 14));
    }
}

TEST_F(Frame, EmptyTitleLeavesTheTopEdge) {
    DrawFrame(1, 20, 80, 25, CountedString<255>{}, CsMake<255>("******"), 7);
    EXPECT_EQ(RowText(20), std::string(80, '*'));
    EXPECT_EQ(RowText(25), std::string(80, '*'));
}

// Rectangles too small for a text area still get only cells of their own.
TEST_F(Frame, TinyRectanglesAreDrawnInsideThemselves) {
    struct Case {
        // Single cells at both ends of the screen, one column, one row, and pairs of columns or
        // rows; a length worked out as width minus two is zero or negative in several of them.
        int x1, y1, x2, y2;
    } cases[] = {{80, 25, 80, 25}, {1, 1, 1, 1}, {79, 24, 80, 25}, {40, 1, 40, 25}, {1, 12, 80, 12}, {10, 5, 11, 9},
                 {10, 5, 16, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        std::memcpy(VideoMemory, before, sizeof before);
        DrawFrame(static_cast<std::uint8_t>(c.x1), static_cast<std::uint8_t>(c.y1), static_cast<std::uint8_t>(c.x2),
                  static_cast<std::uint8_t>(c.y2), CsMake<255>("A LONG TITLE"), CsMake<255>("123456"), 0x70);
        EXPECT_TRUE(OutsideUntouched(c.x1, c.y1, c.x2, c.y2));
        // Both extreme corners must be drawn, even where they are the same cell.
        EXPECT_EQ(AttrAt(c.x1, c.y1), 0x70);
        EXPECT_EQ(AttrAt(c.x2, c.y2), 0x70);
    }
}
