#include "platform/console/console.h"

#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/memory/video.h"

std::uint8_t ConTextAttr = NormalAttr;

namespace {

constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::uint8_t CursorOffBit = 0x20;

// The device before one is given, or when none is: it shows nothing and has
// no keyboard, so a key read from it ends the program instead of waiting for
// ever, while a look without waiting finds no key. The console therefore
// always has a device and never tests for one.
class NoDevice final : public ConsoleBackend {
public:
    bool KeyReady(bool mayBlock) override { return mayBlock; }
    PcKey TakeKey() override { SysTerminate(1); }
    void Present(bool, const ConFrame&) override {}
    void Bell() override {}
    void HandToChild() override {}
    void TakeBackFromChild() override {}
};

NoDevice noDevice;
ConsoleBackend* backend = &noDevice;

// The console's state, reset by assignment when it starts on a device.
struct ConState {
    // The active window, in absolute 1-based cells.
    int WinX1 = 1, WinY1 = 1, WinX2 = ScreenWidth, WinY2 = ScreenHeight;
    // The cells and the cursor (absolute, 1-based), as the device is given them.
    ConFrame Frame{VideoMemory, ConCursorState{1, 1, true, 6, 7}};
    int PendingScan = -1;  // second half of an extended key
    // The key a look took from the device (to see whether it was pasted),
    // until a read takes it.
    bool KeyHeld = false;
    PcKey HeldKey{};
    std::uint32_t WritesAtLastPoll = ~0u;    // VideoWriteCount seen by the previous poll
    std::uint32_t WritesAtLastOutput = ~0u;  // VideoWriteCount after the console's own output
    // The device's last answer to a look without waiting was no, given at
    // this count of its input changes: the no stands until the count moves.
    bool DeviceSaidNoKey = false;
    std::uint32_t InputChangesAtNo = 0;
    // Keys given ahead of the device's (ConTypeAhead), read from TypeAheadAt on.
    char TypeAhead[ConLineMax + 1]{};
    std::size_t TypeAheadLength = 0;
    std::size_t TypeAheadAt = 0;
    int WritesUntilPresent = 0;  // writes before output is handed over again
};

ConState con;

std::uint8_t* Cell(int x, int y) {
    return VideoMemory + ((y - 1) * ScreenWidth + (x - 1)) * 2;
}

// Output is handed to the device, which shows it at most every 20 ms, only
// every so many writes: a file typed a character at a time costs a count per
// character, not a call. The calls still come microseconds apart, and a
// console that waits for a key shows everything first.
constexpr int WritesPerPresent = 256;

void HandOutput() {
    con.WritesUntilPresent = WritesPerPresent;
    backend->Present(false, con.Frame);
}

void NoteOutput() {
    ++VideoWriteCount;
    con.WritesAtLastOutput = VideoWriteCount;
    if (--con.WritesUntilPresent <= 0) HandOutput();
}

// Moves the bytes of one row of the window to the row above. The two rows
// are a screen line apart, so they never overlap, and the row is copied in
// 16-byte pieces the compiler does inline, the last piece ending at the row's
// end: a library call per row costs more than the copy itself when a typed
// file scrolls at every line.
void CopyRowUp(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
    constexpr std::size_t Piece = 16;
    if (bytes < Piece) {
        std::memcpy(dst, src, bytes);
        return;
    }
    for (std::size_t i = 0; i + Piece < bytes; i += Piece) std::memcpy(dst + i, src + i, Piece);
    std::memcpy(dst + bytes - Piece, src + bytes - Piece, Piece);
}

void ScrollWindowUp() {
    int width = con.WinX2 - con.WinX1 + 1;
    std::size_t bytes = static_cast<std::size_t>(width) * 2;
    for (int y = con.WinY1; y < con.WinY2; ++y) CopyRowUp(Cell(con.WinX1, y), Cell(con.WinX1, y + 1), bytes);
    std::uint8_t* last = Cell(con.WinX1, con.WinY2);
    for (int i = 0; i < width; ++i) {
        last[i * 2] = ' ';
        last[i * 2 + 1] = ConTextAttr;
    }
}

void LineFeed() {
    if (con.Frame.Cursor.Y < con.WinY2) {
        ++con.Frame.Cursor.Y;
    } else {
        ScrollWindowUp();
    }
}

constexpr std::uint8_t CrByte = 13;
constexpr std::uint8_t LfByte = 10;
constexpr std::uint8_t BsByte = 8;
constexpr std::uint8_t BelByte = 7;

bool IsControl(std::uint8_t ch) {
    return ch == CrByte || ch == LfByte || ch == BsByte || ch == BelByte;
}

void PutControl(std::uint8_t ch) {
    switch (ch) {
    case CrByte:
        con.Frame.Cursor.X = con.WinX1;
        break;
    case LfByte:
        LineFeed();
        break;
    case BsByte:
        if (con.Frame.Cursor.X > con.WinX1) --con.Frame.Cursor.X;
        break;
    default:
        backend->Bell();
        break;
    }
}

// Writes one byte with the console's meaning of control bytes; no break check.
// Inlined into the write of a single character: typing a file goes through
// it once a byte.
[[gnu::always_inline]] inline void PutByte(std::uint8_t ch) {
    if (ch <= CrByte && IsControl(ch)) {
        PutControl(ch);
        return;
    }
    std::uint8_t* cell = Cell(con.Frame.Cursor.X, con.Frame.Cursor.Y);
    cell[0] = ch;
    cell[1] = ConTextAttr;
    if (con.Frame.Cursor.X < con.WinX2) {
        ++con.Frame.Cursor.X;
    } else {
        con.Frame.Cursor.X = con.WinX1;
        LineFeed();
    }
}

void PutBytes(std::string_view text) {
    for (char c : text) PutByte(static_cast<std::uint8_t>(c));
    NoteOutput();
}

[[noreturn]] void EndOnBreak() {
    BreakRequested = 0;
    PutBytes("^C\r\n");
    backend->Present(true, con.Frame);
    SysTerminate(255);
}

// Ctrl-Break ends the program at the next key read or console output.
void CheckBreak() {
    if (BreakRequested != 0) EndOnBreak();
}

// Removes the character echoed last from the screen during line input.
void EraseEchoed() {
    if (con.Frame.Cursor.X > con.WinX1) {
        --con.Frame.Cursor.X;
    } else if (con.Frame.Cursor.Y > con.WinY1) {
        con.Frame.Cursor.X = con.WinX2;
        --con.Frame.Cursor.Y;
    } else {
        return;
    }
    std::uint8_t* cell = Cell(con.Frame.Cursor.X, con.Frame.Cursor.Y);
    cell[0] = ' ';
    cell[1] = ConTextAttr;
}

}  // namespace

void ConInitWith(ConsoleBackend* device) {
    backend = device != nullptr ? device : &noDevice;
    con = ConState{};
    ConTextAttr = NormalAttr;
    // A break that came before the console started (while the terminal was
    // being set up) is kept: it ends the program at the first output.
    for (int i = 0; i < ScreenBytes; i += 2) {
        VideoMemory[i] = ' ';
        VideoMemory[i + 1] = NormalAttr;
    }
    NoteOutput();
}

ConsoleBackend* ConBackend() {
    return backend;
}

void ConSetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > ScreenWidth || y2 > ScreenHeight || x1 > x2 || y1 > y2) return;
    con.WinX1 = x1, con.WinY1 = y1, con.WinX2 = x2, con.WinY2 = y2;
    con.Frame.Cursor.X = x1, con.Frame.Cursor.Y = y1;
    NoteOutput();
}

void ConClear() {
    CheckBreak();
    for (int y = con.WinY1; y <= con.WinY2; ++y) {
        for (int x = con.WinX1; x <= con.WinX2; ++x) {
            std::uint8_t* cell = Cell(x, y);
            cell[0] = ' ';
            cell[1] = ConTextAttr;
        }
    }
    con.Frame.Cursor.X = con.WinX1, con.Frame.Cursor.Y = con.WinY1;
    NoteOutput();
}

void ConGotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > con.WinX2 - con.WinX1 + 1 || y > con.WinY2 - con.WinY1 + 1) return;
    con.Frame.Cursor.X = con.WinX1 + x - 1;
    con.Frame.Cursor.Y = con.WinY1 + y - 1;
    NoteOutput();
}

int ConWhereX() {
    return con.Frame.Cursor.X - con.WinX1 + 1;
}

int ConWhereY() {
    return con.Frame.Cursor.Y - con.WinY1 + 1;
}

ConOrigin ConWindowOrigin() {
    return ConOrigin{con.WinX1 - 1, con.WinY1 - 1};
}

void ConWrite(std::string_view text) {
    CheckBreak();
    PutBytes(text);
}

void ConWriteChar(std::uint8_t ch) {
    CheckBreak();
    PutByte(ch);
    NoteOutput();
}

void ConWriteInt(std::int64_t value) {
    char text[24];
    int len = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    ConWrite(std::string_view(text, static_cast<std::size_t>(len)));
}

void ConWriteReal(double value) {
    // Infinity and NaN have no digits to show: they are written as zero, and
    // so is a value that rounds to zero, never as "-0.00".
    if (!std::isfinite(value) || std::fabs(value) < 0.005) value = 0.0;
    // Room for the largest double in fixed notation: 309 digits, sign, point, two decimals.
    char text[320];
    int len = std::snprintf(text, sizeof text, "%.2f", value);
    if (len < 0) return;
    std::string_view written(text, std::min(static_cast<std::size_t>(len), sizeof text - 1));
    // printf writes the decimal separator of the numeric locale, which may be
    // a comma or more than one byte; the console's is always a point.
    std::string_view separator = std::localeconv()->decimal_point;
    std::size_t at = separator.empty() ? std::string_view::npos : written.rfind(separator);
    std::string_view whole = written.substr(0, at);
    std::string_view decimals = at == std::string_view::npos ? "" : written.substr(at + separator.size());
    constexpr std::size_t Width = 5;  // right-aligned in at least five columns
    for (std::size_t n = whole.size() + 1 + decimals.size(); n < Width; ++n) ConWrite(" ");
    ConWrite(whole);
    ConWrite(".");
    ConWrite(decimals);
}

void ConWriteLn() {
    ConWrite("\r\n");
}

namespace {

// Hands the device what is new and asks it for a key, which it may wait for
// when the console is idle, and holds the key for the read (a key already
// held is the answer). Without
// takePasted a pasted key is dropped and the device asked again without
// waiting: pasted text is no key outside line input, so it ends no wait and
// pauses no output. The console's own output hands itself over; cells
// written by other means since then are handed over here. Kept out of line,
// so the quick no of ConKeyPressed inlines into the loop that types.
[[gnu::noinline]] bool AskDevice(bool idle, bool takePasted) {
    if (idle || VideoWriteCount != con.WritesAtLastOutput) backend->Present(idle, con.Frame);
    if (con.KeyHeld) return true;
    if (con.TypeAheadAt < con.TypeAheadLength) {
        con.HeldKey = PcKey{static_cast<std::uint8_t>(con.TypeAhead[con.TypeAheadAt++]), 0};
        // The answer shows, as a typed one does, before its Enter acts on it.
        if (con.HeldKey.Ch == KeyEnter) backend->Present(true, con.Frame);
        con.KeyHeld = true;
        return true;
    }
    for (;;) {
        bool ready = backend->KeyReady(idle);
        con.DeviceSaidNoKey = !idle && !ready;
        con.InputChangesAtNo = backend->InputChanges();
        CheckBreak();
        if (!ready) return false;
        con.HeldKey = backend->TakeKey();
        if (takePasted || !con.HeldKey.Pasted) break;
        idle = false;
    }
    con.KeyHeld = true;
    return true;
}

inline bool KeyWaiting(bool takePasted) {
    CheckBreak();
    if (con.PendingScan >= 0) return true;
    bool idle = VideoWriteCount == con.WritesAtLastPoll;
    con.WritesAtLastPoll = VideoWriteCount;
    // Right after the console's own output, the look that follows each
    // character of a typed file: the device's no stands until it takes in input.
    if (!idle && VideoWriteCount == con.WritesAtLastOutput && con.DeviceSaidNoKey &&
        backend->InputChanges() == con.InputChangesAtNo) {
        return false;
    }
    return AskDevice(idle, takePasted);
}

// Waits for a key; the first poll without output since the previous one may
// block.
std::uint8_t ReadKey(bool takePasted) {
    CheckBreak();
    if (con.PendingScan >= 0) {
        std::uint8_t scan = static_cast<std::uint8_t>(con.PendingScan);
        con.PendingScan = -1;
        return scan;
    }
    while (!KeyWaiting(takePasted)) {
    }
    con.KeyHeld = false;
    if (con.HeldKey.Ch == 0) con.PendingScan = con.HeldKey.Scan;
    return con.HeldKey.Ch;
}

}  // namespace

// Pasted text is typed here, and only here.
int ConReadLine(char* out, int most) {
    int len = 0;
    for (;;) {
        std::uint8_t key = ReadKey(true);
        if (key == 0) {
            ReadKey(true);  // an extended key means nothing to line input
        } else if (key == KeyEnter) {
            break;
        } else if (key == KeyBackspace) {
            if (len > 0) {
                --len;
                EraseEchoed();
                NoteOutput();
            }
        } else if (key == KeyEsc) {
            for (; len > 0; --len) EraseEchoed();
            NoteOutput();
        } else if (key >= 32 && len < most) {
            out[len++] = static_cast<char>(key);
            PutByte(key);
            NoteOutput();
        }
    }
    PutBytes("\r\n");
    return len;
}

std::uint8_t ConReadChar() {
    char line[ConLineMax];
    int len = ConReadLine(line);
    return len == 0 ? KeyEnter : static_cast<std::uint8_t>(line[0]);
}

void ConFlush() {
    backend->Present(true, con.Frame);
}

void ConTypeAhead(std::string_view keys) {
    con.TypeAheadLength = 0;
    con.TypeAheadAt = 0;
    for (char c : keys) {
        auto ch = static_cast<std::uint8_t>(c);
        if ((ch >= 32 || ch == KeyEnter) && con.TypeAheadLength < sizeof con.TypeAhead) con.TypeAhead[con.TypeAheadLength++] = c;
    }
}

void ConShowWhere(std::string_view title, std::string_view status) {
    char shown[2][256];
    std::string_view texts[2] = {title, status};
    std::size_t lengths[2] = {};
    for (int t = 0; t < 2; ++t) {
        for (char c : texts[t]) {
            if (lengths[t] == sizeof shown[t]) break;
            auto ch = static_cast<std::uint8_t>(c);
            shown[t][lengths[t]++] = ch >= 0x20 && ch < 0x7F ? c : '?';
        }
    }
    backend->ShowWhere(std::string_view(shown[0], lengths[0]), std::string_view(shown[1], lengths[1]));
}

bool ConKeyPressed() {
    return KeyWaiting(false);
}

std::uint8_t ConReadKey() {
    return ReadKey(false);
}

bool ConEscTyped() {
    // Presenting takes in the input that waits, and acts on signals.
    backend->Present(true, con.Frame);
    CheckBreak();
    bool esc = false;
    con.PendingScan = -1;
    for (;;) {
        if (!con.KeyHeld) {
            if (!backend->KeyReady(false)) break;
            con.HeldKey = backend->TakeKey();
        }
        con.KeyHeld = false;
        if (con.HeldKey.Ch == KeyEsc && !con.HeldKey.Pasted) esc = true;
    }
    con.DeviceSaidNoKey = false;
    CheckBreak();
    return esc;
}

void ConSetCursorType(std::uint8_t startLine, std::uint8_t endLine) {
    con.Frame.Cursor.StartLine = startLine;
    con.Frame.Cursor.EndLine = endLine;
    con.Frame.Cursor.Visible = (startLine & CursorOffBit) == 0;
    NoteOutput();
}

ConCursorState ConCursor() {
    return con.Frame.Cursor;
}
