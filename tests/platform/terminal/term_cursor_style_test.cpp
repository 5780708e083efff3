// Taking the cursor style and device attributes replies out of the bytes read
// at start, with the user's typing kept around them.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/terminal/term_cursor_style.h"

namespace {

// What one run of the filter yields, compared as a whole, so a lost key or a reply leaking into
// the typing fails a case too. Style stays -1 without a valid style reply; Fenced tells whether
// the device attributes reply was seen.
struct Outcome {
    std::string Typed;  // bytes handed on as typed, in order
    int Style;
    bool Fenced;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this overload by argument type and uses it in failure messages. ESC is written
// as \e so that the output does not act on the terminal showing it.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "typed \"";
    for (char c : o.Typed) {
        if (c == '\x1b') {
            *os << "\\e";
        } else {
            *os << c;
        }
    }
    *os << "\" style " << o.Style << (o.Fenced ? " fenced" : " not fenced");
}

// Feeds the bytes one by one, then ends the wait (Finish) when finish is set.
Outcome Filter(const std::string& bytes, bool finish = true) {
    TermCursorStyleFilter filter;
    // One call can hand on several bytes: Finish releases all six held bytes of "\x1bP1$r6"
    // together.
    std::uint8_t out[TermCursorStyleFilter::MaxOut];
    Outcome result{"", -1, false};
    for (char c : bytes) {
        int n = filter.Feed(static_cast<std::uint8_t>(c), out);
        result.Typed.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    }
    if (finish) {
        int n = filter.Finish(out);
        result.Typed.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    }
    result.Style = filter.Style();
    result.Fenced = filter.Fenced();
    return result;
}

struct Case {
    const char* Name;
    std::string Bytes;
    Outcome Expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class TermCursorStyleTable : public ::testing::TestWithParam<Case> {};

TEST_P(TermCursorStyleTable, Filters) {
    EXPECT_EQ(Filter(GetParam().Bytes), GetParam().Expected);
}

// A device attributes reply. Terminals answer in order, so once it arrives, a style reply asked
// for earlier is no longer to be expected.
const std::string Da1 = "\x1b[?62;22c";

// Expected text is the input without the replies taken out. A well-formed reply with style 7 or 99
// is still removed but leaves Style at -1. In "a reply prefix then a real reply" the second ESC
// ends the first attempt and begins another, so "\x1bP1" is typed and the style is 3.
INSTANTIATE_TEST_SUITE_P(
    Replies, TermCursorStyleTable,
    ::testing::Values(
        Case{"steady bar", "\x1bP1$r6 q\x1b\\" + Da1, {"", 6, true}},
        Case{"the default style 0", "\x1bP1$r0 q\x1b\\\x1b[?1;2c", {"", 0, true}},
        Case{"blinking block", "\x1bP1$r1 q\x1b\\" + Da1, {"", 1, true}},
        Case{"an empty style is the default", "\x1bP1$r q\x1b\\" + Da1, {"", 0, true}},
        Case{"not supported", "\x1bP0$r\x1b\\" + Da1, {"", -1, true}},
        Case{"not supported, with text", "\x1bP0$r q\x1b\\" + Da1, {"", -1, true}},
        Case{"no style reply at all", Da1, {"", -1, true}},
        Case{"a bare attributes reply", "\x1b[?c", {"", -1, true}},
        Case{"a style out of range gives none", "\x1bP1$r7 q\x1b\\\x1bP1$r99 q\x1b\\" + Da1, {"", -1, true}},
        Case{"another setting's reply gives none", "\x1bP1$r0m\x1b\\\x1bP1$r2q\x1b\\" + Da1, {"", -1, true}},
        Case{"keys before, between and after", "ab\x1bP1$r5 q\x1b\\" "c" + Da1 + "d\r", {"abcd\r", 5, true}},
        Case{"typed escape sequences pass whole", "\x1b[A\x1bOP" + Da1 + "\x1b[3~", {"\x1b[A\x1bOP\x1b[3~", -1, true}},
        Case{"typed Esc before a reply", "\x1b\x1bP1$r2 q\x1b\\" + Da1, {"\x1b", 2, true}},
        Case{"Alt-P that is no reply", "\x1bPx" + Da1, {"\x1bPx", -1, true}},
        Case{"a reply broken off by typing is typed", "\x1bP1$rq\r" + Da1, {"\x1bP1$rq\r", -1, true}},
        Case{"a reply prefix then a real reply", "\x1bP1\x1bP1$r3 q\x1b\\" + Da1, {"\x1bP1", 3, true}},
        Case{"CSI that is not the attributes reply", "\x1b[?1;2$y\x1b[2c" + Da1, {"\x1b[?1;2$y\x1b[2c", -1, true}},
        Case{"garbage", std::string("\x1b\\\x01\x1bP1$r\x01", 9) + Da1, {std::string("\x1b\\\x01\x1bP1$r\x01", 9), -1, true}},
        Case{"too long to be a reply", "\x1bP1$r" + std::string(60, '1') + " q\x1b\\",
             {"\x1bP1$r" + std::string(60, '1') + " q\x1b\\", -1, false}},
        Case{"nothing came", "", {"", -1, false}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest allows only letters, digits and underscores here, and names must be unique:
        // "steady bar" becomes "steady_bar", so two names differing only in punctuation would
        // clash.
        std::string name;
        for (const char* p = info.param.Name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The wait ran out in the middle of a reply (or of a typed sequence): what was
// held is handed on only then, so a reply split across reads is still taken.
TEST(TermCursorStyle, HeldBytesComeOutOnlyAtTheEnd) {
    // Without Finish only the x is out; everything from ESC on is still held as a possible reply.
    EXPECT_EQ(Filter("x\x1bP1$r6", false), (Outcome{"x", -1, false}));
    EXPECT_EQ(Filter("x\x1bP1$r6"), (Outcome{"x\x1bP1$r6", -1, false}));
    EXPECT_EQ(Filter("\x1b"), (Outcome{"\x1b", -1, false})) << "a lone Esc typed at the end is still the Esc key";
}

}  // namespace
