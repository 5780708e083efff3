// The renderer over real terminal descriptions: from a cleared terminal, a
// chain of random frames is rendered one after the other, the bytes fed to
// libvterm, and after each the emulated terminal must show that frame, cell
// for cell (glyph, colours, attributes) and with its cursor. The frames mix
// runs of blanks (for the erases), runs of one attribute, any byte, cells in
// the terminal's own colours, changes at the first and last columns and rows,
// blocks of rows moved up or down by one to five rows with some of the moved
// rows changed too, and now and then a whole new screen. While a frame is
// drawn, no row that stays the same may show anything else for a moment.

#include "platform/terminal/term_render.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_cp437.h"

namespace {

struct Collect final : TermSink {
    std::string Bytes;
    void Put(const char* bytes, std::size_t length) override { Bytes.append(bytes, length); }
};

std::string Difference(const TermCaps& caps, const TermCell& want, const VTermScreenCell& got);

// The emulated terminal, its cursor's visibility taken from its callbacks.
// Each change of its cells is watched: a row marked steady that then shows
// anything but its cells of the frame is noted, the first time.
class Emulated {
public:
    Emulated(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulated*>(user)->cursorVisible_ = value->boolean != 0;
            return 1;
        };
        callbacks_.damage = [](VTermRect rect, void* user) {
            static_cast<Emulated*>(user)->Damaged(rect);
            return 1;
        };
        // Rows moved up or down counted, then left to libvterm, which
        // reports the moved cells as damage.
        callbacks_.moverect = [](VTermRect dest, VTermRect src, void* user) {
            if (dest.start_row != src.start_row) ++static_cast<Emulated*>(user)->rowMoves_;
            return 0;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulated() { vterm_free(vt_); }
    Emulated(const Emulated&) = delete;
    Emulated& operator=(const Emulated&) = delete;

    // A repeat of the character before (CSI n b, which the renderer sends only
    // after a one-byte glyph) is carried out here: libvterm 0.1 gets the
    // cursor wrong after one.
    void Feed(const std::string& bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::size_t end = i + 2;
            while (bytes[i] == '\x1b' && end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
            if (bytes[i] == '\x1b' && i > 0 && i + 1 < bytes.size() && bytes[i + 1] == '[' && end < bytes.size() &&
                end > i + 2 && bytes[end] == 'b') {
                out.append(static_cast<std::size_t>(std::stoi(bytes.substr(i + 2, end - i - 2))), bytes[i - 1]);
                i = end;
                continue;
            }
            out += bytes[i];
        }
        vterm_input_write(vt_, out.data(), out.size());
    }
    VTermScreenCell Cell(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        return cell;
    }
    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool CursorVisible() const { return cursorVisible_; }

    // The rows of frame that must show it throughout the next feed.
    void Watch(const TermCaps& caps, const TermFrame& frame, std::vector<bool> steady) {
        caps_ = &caps;
        frame_ = &frame;
        steady_ = std::move(steady);
    }
    const std::string& Disturbed() const { return disturbed_; }
    int RowMoves() const { return rowMoves_; }

private:
    void Damaged(VTermRect rect) {
        if (frame_ == nullptr || !disturbed_.empty()) return;
        for (int row = rect.start_row; row < rect.end_row; ++row) {
            if (row >= static_cast<int>(steady_.size()) || !steady_[static_cast<std::size_t>(row)]) continue;
            for (int col = rect.start_col; col < rect.end_col; ++col) {
                std::string why = Difference(*caps_, frame_->At(row, col), Cell(row, col));
                if (!why.empty()) {
                    disturbed_ = "row " + std::to_string(row) + ", column " + std::to_string(col) + why;
                    return;
                }
            }
        }
    }

    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
    const TermCaps* caps_ = nullptr;
    const TermFrame* frame_ = nullptr;
    std::vector<bool> steady_;
    std::string disturbed_;
    int rowMoves_ = 0;
};

std::string Utf8Of(std::uint32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

// Where the emulated cell differs from what the frame's cell must look like;
// empty when it does not.
std::string Difference(const TermCaps& caps, const TermCell& want, const VTermScreenCell& got) {
    std::string wantGlyph(caps.Glyph[want.Ch], caps.GlyphLength[want.Ch]);
    std::string gotGlyph = got.chars[0] == 0 ? " " : Utf8Of(got.chars[0]);
    TermLook look = want.Painted ? TermLookOf(want.Attr, caps.Colours) : TermLook{-1, -1, false, false, false};
    auto colourIs = [](const VTermColor& colour, int index, bool foreground) {
        if (index < 0) return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
        return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == index;
    };
    bool blank = wantGlyph == " ";
    std::string why;
    if (gotGlyph != wantGlyph) why += " glyph '" + gotGlyph + "' not '" + wantGlyph + "'";
    // A blank shows no foreground.
    if (!blank && !colourIs(got.fg, look.Fg, true)) why += " foreground";
    if (!colourIs(got.bg, look.Bg, false)) why += " background";
    if (!blank && (got.attrs.bold != 0) != look.Bold) why += " bold";
    if ((got.attrs.reverse != 0) != look.Reverse) why += " reverse";
    if (!blank && (got.attrs.underline != 0) != look.Underline) why += " underline";
    return why;
}

// A block of one to five rows fewer than it holds moved up or down by one to
// five, the rows it brings in blank, in the terminal's own colours or an
// attribute's; whether blanks of this attribute show the same as those in
// the terminal's own colours is each terminal's matter. Returns the rows
// changed besides, few.
int Shift(std::mt19937& random, TermFrame& frame) {
    int count = 1 + static_cast<int>(random() % 5);
    int height = count + 1 + static_cast<int>(random() % (frame.Rows - count - 1));
    int top = static_cast<int>(random() % (frame.Rows - height + 1));
    if (random() % 4 == 0) top = frame.Rows - height;  // down to the last row
    bool up = random() % 2 == 0;
    std::vector<TermCell> block(&frame.At(top, 0), &frame.At(top, 0) + height * frame.Cols);
    TermCell blank{' ', static_cast<std::uint8_t>(random() % 2 == 0 ? 0x07 : random()), random() % 3 != 0};
    for (int row = 0; row < height; ++row) {
        int from = up ? row + count : row - count;
        for (int col = 0; col < frame.Cols; ++col) {
            frame.At(top + row, col) = from >= 0 && from < height
                                           ? block[static_cast<std::size_t>(from * frame.Cols + col)]
                                           : blank;
        }
    }
    return static_cast<int>(random() % 4);
}

// A random next frame from the one before.
void Change(std::mt19937& random, TermFrame& frame) {
    int cells = frame.Rows * frame.Cols;
    if (random() % 8 == 0) {
        auto attr = static_cast<std::uint8_t>(random());
        bool own = random() % 4 == 0;
        for (int i = 0; i < cells; ++i) frame.Cells[i] = TermCell{' ', attr, !own};
    }
    int runs = random() % 3 == 0 ? Shift(random, frame) : 1 + static_cast<int>(random() % 12);
    for (int run = 0; run < runs; ++run) {
        int row = static_cast<int>(random() % frame.Rows);
        static const int edges[] = {0, 1, 2, -3, -2, -1};
        int col = random() % 3 == 0 ? edges[random() % 6] : static_cast<int>(random() % frame.Cols);
        if (col < 0) col += frame.Cols;
        if (random() % 6 == 0) row = frame.Rows - 1;
        int length = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 120 : 14));
        int kind = static_cast<int>(random() % 4);  // blanks, text, any byte, the terminal's own
        auto attr = static_cast<std::uint8_t>(random());
        bool oneAttr = random() % 3 != 0;
        for (int i = row * frame.Cols + col; i < row * frame.Cols + col + length && i < cells; ++i) {
            std::uint8_t ch = kind == 0 ? ' ' : kind == 2 ? static_cast<std::uint8_t>(random())
                                                        : static_cast<std::uint8_t>(" abcXYZ0"[random() % 8]);
            frame.Cells[i] = TermCell{ch, oneAttr ? attr : static_cast<std::uint8_t>(random()), kind != 3};
        }
    }
    frame.CursorVisible = random() % 3 != 0;
    frame.CursorRow = static_cast<int>(random() % frame.Rows);
    frame.CursorCol = static_cast<int>(random() % frame.Cols);
}

struct Terminal {
    const char* Type;
    bool Utf8;
    const char* NoColor;
};

class TermRenderTable : public ::testing::TestWithParam<Terminal> {};

TEST_P(TermRenderTable, EveryFrameRenderedAfterAnotherIsShownCellForCell) {
    const Terminal& terminal = GetParam();
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(TermUseType(terminal.Type, STDERR_FILENO)) << terminal.Type << " has no description here";
    auto caps = std::make_unique<TermCaps>(TermReadCaps(terminal.Utf8, terminal.NoColor));
    for (int size = 0; size < 2; ++size) {
        int rows = size == 0 ? 25 : 24;
        int cols = size == 0 ? 80 : 81;
        Emulated emulated(rows, cols);
        auto shown = std::make_unique<TermShown>();
        auto next = std::make_unique<TermFrame>();
        next->Rows = next->ScreenRows = rows;
        next->Cols = next->ScreenCols = cols;
        Collect out;
        TermRenderClear(*caps, *shown, rows, cols, out);
        std::mt19937 random(20261224u + static_cast<unsigned>(size));
        for (int round = 0; round < 90; ++round) {
            Change(random, *next);
            std::vector<bool> steady(static_cast<std::size_t>(rows), true);
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < cols; ++col) {
                    if (!(shown->Frame.At(row, col) == next->At(row, col))) steady[static_cast<std::size_t>(row)] = false;
                }
            }
            emulated.Watch(*caps, *next, std::move(steady));
            TermRender(*caps, *shown, *next, out);
            emulated.Feed(out.Bytes);
            out.Bytes.clear();
            ASSERT_EQ(emulated.Disturbed(), "") << terminal.Type << " " << rows << "x" << cols << " round " << round
                                                << ": a row that stays the same changed while drawn";
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < cols; ++col) {
                    std::string why = Difference(*caps, next->At(row, col), emulated.Cell(row, col));
                    ASSERT_EQ(why, "") << terminal.Type << " " << rows << "x" << cols << " round " << round
                                       << ", row " << row << ", column " << col;
                }
            }
            bool hides = caps->Civis[0] != '\0';
            if (next->CursorVisible || !hides) {
                VTermPos cursor = emulated.Cursor();
                ASSERT_EQ(cursor.row, next->CursorRow) << terminal.Type << " round " << round;
                ASSERT_EQ(cursor.col, next->CursorCol) << terminal.Type << " round " << round;
            }
            if (hides) {
                ASSERT_EQ(emulated.CursorVisible(), next->CursorVisible) << terminal.Type << " round " << round;
            }
        }
        // Every terminal of the table scrolls one way or the other.
        EXPECT_GT(emulated.RowMoves(), 0) << terminal.Type << " " << rows << "x" << cols << ": the terminal never scrolled";
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TermRenderTable,
                         ::testing::Values(Terminal{"xterm-256color", true, nullptr},
                                           Terminal{"xterm-256color", false, "1"}, Terminal{"screen", true, nullptr},
                                           Terminal{"tmux-256color", true, nullptr}, Terminal{"linux", true, nullptr},
                                           Terminal{"vt100", false, nullptr}, Terminal{"ansi", true, nullptr},
                                           Terminal{"rxvt-unicode", true, nullptr}),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                             std::string name = info.param.Type;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name + (info.param.Utf8 ? "" : "_ascii") + (info.param.NoColor ? "_mono" : "");
                         });

// What a small update sends: a move of the listing's highlight from one entry
// to the next is the two entries' text (their blanks repeated), one step to
// each, one change of colours, and nothing after.
TEST(TermRender, AHighlightMovedSendsTheTwoEntriesWithOneStepEachAndOneChangeOfColours) {
    ASSERT_TRUE(TermUseType("xterm-256color", STDERR_FILENO));
    auto caps = std::make_unique<TermCaps>(TermReadCaps(true, nullptr));
    auto shown = std::make_unique<TermShown>();
    auto next = std::make_unique<TermFrame>();
    next->Rows = next->ScreenRows = 25;
    next->Cols = next->ScreenCols = 80;
    for (TermCell& cell : next->Cells) cell = TermCell{' ', 0x07, true};
    auto entry = [&](int col, std::uint8_t attr) {
        const char* text = "F001.TXT       1";
        for (int i = 0; text[i] != '\0'; ++i) next->At(2, col + i) = TermCell{static_cast<std::uint8_t>(text[i]), attr, true};
    };
    entry(27, 0x07);
    entry(52, 0x07);
    Collect out;
    TermRenderClear(*caps, *shown, 25, 80, out);
    TermRender(*caps, *shown, *next, out);
    entry(27, 0x70);  // the highlight written last, as a move leaves it
    TermRender(*caps, *shown, *next, out);
    out.Bytes.clear();
    entry(27, 0x07);
    entry(52, 0x70);
    TermRender(*caps, *shown, *next, out);
    // The new highlight first, in the colours in use, then the old one's.
    EXPECT_EQ(out.Bytes, "\x1b[9CF001.TXT \x1b[6b1\x1b[28G\x1b[37;40mF001.TXT \x1b[6b1");
}

// A value of T on anonymous pages of its own, constructed. HandBackFrom
// gives back every page from the one after a byte of it: those pages hold
// zeros, the value of the cells there, so a page that shows as resident
// afterwards is one that was written or read since.
template <class T>
class OnOwnPages {
public:
    OnOwnPages() {
        void* pages = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(pages);
        value_ = new (base_) T();
    }
    void HandBackFrom(const void* used) {
        std::size_t offset = static_cast<std::size_t>(static_cast<const unsigned char*>(used) - base_);
        used_ = (offset + Page - 1) / Page * Page;
        madvise(base_ + used_, Bytes - used_, MADV_DONTNEED);
    }
    ~OnOwnPages() {
        if (base_ == nullptr) return;
        value_->~T();
        munmap(base_, Bytes);
    }
    OnOwnPages(const OnOwnPages&) = delete;
    OnOwnPages& operator=(const OnOwnPages&) = delete;

    T* Value() const { return value_; }
    // The pages past the used bytes that are resident now.
    int PagesTouchedBeyond() const {
        std::vector<unsigned char> resident((Bytes + Page - 1) / Page);
        if (mincore(base_, Bytes, resident.data()) != 0) return -1;
        int touched = 0;
        for (std::size_t page = used_ / Page; page < resident.size(); ++page) touched += resident[page] & 1;
        return touched;
    }

private:
    static constexpr std::size_t Page = 4096;
    static constexpr std::size_t Bytes = (sizeof(T) + Page - 1) / Page * Page;
    unsigned char* base_ = nullptr;
    T* value_ = nullptr;
    std::size_t used_ = 0;
};

// A drawing touches only the cells in use of the frame shown, also when it
// weighs a scroll against drawing without one: the frames are large enough
// for any terminal, and their untouched pages cost no memory.
TEST(TermRender, AScrolledDrawingTouchesOnlyTheCellsInUse) {
    ASSERT_TRUE(TermUseType("xterm-256color", STDERR_FILENO));
    auto caps = std::make_unique<TermCaps>(TermReadCaps(true, nullptr));
    constexpr int Rows = 25;
    constexpr int Cols = 80;
    OnOwnPages<TermShown> shown;
    ASSERT_NE(shown.Value(), nullptr);
    shown.HandBackFrom(&shown.Value()->Frame.Cells[Rows * Cols]);
    auto next = std::make_unique<TermFrame>();
    next->Rows = next->ScreenRows = Rows;
    next->Cols = next->ScreenCols = Cols;
    // Lines of text from line first on rows 0 to 17, a fixed last row.
    auto lines = [&](int first) {
        for (int row = 0; row < Rows; ++row) {
            for (int col = 0; col < Cols; ++col) {
                char ch = row < 18 ? static_cast<char>('A' + (first + row + col) % 26) : '*';
                next->At(row, col) = TermCell{static_cast<std::uint8_t>(ch), 0x07, true};
            }
        }
    };
    Collect out;
    TermRenderClear(*caps, *shown.Value(), Rows, Cols, out);
    lines(0);
    TermRender(*caps, *shown.Value(), *next, out);
    std::size_t scrolls = 0;
    for (int first = 1; first <= 3; ++first) {
        lines(first);
        out.Bytes.clear();
        TermRender(*caps, *shown.Value(), *next, out);
        scrolls += out.Bytes.find("\x1b[1;18r") != std::string::npos ? 1 : 0;
        for (int row = 0; row < Rows; ++row) {
            for (int col = 0; col < Cols; ++col) ASSERT_TRUE(shown.Value()->Frame.At(row, col) == next->At(row, col));
        }
    }
    EXPECT_EQ(scrolls, 3u) << "each drawing scrolls the lines";
    EXPECT_EQ(shown.PagesTouchedBeyond(), 0);
}

// What a scroll of the listing sends: Down on its last line moves its rows
// up by one, in a scrolling region that leaves the command window below
// alone and is the whole screen again at once; then only what still differs.
// The last line stays where it is, since the new one differs from it only in
// the digits (the highlight stays on its first entry): the region is lines 1
// to 18, and the line it brings in, 18, is the old last line written again.
TEST(TermRender, AListingScrolledByOneLineSendsTheScrollAndTheNewLineOnly) {
    ASSERT_TRUE(TermUseType("xterm-256color", STDERR_FILENO));
    auto caps = std::make_unique<TermCaps>(TermReadCaps(true, nullptr));
    auto shown = std::make_unique<TermShown>();
    auto next = std::make_unique<TermFrame>();
    next->Rows = next->ScreenRows = 25;
    next->Cols = next->ScreenCols = 80;
    // The listing from line first, entry selected highlighted, three entries
    // a line; below it the command window's frame.
    auto listing = [&](int first, int selected) {
        for (TermCell& cell : next->Cells) cell = TermCell{' ', 0x07, true};
        for (int row = 0; row < 19; ++row) {
            for (int column = 0; column < 3; ++column) {
                int entry = (first + row) * 3 + column;
                char text[24];
                std::snprintf(text, sizeof text, "F%03d.TXT       %d", entry, entry % 10);
                auto attr = static_cast<std::uint8_t>(entry == selected ? 0x70 : 0x07);
                for (int i = 0; text[i] != '\0'; ++i) {
                    next->At(row, column * 25 + (column > 0 ? 2 : 0) + i) =
                        TermCell{static_cast<std::uint8_t>(text[i]), attr, true};
                }
            }
        }
        for (int col = 0; col < 80; ++col) next->At(19, col) = next->At(24, col) = TermCell{'*', 0x07, true};
        for (int row = 20; row < 24; ++row) next->At(row, 0) = next->At(row, 79) = TermCell{'*', 0x07, true};
    };
    Collect out;
    TermRenderClear(*caps, *shown, 25, 80, out);
    listing(0, 54);
    TermRender(*caps, *shown, *next, out);
    Emulated emulated(25, 80);
    emulated.Feed(out.Bytes);
    out.Bytes.clear();
    listing(1, 57);
    TermRender(*caps, *shown, *next, out);
    emulated.Feed(out.Bytes);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(Difference(*caps, next->At(row, col), emulated.Cell(row, col)), "") << row << "," << col;
        }
    }
    EXPECT_EQ(out.Bytes,
              "\x1b[1;18r\x1b[18;1H\n\x1b[1;25r"
              "\x1b[18;1HF054.TXT\x1b[7C4\x1b[28GF055.TXT\x1b[7C5\x1b[9CF056.TXT\x1b[7C6"
              "\x1b[19;4H\x1b[30;47m7\x1b[16G7\x1b[31G\x1b[37;40m8\x1b[43G8\x1b[56G9\x1b[68G9");
}

}  // namespace
