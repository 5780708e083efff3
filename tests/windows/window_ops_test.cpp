#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/types.h"
#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "support/console_area.h"
#include "support/headless_fixture.h"
#include "windows/windows.h"

namespace {

const CountedString<255> NoText{};

struct Snapshot {
    std::uint8_t Cells[4000];
    ConOrigin Origin;
    int CursorX, CursorY;
    std::uint8_t Attr;
};

Snapshot Take() {
    Snapshot s{};
    std::memcpy(s.Cells, VideoMemory, sizeof s.Cells);
    s.Origin = ConWindowOrigin();
    s.CursorX = ConWhereX();
    s.CursorY = ConWhereY();
    s.Attr = ConTextAttr;
    return s;
}

std::string Order() {
    std::string ids;
    for (WindowRecord* r = RootWindow->Next; r != RootWindow; r = r->Next) ids += static_cast<char>('0' + r->Id);
    return ids;
}

void ExpectArea(int x1, int y1, int x2, int y2) {
    ConsoleRect a = ConsoleWindowRect();
    EXPECT_EQ(a.X1, x1);
    EXPECT_EQ(a.Y1, y1);
    EXPECT_EQ(a.X2, x2);
    EXPECT_EQ(a.Y2, y2);
}

// The cells of a rectangle, row by row, from the screen or a screen image.
std::string Grab(int x1, int y1, int x2, int y2, const std::uint8_t* cells = VideoMemory) {
    std::string out;
    for (int y = y1; y <= y2; ++y)
        out.append(reinterpret_cast<const char*>(cells) + ((y - 1) * 80 + (x1 - 1)) * 2,
                   static_cast<std::size_t>((x2 - x1 + 1) * 2));
    return out;
}

void Paint(std::uint8_t* cells, int x1, int y1, int x2, int y2, const std::string& grabbed) {
    std::size_t width = static_cast<std::size_t>((x2 - x1 + 1) * 2);
    for (int y = y1; y <= y2; ++y)
        std::memcpy(cells + ((y - 1) * 80 + (x1 - 1)) * 2, grabbed.data() + (y - y1) * width, width);
}

}  // namespace

class WindowOps : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                ScrPutCell(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                           static_cast<std::uint8_t>('a' + (x + 3 * y) % 26), static_cast<std::uint8_t>(x ^ y));
        ConGotoXY(7, 9);
        std::memcpy(startScreen, VideoMemory, sizeof startScreen);
        InitWindows();
        startHeap = HeapBytesInUse();
    }

    static void OpenPlain(std::uint8_t id, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
        OpenWindow(id, x1, y1, x2, y2, NormalAttr, NormalAttr, NoText, NoText);
    }
    static void OpenFramed(std::uint8_t id, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                           const char* title = "") {
        OpenWindow(id, x1, y1, x2, y2, NormalAttr, 0x1F, CsMake<255>(title), CsMake<255>("######"));
    }
    // Text in the current window, leaving the cursor on a cell of attribute
    // `under` while the current attribute is something else.
    static void Scribble(const char* text, std::uint8_t attr, std::uint8_t under) {
        SetTextAttr(attr);
        ConWrite(text);
        SetTextAttr(under);
        ConWrite("U");
        ConGotoXY(ConWhereX() - 1, ConWhereY());
        SetTextAttr(0x5A);
    }
    void ExpectScreenIs(const std::uint8_t* cells) const {
        for (int i = 0; i < 4000; i += 2) {
            if (VideoMemory[i] != cells[i] || VideoMemory[i + 1] != cells[i + 1]) {
                ADD_FAILURE() << "cell (" << (i / 2) % 80 + 1 << ", " << (i / 2) / 80 + 1 << ") differs";
                return;
            }
        }
    }

    std::uint8_t startScreen[4000];
    std::uint32_t startHeap = 0;
};

// Opening a window and closing it at once gives back the screen byte for
// byte, and the window beneath becomes current with its cursor and the
// attribute of the cell under it.
TEST_F(WindowOps, OpenThenCloseGivesBackTheScreenAndTheCurrentWindow) {
    struct Case {
        const char* name;
        std::uint8_t x1, y1, x2, y2;
        const char* title;
        const char* frame;
    } cases[] = {
        {"prompt window", 1, 4, 80, 21, "", "++++++"},
        {"titled window", 20, 8, 60, 14, " QUESTION ", "123456"},
        {"unframed window", 30, 2, 50, 23, "", ""},
        {"whole screen", 1, 1, 80, 25, "", ""},
        {"one cell", 80, 25, 80, 25, "", "######"},
    };
    OpenPlain(ListWindow, 1, 1, 80, 19);
    OpenFramed(CommandWindow, 1, 20, 80, 25, " COMMANDS ");
    ActivateWindow(ListWindow);
    Scribble("listing text", 0x1E, HighlightAttr);
    std::uint32_t heapOpen = HeapBytesInUse();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot before = Take();
        OpenWindow(9, c.x1, c.y1, c.x2, c.y2, 0x2A, 0x3B, CsMake<255>(c.title), CsMake<255>(c.frame));
        ConWrite("inside the window");
        CloseActiveWindow();
        ExpectScreenIs(before.Cells);
        ExpectArea(1, 1, 80, 19);
        EXPECT_EQ(ConWhereX(), before.CursorX);
        EXPECT_EQ(ConWhereY(), before.CursorY);
        EXPECT_EQ(ConTextAttr, HighlightAttr);
        EXPECT_EQ(Order(), "12");
        EXPECT_EQ(HeapBytesInUse(), heapOpen);
    }
}

TEST_F(WindowOps, StartUpLayoutShowsTheCommandWindowUnderTheListing) {
    OpenPlain(ListWindow, 1, 1, 80, 19);
    OpenFramed(CommandWindow, 1, 20, 80, 25, " COMMANDS ");
    ActivateWindow(ListWindow);
    ExpectArea(1, 1, 80, 19);
    for (int y = 1; y <= 19; ++y) EXPECT_EQ(RowText(y), std::string(80, ' ')) << y;
    EXPECT_EQ(RowText(20, 1, 35), std::string(35, '#'));
    EXPECT_EQ(RowText(20, 36, 45), " COMMANDS ");
    EXPECT_EQ(RowText(20, 46, 80), std::string(35, '#'));
    EXPECT_EQ(AttrAt(36, 20), 0x1F);
    for (int y = 21; y <= 24; ++y) EXPECT_EQ(RowText(y), "#" + std::string(78, ' ') + "#") << y;
    EXPECT_EQ(RowText(25), std::string(80, '#'));
    EXPECT_EQ(Order(), "12");
}

TEST_F(WindowOps, PromptWindowHasAPlusBorderAroundAClearedTextArea) {
    OpenPlain(ListWindow, 1, 1, 80, 19);
    SetTextAttr(0x1E);
    ConWrite(std::string(80 * 19 - 1, 'L'));
    OpenWindow(PromptWindow, 1, 4, 80, 21, NormalAttr, NormalAttr, NoText, CsMake<255>("++++++"));
    EXPECT_EQ(RowText(4), std::string(80, '+'));
    EXPECT_EQ(RowText(21), std::string(80, '+'));
    for (int y = 5; y <= 20; ++y) {
        EXPECT_EQ(RowText(y), "+" + std::string(78, ' ') + "+") << y;
        EXPECT_EQ(AttrAt(2, y), NormalAttr);
        EXPECT_EQ(AttrAt(79, y), NormalAttr);
    }
    EXPECT_EQ(RowText(3), std::string(80, 'L'));
    ExpectArea(2, 5, 79, 20);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    EXPECT_EQ(ConTextAttr, NormalAttr);
}

// Fewer than six frame characters, or a rectangle with no room inside a
// frame, give an unframed window whose text area is the whole rectangle.
TEST_F(WindowOps, WindowsWithoutRoomOrCharactersForAFrameAreUnframed) {
    struct Case {
        const char* name;
        std::uint8_t x1, y1, x2, y2;
        const char* frame;
    } cases[] = {
        {"five frame characters", 10, 5, 30, 12, "*****"},
        {"two columns", 10, 5, 11, 12, "******"},
        {"two rows", 10, 5, 30, 6, "******"},
        {"one cell", 80, 25, 80, 25, "******"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(VideoMemory, startScreen, sizeof startScreen);
        OpenWindow(5, c.x1, c.y1, c.x2, c.y2, 0x2A, 0x70, CsMake<255>("TITLE"), CsMake<255>(c.frame));
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                int at = ((y - 1) * 80 + (x - 1)) * 2;
                if (inside) {
                    EXPECT_EQ(CharAt(x, y), ' ');
                    EXPECT_EQ(AttrAt(x, y), 0x2A);
                } else if (VideoMemory[at] != startScreen[at] || VideoMemory[at + 1] != startScreen[at + 1]) {
                    ADD_FAILURE() << "outside cell (" << x << ", " << y << ") changed";
                }
            }
        EXPECT_EQ(RootWindow->Next->Framed, 0);
        ExpectArea(c.x1, c.y1, c.x2, c.y2);
        CloseActiveWindow();
        ExpectScreenIs(startScreen);
    }
    EXPECT_EQ(HeapBytesInUse(), startHeap);
}

TEST_F(WindowOps, OpeningAnOpenIdChangesNothing) {
    OpenFramed(2, 5, 5, 30, 15);
    OpenPlain(3, 20, 10, 60, 20);
    Scribble("text", 0x1E, 0x4F);
    Snapshot before = Take();
    std::uint32_t heap = HeapBytesInUse();
    WindowRecord* top = RootWindow->Next;
    OpenWindow(2, 1, 1, 80, 25, 0x70, 0x70, CsMake<255>("X"), CsMake<255>("@@@@@@"));
    ExpectScreenIs(before.Cells);
    EXPECT_EQ(ConWhereX(), before.CursorX);
    EXPECT_EQ(ConWhereY(), before.CursorY);
    EXPECT_EQ(ConTextAttr, before.Attr);
    EXPECT_EQ(RootWindow->Next, top);
    EXPECT_EQ(Order(), "32");
    EXPECT_EQ(HeapBytesInUse(), heap);
}

// Raising the top window changes no cell, but its cursor goes back to where
// it stood when last covered (the text area's top-left if it never was), and
// the attribute is read again from the cell there.
TEST_F(WindowOps, RaisingTheTopWindowRestoresItsSavedCursor) {
    OpenFramed(1, 10, 3, 50, 12);
    ConWrite("never covered");
    Snapshot before = Take();
    ActivateWindow(1);
    ExpectScreenIs(before.Cells);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    EXPECT_EQ(ConTextAttr, AttrAt(11, 4));

    Scribble("covered here", 0x1E, 0x4F);
    int savedX = ConWhereX(), savedY = ConWhereY();
    OpenPlain(2, 60, 20, 70, 22);
    CloseActiveWindow();
    SetTextAttr(0x33);
    ConWrite("\r\nmoved on");
    before = Take();
    ActivateWindow(1);
    ExpectScreenIs(before.Cells);
    EXPECT_EQ(ConWhereX(), savedX);
    EXPECT_EQ(ConWhereY(), savedY);
    EXPECT_EQ(ConTextAttr, 0x4F);
}

TEST_F(WindowOps, RaisingAnIdNotOpenDoesNothing) {
    OpenFramed(3, 10, 3, 50, 12);
    OpenPlain(4, 5, 10, 30, 20);
    Scribble("text", 0x1E, 0x4F);
    Snapshot before = Take();
    for (std::uint8_t id : {0, 1, 200}) {
        ActivateWindow(id);
        ExpectScreenIs(before.Cells);
        EXPECT_EQ(ConWhereX(), before.CursorX);
        EXPECT_EQ(ConWhereY(), before.CursorY);
        EXPECT_EQ(ConTextAttr, before.Attr);
        EXPECT_EQ(Order(), "43");
    }
}

// A raised window comes out whole over the windows above it; closing it then
// shows the others as they were saved, in their old order.
TEST_F(WindowOps, RaiseFromTheMiddleThenClose) {
    OpenFramed(5, 5, 3, 40, 15, " FIVE ");
    Scribble("five", 0x15, 0x51);
    std::string five = Grab(5, 3, 40, 15);
    OpenFramed(6, 20, 8, 60, 20, " SIX ");
    Scribble("six", 0x16, 0x61);
    std::string six = Grab(20, 8, 60, 20);
    OpenFramed(7, 30, 2, 75, 12, " SEVEN ");
    Scribble("seven", 0x17, 0x71);
    std::string seven = Grab(30, 2, 75, 12);
    int sevenX = ConWhereX(), sevenY = ConWhereY();

    ActivateWindow(5);
    EXPECT_EQ(Order(), "576");
    EXPECT_EQ(Grab(5, 3, 40, 15), five);
    EXPECT_EQ(CharAt(75, 2), '#');  // what lies outside window 5 stays
    EXPECT_EQ(CharAt(60, 20), '#');
    ExpectArea(6, 4, 39, 14);
    EXPECT_EQ(ConTextAttr, 0x51);

    CloseActiveWindow();
    EXPECT_EQ(Order(), "76");
    std::uint8_t expected[4000];
    std::memcpy(expected, startScreen, sizeof expected);
    Paint(expected, 20, 8, 60, 20, six);
    Paint(expected, 30, 2, 75, 12, seven);
    ExpectScreenIs(expected);
    ExpectArea(31, 3, 74, 11);
    EXPECT_EQ(ConWhereX(), sevenX);
    EXPECT_EQ(ConWhereY(), sevenY);
    EXPECT_EQ(ConTextAttr, 0x71);
}

TEST_F(WindowOps, ClosingTheOnlyWindowShowsTheStartScreen) {
    OpenFramed(4, 1, 1, 80, 25, " RUN ");
    ConWrite("output of a child program");
    CloseActiveWindow();
    EXPECT_TRUE((RootWindow->Next == RootWindow));
    ExpectScreenIs(startScreen);
    ExpectArea(1, 1, 80, 25);
    EXPECT_EQ(ConWhereX(), 7);
    EXPECT_EQ(ConWhereY(), 9);
    EXPECT_EQ(ConTextAttr, AttrAt(7, 9));
    EXPECT_EQ(HeapBytesInUse(), startHeap);
}

TEST_F(WindowOps, ClosingWithOnlyTheRootLeftDoesNothing) {
    SetTextAttr(0x4F);
    ConWrite("drawn on the root");
    Snapshot before = Take();
    CloseActiveWindow();
    ExpectScreenIs(before.Cells);
    EXPECT_EQ(ConWhereX(), before.CursorX);
    EXPECT_EQ(ConWhereY(), before.CursorY);
    EXPECT_EQ(ConTextAttr, 0x4F);
    EXPECT_TRUE((RootWindow->Next == RootWindow));
    EXPECT_EQ(HeapBytesInUse(), startHeap);
}

// Only saved cells come back: what was drawn over a covered window, or outside
// every window, is gone after the next close.
TEST_F(WindowOps, CloseRepaintsFromSavedCellsOnly) {
    OpenPlain(1, 1, 1, 80, 19);
    ConWrite("listing");
    std::string listing = Grab(1, 1, 80, 19);
    OpenFramed(2, 10, 5, 40, 10);
    ScrWriteText(1, 2, 0x4E, "drawn over the covered listing");
    ScrWriteText(1, 22, 0x4E, "drawn outside every window");
    OpenPlain(3, 50, 15, 70, 18);
    CloseActiveWindow();
    CloseActiveWindow();
    EXPECT_EQ(Grab(1, 1, 80, 19), listing);
    EXPECT_EQ(Grab(1, 20, 80, 25), Grab(1, 20, 80, 25, startScreen));
}

// The screen base is pointed at the composition buffer only while composing:
// afterwards it designates the screen it designated before, at offset 0.
TEST_F(WindowOps, CloseGivesTheScreenBaseBack) {
    for (std::uint8_t mode : {3, 7}) {
        SCOPED_TRACE(int(mode));
        VideoSetMode(mode);
        ScrInit();
        std::uint16_t seg = ScreenSeg;
        OpenFramed(8, 10, 5, 40, 10);
        OpenFramed(9, 20, 8, 50, 15);
        CloseActiveWindow();
        EXPECT_EQ(ScreenSeg, seg);
        EXPECT_EQ(ScreenOfs, 0);
        ScrPutCell(1, 1, 'Q', 0x12);
        EXPECT_EQ(CharAt(1, 1), 'Q');
        CloseActiveWindow();
    }
    EXPECT_EQ(HeapBytesInUse(), startHeap);
}

// A window that comes to the top because the one over it was discarded is
// saved with the discarded window's cursor, which may lie outside its own
// text area. Made current again, it keeps the cursor at its top-left and takes
// the attribute from the cell there, never from a cell off the screen.
TEST_F(WindowOps, CursorSavedOutsideTheTextAreaFallsBackToItsTopLeft) {
    OpenPlain(2, 1, 20, 80, 25);
    SetTextAttr(0x2C);
    ConClear();
    OpenPlain(3, 1, 1, 80, 19);
    ConGotoXY(70, 18);
    DiscardWindow(3);
    OpenPlain(9, 30, 5, 50, 10);
    CloseActiveWindow();
    ExpectArea(1, 20, 80, 25);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    EXPECT_EQ(ConTextAttr, 0x2C);
}
