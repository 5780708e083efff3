// Random sequences of window operations against a small model: the stack
// order as a list of ids, and for every window the cells and cursor that the
// test itself read off the screen when the window was covered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "support/headless_fixture.h"
#include "support/console_area.h"
#include "windows/windows.h"

namespace {

// Corners are one-based and inclusive, so a width is X2 - X1 + 1 and a single cell has X1 == X2.
struct Rect {
    int X1, Y1, X2, Y2;
};

struct ModelWindow {
    Rect R;
    Rect Area;  // the text area
    // Stale while the window is on top; only a window covered by another must match it.
    std::string Saved;  // cells as the screen showed them when last covered
    int CursorX = 1, CursorY = 1;
};

// Copies row by row, two bytes per cell and 80 cells per screen row. A rectangle starting at
// column 3, row 2 begins at byte (80 + 2) * 2 = 164.
std::string Grab(const Rect& r) {
    std::string out;
    for (int y = r.Y1; y <= r.Y2; ++y)
        out.append(reinterpret_cast<const char*>(VideoMemory) + ((y - 1) * 80 + (r.X1 - 1)) * 2,
                   static_cast<std::size_t>((r.X2 - r.X1 + 1) * 2));
    return out;
}

// The inverse of Grab. The string must have been grabbed from a rectangle of the same size,
// because its length is not checked here.
void Paint(std::uint8_t* cells, const Rect& r, const std::string& grabbed) {
    std::size_t width = static_cast<std::size_t>((r.X2 - r.X1 + 1) * 2);
    for (int y = r.Y1; y <= r.Y2; ++y)
        std::memcpy(cells + ((y - 1) * 80 + (r.X1 - 1)) * 2, grabbed.data() + (y - r.Y1) * width, width);
}

Rect ConsoleArea() {
    ConsoleRect c = ConsoleWindowRect();
    return Rect{c.X1, c.Y1, c.X2, c.Y2};
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

// Heap bytes that a block of this size takes, measured on the heap itself.
std::uint32_t HeapCost(std::uint16_t size) {
    std::uint32_t before = HeapBytesInUse();
    void* p = SysGetMem(size);
    std::uint32_t cost = HeapBytesInUse() - before;
    // Giving the block back lets Check call this while it adds up a total and still compare the
    // heap in use afterwards.
    SysFreeMem(p, size);
    return cost;
}

// Each step runs one operation on the real windows and on the model, checking the screen effects
// at once; Check then compares the ring, the console area and the heap.
class Model {
public:
    // Must run after InitWindows and before any window is opened: the screen, cursor and heap use
    // found here become the root's state and the baseline.
    explicit Model(std::mt19937& rng) : rng_(rng) {
        root_.R = Rect{1, 1, 80, 25};
        root_.Area = root_.R;
        root_.Saved = Grab(root_.R);
        root_.CursorX = ConWhereX();
        root_.CursorY = ConWhereY();
        area_ = root_.Area;
        baseHeap_ = HeapBytesInUse();
        recordCost_ = HeapCost(sizeof(WindowRecord));
    }

    // Out of 100 rolls, 30 open, 22 activate, 22 close, 8 discard and 18 draw.
    std::string Step() {
        int pick = Roll(0, 99);
        if (pick < 30) return Open();
        if (pick < 52) return Activate();
        if (pick < 74) return Close();
        if (pick < 82) return Discard();
        return Draw();
    }

    void Check(const std::string& what) {
        SCOPED_TRACE(what);
        std::vector<std::uint8_t> down, up;
        // The size limit ends the walk even if a broken ring never returns to the root. One id too
        // many is enough to make the comparison with order_ fail.
        for (WindowRecord* r = RootWindow->Next; r != RootWindow && down.size() <= order_.size(); r = r->Next) {
            EXPECT_EQ(r->Next->Prev, r);
            EXPECT_EQ(r->Prev->Next, r);
            down.push_back(r->Id);
        }
        for (WindowRecord* r = RootWindow->Prev; r != RootWindow && up.size() <= order_.size(); r = r->Prev)
            up.push_back(r->Id);
        // Following Prev from the root visits the bottom window first, while order_ runs from the
        // top down.
        std::reverse(up.begin(), up.end());
        EXPECT_EQ(down, order_);
        EXPECT_EQ(up, order_);
        EXPECT_EQ(RootWindow->Next->Prev, RootWindow);
        EXPECT_EQ(RootWindow->Prev->Next, RootWindow);
        EXPECT_EQ((RootWindow->Next == RootWindow), order_.empty());
        EXPECT_TRUE(SameRect(ConsoleArea(), area_));
        EXPECT_EQ(ScreenOfs, 0);
        EXPECT_EQ(ScreenSeg, ColorSegment);
        std::uint32_t heap = baseHeap_;
        for (std::uint8_t id : order_) {
            const Rect& r = windows_[id].R;
            // An open window is expected to hold one record and one buffer of two bytes per cell,
            // 4000 bytes for a full screen. Each buffer is measured separately, so any rounding by
            // the heap is counted per block.
            heap += recordCost_ + HeapCost(static_cast<std::uint16_t>((r.X2 - r.X1 + 1) * (r.Y2 - r.Y1 + 1) * 2));
        }
        EXPECT_EQ(HeapBytesInUse(), heap);
    }

    void CloseAll() {
        while (!order_.empty()) Close();
        Check("all closed");
        EXPECT_EQ(HeapBytesInUse(), baseHeap_);
    }

private:
    int Roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    bool IsOpen(std::uint8_t id) const { return std::find(order_.begin(), order_.end(), id) != order_.end(); }
    // The root stands in when no window is open. The reference stays valid while other ids are
    // added, since map insertion does not move entries.
    ModelWindow& Top() { return order_.empty() ? root_ : windows_[order_.front()]; }

    // For operations that must not show: all 80 * 25 cells, the cursor and the attribute stay as
    // they were. Callers leave area_ alone, so Check also demands an unchanged console area.
    void ExpectUnchanged(const std::uint8_t* cells, int cx, int cy, std::uint8_t attr) {
        EXPECT_EQ(std::memcmp(cells, VideoMemory, 4000), 0);
        EXPECT_EQ(ConWhereX(), cx);
        EXPECT_EQ(ConWhereY(), cy);
        EXPECT_EQ(ConTextAttr, attr);
    }

    // The window on top again shows its saved cells, gets its saved cursor
    // (its top-left when that lies outside its text area) and the attribute
    // of the cell under the cursor.
    void ExpectCurrent(const ModelWindow& w) {
        area_ = w.Area;
        int width = w.Area.X2 - w.Area.X1 + 1, height = w.Area.Y2 - w.Area.Y1 + 1;
        // The cursor is relative to the text area. If either coordinate is out of range both go
        // back to 1: with a width of 10, a saved 11,4 becomes 1,1.
        bool fits = w.CursorX >= 1 && w.CursorY >= 1 && w.CursorX <= width && w.CursorY <= height;
        int cx = fits ? w.CursorX : 1, cy = fits ? w.CursorY : 1;
        EXPECT_EQ(Grab(w.R), w.Saved);
        EXPECT_EQ(ConWhereX(), cx);
        EXPECT_EQ(ConWhereY(), cy);
        // Converts to screen coordinates: an area starting at column 5 with cursor column 3 gives
        // column 7.
        int absX = w.Area.X1 + cx - 1, absY = w.Area.Y1 + cy - 1;
        EXPECT_EQ(ConTextAttr, VideoMemory[((absY - 1) * 80 + (absX - 1)) * 2 + 1]);
    }

    // Only eight ids, so sequences often hit one that is already open, or reuse one that was
    // closed.
    std::uint8_t AnyId() { return static_cast<std::uint8_t>(Roll(0, 7)); }

    std::string Open() {
        std::uint8_t id = AnyId();
        int w = Roll(1, 80), h = Roll(1, 25);
        // The limits keep the rectangle on the screen: a width of 80 allows only column 1, a width
        // of 1 allows columns 1 to 80.
        Rect r{Roll(1, 81 - w), Roll(1, 26 - h), 0, 0};
        r.X2 = r.X1 + w - 1;
        r.Y2 = r.Y1 + h - 1;
        static const char* const frames[] = {"", "abcde", "+-+-=|", "******"};
        static const char* const titles[] = {"", " T ", "A TITLE LONGER THAN MOST WINDOWS ARE WIDE ON THIS SCREEN"};
        std::string frame = frames[Roll(0, 3)];
        std::uint8_t areaAttr = static_cast<std::uint8_t>(Roll(1, 255));
        std::string what = "open " + std::to_string(id) + " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) +
                           "-" + std::to_string(r.X2) + "," + std::to_string(r.Y2) + " frame '" + frame + "'";
        std::uint8_t before[4000];
        std::memcpy(before, VideoMemory, sizeof before);
        int cx = ConWhereX(), cy = ConWhereY();
        std::uint8_t attr = ConTextAttr;
        if (IsOpen(id)) {
            OpenWindow(id, static_cast<std::uint8_t>(r.X1), static_cast<std::uint8_t>(r.Y1),
                       static_cast<std::uint8_t>(r.X2), static_cast<std::uint8_t>(r.Y2), areaAttr, 0x1F,
                       CsMake<255>(titles[Roll(0, 2)]), CsMake<255>(frame));
            ExpectUnchanged(before, cx, cy, attr);
            return what + " (already open)";
        }
        // The grab has to come before OpenWindow, which draws over these cells.
        ModelWindow& top = Top();
        top.Saved = Grab(top.R);
        top.CursorX = cx;
        top.CursorY = cy;
        OpenWindow(id, static_cast<std::uint8_t>(r.X1), static_cast<std::uint8_t>(r.Y1),
                   static_cast<std::uint8_t>(r.X2), static_cast<std::uint8_t>(r.Y2), areaAttr, 0x1F,
                   CsMake<255>(titles[Roll(0, 2)]), CsMake<255>(frame));
        ModelWindow& m = windows_[id];
        // Entries stay in windows_ after a close or discard, so a reused id must not inherit its
        // old cells and cursor.
        m = ModelWindow{};
        m.R = r;
        // A frame needs at least six characters and a 3 by 3 rectangle, which leaves one cell of
        // text. Otherwise the text area is the whole rectangle.
        bool framed = frame.size() >= 6 && w >= 3 && h >= 3;
        m.Area = framed ? Rect{r.X1 + 1, r.Y1 + 1, r.X2 - 1, r.Y2 - 1} : r;
        order_.insert(order_.begin(), id);
        area_ = m.Area;
        EXPECT_EQ(ConWhereX(), 1);
        EXPECT_EQ(ConWhereY(), 1);
        EXPECT_EQ(ConTextAttr, areaAttr);
        int notCleared = 0, changedOutside = 0;
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                int at = ((y - 1) * 80 + (x - 1)) * 2;
                bool inArea = x >= m.Area.X1 && x <= m.Area.X2 && y >= m.Area.Y1 && y <= m.Area.Y2;
                bool inRect = x >= r.X1 && x <= r.X2 && y >= r.Y1 && y <= r.Y2;
                // Counting gives one failure with a total instead of up to 2000 separate ones.
                // Frame cells lie in the rectangle but outside the text area, so neither counter
                // includes them.
                if (inArea && (VideoMemory[at] != ' ' || VideoMemory[at + 1] != areaAttr)) ++notCleared;
                bool changed = VideoMemory[at] != before[at] || VideoMemory[at + 1] != before[at + 1];
                if (!inRect && changed) ++changedOutside;
            }
        EXPECT_EQ(notCleared, 0);
        EXPECT_EQ(changedOutside, 0);
        return what;
    }

    std::string Activate() {
        // When windows are open, three rolls in four pick one of them; the rest take any id, which
        // may be closed.
        std::uint8_t id = order_.empty() || Roll(0, 3) == 0 ? AnyId() : order_[static_cast<std::size_t>(
                                                                     Roll(0, static_cast<int>(order_.size()) - 1))];
        std::string what = "activate " + std::to_string(id);
        std::uint8_t before[4000];
        std::memcpy(before, VideoMemory, sizeof before);
        int cx = ConWhereX(), cy = ConWhereY();
        std::uint8_t attr = ConTextAttr;
        if (!IsOpen(id)) {
            ActivateWindow(id);
            ExpectUnchanged(before, cx, cy, attr);
            return what + " (not open)";
        }
        ModelWindow& top = Top();
        top.Saved = Grab(top.R);
        // Activating the window already on top is expected to bring back its stored cursor, not
        // the live one. A window never covered since it opened goes back to 1,1, even after text
        // has moved the cursor.
        if (order_.front() != id) {
            top.CursorX = cx;
            top.CursorY = cy;
        }
        ActivateWindow(id);
        order_.erase(std::find(order_.begin(), order_.end(), id));
        order_.insert(order_.begin(), id);
        ExpectCurrent(windows_[id]);
        return what;
    }

    std::string Close() {
        if (order_.empty()) {
            std::uint8_t before[4000];
            std::memcpy(before, VideoMemory, sizeof before);
            int cx = ConWhereX(), cy = ConWhereY();
            std::uint8_t attr = ConTextAttr;
            CloseActiveWindow();
            ExpectUnchanged(before, cx, cy, attr);
            return "close (only the root)";
        }
        std::string what = "close " + std::to_string(order_.front());
        CloseActiveWindow();
        order_.erase(order_.begin());
        std::uint8_t expected[4000];
        // The root covers the whole screen, so this fills every byte of the buffer before the
        // windows go on top.
        Paint(expected, root_.R, root_.Saved);
        // Painted from the bottom up so that higher windows overwrite lower ones. Text drawn over
        // a window after it was covered is not in its saved cells, so it must vanish here.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            Paint(expected, windows_[*it].R, windows_[*it].Saved);
        }
        EXPECT_EQ(std::memcmp(expected, VideoMemory, 4000), 0);
        ExpectCurrent(Top());
        return what;
    }

    std::string Discard() {
        std::uint8_t id = AnyId();
        std::uint8_t before[4000];
        std::memcpy(before, VideoMemory, sizeof before);
        int cx = ConWhereX(), cy = ConWhereY();
        std::uint8_t attr = ConTextAttr;
        DiscardWindow(id);
        auto it = std::find(order_.begin(), order_.end(), id);
        bool open = it != order_.end();
        if (open) order_.erase(it);
        // Discarding even the top window leaves the screen, cursor and console area alone. The
        // next window down then counts as the top, and can be saved with a cursor that belongs to
        // the discarded area, which is how a stored cursor can fall outside its own area.
        ExpectUnchanged(before, cx, cy, attr);
        return "discard " + std::to_string(id) + (open ? "" : " (not open)");
    }

    // Output in the current window, or text drawn anywhere on the screen.
    std::string Draw() {
        // The model records nothing here, because later steps read the cells and cursor from the
        // screen before covering a window.
        std::string text(static_cast<std::size_t>(Roll(1, 30)), static_cast<char>('A' + Roll(0, 25)));
        std::uint8_t attr = static_cast<std::uint8_t>(Roll(1, 255));
        if (Roll(0, 2) == 0) {
            int x = Roll(1, 80), y = Roll(1, 25);
            // Cells from the start position to the end of the screen: 10 at column 71 of row 25.
            // Longer text is cut to fit.
            int room = (25 - y) * 80 + (81 - x);
            if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
            ScrWriteText(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), attr, text);
            return "draw at " + std::to_string(x) + "," + std::to_string(y);
        }
        SetTextAttr(attr);
        ConWrite(text);
        return "write " + std::to_string(text.size());
    }

    // Held by reference, so the generator must outlive the model.
    std::mt19937& rng_;
    std::vector<std::uint8_t> order_;  // ids from the top down
    // Also holds windows no longer open; order_ decides which are.
    std::map<std::uint8_t, ModelWindow> windows_;
    ModelWindow root_;
    // The console area Check expects. After a discard it can differ from the area of the top
    // window.
    Rect area_;
    std::uint32_t baseHeap_ = 0;
    std::uint32_t recordCost_ = 0;
};

}  // namespace

class WindowStackProperty : public HeadlessTest {};

TEST_F(WindowStackProperty, RandomSequencesKeepTheRingTheScreenAndTheHeap) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Each seed starts from a reset heap and screen. The cells and cursor are set before
        // InitWindows and the model is built after it, so both start from the same root contents.
        HeapReset();
        ConInitWith(&keys);
        ScrInit();
        std::mt19937 rng(seed);
        // Letters repeat every 13 cells and attributes every 251, so the pair repeats only after
        // 3263 cells. No two of the 2000 cells are alike, and a cell restored to the wrong place
        // shows up.
        for (int i = 0; i < 4000; i += 2) {
            VideoMemory[i] = static_cast<std::uint8_t>('a' + i % 26);
            VideoMemory[i + 1] = static_cast<std::uint8_t>(i % 251);
        }
        ConGotoXY(static_cast<int>(seed % 80) + 1, static_cast<int>(seed % 25) + 1);
        InitWindows();
        Model model(rng);
        for (int step = 1; step <= 300 && !HasFailure(); ++step) {
            std::string what = model.Step();
            model.Check("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
        }
        // After a failure the model and the real windows may disagree, so closing the rest would
        // only add follow-on errors.
        if (HasFailure()) break;
        model.CloseAll();
    }
}
