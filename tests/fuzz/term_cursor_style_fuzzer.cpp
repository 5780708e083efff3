// The cursor-style reply filter, in two ways chosen by the first byte:
//  - raw bytes: what it hands back is a subsequence of what came in, in
//    order, within the per-byte bound, and all of it when no ESC came;
//  - typed keys (never ESC) mixed with well-formed replies described by the
//    input: exactly the typed keys come back, the last style reported is the
//    style, and the attributes reply fences.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/term_cursor_style.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<std::uint8_t> Filter(TermCursorStyleFilter& filter, const std::vector<std::uint8_t>& in) {
    std::vector<std::uint8_t> typed;
    std::uint8_t out[TermCursorStyleFilter::MaxOut];
    for (std::uint8_t byte : in) {
        int count = filter.Feed(byte, out);
        Check(count >= 0 && count <= TermCursorStyleFilter::MaxOut);
        typed.insert(typed.end(), out, out + count);
    }
    int count = filter.Finish(out);
    Check(count >= 0 && count <= TermCursorStyleFilter::MaxOut);
    typed.insert(typed.end(), out, out + count);
    Check(filter.Style() >= -1 && filter.Style() <= 6);
    return typed;
}

void RawBytes(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> in(data, data + size);
    TermCursorStyleFilter filter;
    std::vector<std::uint8_t> typed = Filter(filter, in);
    std::size_t at = 0;
    for (std::uint8_t byte : typed) {
        while (at < in.size() && in[at] != byte) ++at;
        Check(at < in.size());
        ++at;
    }
    bool anyEsc = false;
    for (std::uint8_t byte : in) anyEsc = anyEsc || byte == 0x1B;
    if (!anyEsc) Check(typed == in);
}

void KeysAndReplies(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> keys;
    int style = -1;
    bool fenced = false;
    auto add = [&in](const std::string& text) { in.insert(in.end(), text.begin(), text.end()); };
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        std::uint8_t kind = data[at] % 8;
        std::uint8_t value = data[at + 1];
        if (kind <= 4) {
            std::uint8_t key = value == 0x1B ? 'x' : value;
            in.push_back(key);
            keys.push_back(key);
        } else if (kind == 5) {
            style = value % 7;
            // An empty parameter is style 0.
            add("\x1bP1$r" + (style == 0 && value % 2 != 0 ? std::string() : std::to_string(style)) + " q\x1b\\");
        } else if (kind == 6) {
            add("\x1bP0$r\x1b\\");
        } else {
            fenced = true;
            add("\x1b[?" + std::to_string(value) + ";22c");
        }
    }
    TermCursorStyleFilter filter;
    Check(Filter(filter, in) == keys);
    Check(filter.Style() == style);
    Check(filter.Fenced() == fenced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        KeysAndReplies(data + 1, size - 1);
    } else {
        RawBytes(data + 1, size - 1);
    }
    return 0;
}
