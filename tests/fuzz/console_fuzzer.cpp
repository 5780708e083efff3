// The console's byte writer and line editor, driven by a random program of
// window changes, cursor moves, writes of any bytes, numbers and line inputs
// with any keys.
//
// The cursor never leaves the active window, nothing outside the window is
// ever written, and a line input gives exactly the characters left after its
// editing keys (Backspace, Esc, extended keys ignored), at most ConLineMax.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/types.h"
#include "platform/console/console.h"
#include "platform/memory/video.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Keys from the program; when they run out, Enter, so every line ends.
class ScriptedKeys : public ConsoleBackend {
public:
    std::vector<PcKey> Keys;
    std::size_t Next = 0;

    bool KeyReady(bool) override { return true; }
    PcKey TakeKey() override { return Next < Keys.size() ? Keys[Next++] : PcKey{13, 0}; }
    void Present(bool, const ConFrame&) override {}
    void Bell() override {}
    void HandToChild() override {}
    void TakeBackFromChild() override {}
};

struct Window {
    int X1 = 1, Y1 = 1, X2 = ScreenWidth, Y2 = ScreenHeight;
};

class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t n) {
        std::string out;
        while (n-- > 0 && More()) out.push_back(static_cast<char>(Byte()));
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the line editor must give back for these keys.
std::string Edited(const std::vector<PcKey>& keys) {
    std::string line;
    for (const PcKey& key : keys) {
        if (key.Ch == 13) break;
        if (key.Ch == 0) continue;
        if (key.Ch == 8) {
            if (!line.empty()) line.pop_back();
        } else if (key.Ch == 27) {
            line.clear();
        } else if (key.Ch >= 32 && line.size() < static_cast<std::size_t>(ConLineMax)) {
            line.push_back(static_cast<char>(key.Ch));
        }
    }
    return line;
}

void CheckInside(const Window& w, const std::uint8_t* before) {
    ConCursorState cursor = ConCursor();
    Check(cursor.X >= w.X1 && cursor.X <= w.X2 && cursor.Y >= w.Y1 && cursor.Y <= w.Y2);
    ConOrigin origin = ConWindowOrigin();
    Check(origin.X == w.X1 - 1 && origin.Y == w.Y1 - 1);
    for (int y = 1; y <= ScreenHeight; ++y) {
        for (int x = 1; x <= ScreenWidth; ++x) {
            if (x >= w.X1 && x <= w.X2 && y >= w.Y1 && y <= w.Y2) continue;
            int at = ((y - 1) * ScreenWidth + (x - 1)) * 2;
            Check(VideoMemory[at] == before[at] && VideoMemory[at + 1] == before[at + 1]);
        }
    }
}

double RealOf(std::uint8_t pick, std::uint8_t scale) {
    switch (pick % 6) {
    case 0: return std::numeric_limits<double>::infinity();
    case 1: return -std::numeric_limits<double>::infinity();
    case 2: return std::nan("");
    case 3: return std::ldexp(1.0, scale * 4);          // up to 2^1020
    case 4: return -std::ldexp(1.0, scale * 4);
    default: return (scale - 128) / 3.0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedKeys keys;
    ConInitWith(&keys);
    Window window;
    std::uint8_t before[ScreenBytes];
    std::memcpy(before, VideoMemory, ScreenBytes);

    Program program(data, size);
    while (program.More()) {
        switch (program.Byte() % 8) {
        case 0: {  // any window, valid or not
            int x1 = program.Byte() % 83 - 1, y1 = program.Byte() % 28 - 1;
            int x2 = program.Byte() % 83 - 1, y2 = program.Byte() % 28 - 1;
            ConSetWindow(x1, y1, x2, y2);
            if (x1 >= 1 && y1 >= 1 && x2 <= ScreenWidth && y2 <= ScreenHeight && x1 <= x2 && y1 <= y2) {
                window = Window{x1, y1, x2, y2};
            }
            std::memcpy(before, VideoMemory, ScreenBytes);
            break;
        }
        case 1: {
            int x = program.Byte() % 83 - 1;
            int y = program.Byte() % 28 - 1;
            ConGotoXY(x, y);
            break;
        }
        case 2:
            ConWrite(program.Bytes(program.Byte() % 200));
            break;
        case 3:
            ConWriteChar(program.Byte());
            break;
        case 4: {
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i) value = value << 8 | program.Byte();
            ConWriteInt(static_cast<std::int64_t>(value));
            break;
        }
        case 5: {
            std::uint8_t pick = program.Byte();
            ConWriteReal(RealOf(pick, program.Byte()));
            break;
        }
        case 6: {  // a line input: keys, 0 followed by a scan code for an extended one
            keys.Keys.clear();
            keys.Next = 0;
            for (int n = program.Byte(); n > 0 && program.More(); --n) {
                std::uint8_t ch = program.Byte();
                keys.Keys.push_back(PcKey{ch, ch == 0 ? program.Byte() : std::uint8_t{0}});
            }
            char line[ConLineMax];
            int len = ConReadLine(line);
            Check(len >= 0 && len <= ConLineMax);
            Check(std::string(line, static_cast<std::size_t>(len)) == Edited(keys.Keys));
            break;
        }
        default:
            ConTextAttr = program.Byte();
            ConClear();
            break;
        }
        CheckInside(window, before);
    }
    return 0;
}
