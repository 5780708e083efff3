// The key decoder: terminal byte sequences to PC keys.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/term_keys.h"

namespace {

// One decoded event as text, so a table can say what it expects:
// "c:0D" a character, "p:61" a pasted one, "x:48" an extended key, "break"
// Ctrl-C, "style:2" a cursor style reply ("style:-1" one without a style),
// "attributes" the device attributes.
std::string Show(const TermEvent& input) {
    char text[16];
    if (input.Kind == TermEventKind::Break) return "break";
    if (input.Kind == TermEventKind::DeviceAttributes) return "attributes";
    if (input.Kind == TermEventKind::CursorStyle) return "style:" + std::to_string(input.Style);
    if (input.Key.Ch == 0) {
        std::snprintf(text, sizeof text, "x:%02X", input.Key.Scan);
    } else {
        std::snprintf(text, sizeof text, "%s:%02X", input.Key.Pasted ? "p" : "c", input.Key.Ch);
    }
    return text;
}

// Feeds the bytes at once, then lets the Esc wait run out when expire is set.
std::vector<std::string> Decode(const std::string& bytes, bool expire = true, bool utf8 = true) {
    TermKeyDecoder decoder(utf8);
    std::vector<std::string> out;
    auto take = [&out](const TermEvents& events) {
        for (int i = 0; i < events.Count; ++i) out.push_back(Show(events.Event[i]));
    };
    for (char c : bytes) take(decoder.Feed(static_cast<std::uint8_t>(c), 0));
    if (expire) take(decoder.Expire(TermEscWaitMs));
    return out;
}

using Keys = std::vector<std::string>;

// Reads that come at their own times (ms): each read's bytes, and when.
using TimedReads = std::vector<std::pair<std::string, long long>>;

struct TimedCase {
    const char* Name;
    TimedReads Reads;
    Keys Expected;
};

// Feeds every read's bytes at its time; then, when expireAt is not negative,
// lets whatever waits run out at that time.
Keys DecodeTimed(const TimedReads& reads, long long expireAt = -1) {
    TermKeyDecoder decoder;
    Keys out;
    auto take = [&out](const TermEvents& events) {
        for (int i = 0; i < events.Count; ++i) out.push_back(Show(events.Event[i]));
    };
    for (const auto& [bytes, at] : reads) {
        for (char byte : bytes) take(decoder.Feed(static_cast<std::uint8_t>(byte), at));
    }
    if (expireAt >= 0) take(decoder.Expire(expireAt));
    return out;
}

struct Case {
    const char* Name;
    std::string Bytes;
    Keys Expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// A case's name as a test name: letters and digits kept, the rest '_'.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.Name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class TermKeysTable : public ::testing::TestWithParam<Case> {};

TEST_P(TermKeysTable, Decodes) {
    EXPECT_EQ(Decode(GetParam().Bytes), GetParam().Expected) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TermKeysTable,
    ::testing::Values(
        Case{"printable", "aZ1 ~", {"c:61", "c:5A", "c:31", "c:20", "c:7E"}},
        Case{"CR and LF are Enter", "\r\n", {"c:0D", "c:0D"}},
        Case{"DEL and BS are Backspace", std::string("\x7f\x08"), {"c:08", "c:08"}},
        Case{"tab and other controls as their byte", "\t\x01\x1a", {"c:09", "c:01", "c:1A"}},
        Case{"NUL is dropped", std::string("a\0b", 3), {"c:61", "c:62"}},
        Case{"Ctrl-C is a break", "\x03", {"break"}},
        Case{"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {"x:48", "x:50", "x:4B", "x:4D"}},
        Case{"SS3 arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {"x:48", "x:50", "x:4B", "x:4D"}},
        Case{"home and end, every form", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
             {"x:47", "x:4F", "x:47", "x:4F", "x:47", "x:4F", "x:47", "x:4F"}},
        Case{"editing keypad", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"x:52", "x:53", "x:49", "x:51"}},
        Case{"F1-F4 as SS3 and numbers", "\x1bOP\x1bOS\x1b[11~\x1b[14~", {"x:3B", "x:3E", "x:3B", "x:3E"}},
        Case{"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {"x:3F", "x:40", "x:44", "x:85", "x:86"}},
        Case{"Linux console F1 and F5", "\x1b[[A\x1b[[E", {"x:3B", "x:3F"}},
        Case{"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {"c:0D", "c:30", "c:39", "c:2B"}},
        Case{"unknown sequences are swallowed whole",
             "\x1b[99~a\x1b[Zb\x1b[?1;2hc\x1b[<0;3;4Md\x1bO5Ee", {"c:61", "c:62", "c:63", "c:64", "c:65"}},
        Case{"Alt with a printable character is swallowed", "\x1bx\x1b \x1b~q", {"c:71"}},
        Case{"Esc then Ctrl-C is Esc and the break", "\x1b\x03", {"c:1B", "break"}},
        Case{"Esc then another control byte is Esc and that key", "\x1b\x01\x1b\x1a", {"c:1B", "c:01", "c:1B", "c:1A"}},
        Case{"Alt with Enter, Tab or Backspace is swallowed", "\x1b\r\x1b\x7f\x1b\x08\x1b\tq", {"c:71"}},
        Case{"lone Esc after the wait", "\x1b", {"c:1B"}},
        Case{"Esc Esc", "\x1b\x1b", {"c:1B", "c:1B"}},
        Case{"a sequence broken by a control byte", "\x1b[1\r", {"c:0D"}},
        Case{"a cut-off sequence is dropped", "\x1b[1;5", {}},
        Case{"UTF-8 that CP437 holds", "\xC3\xA9\xC2\xAB\xE2\x95\x94\xE2\x96\x88\xC3\x9F\xCE\xB2\xC2\xA0",
             {"c:82", "c:AE", "c:C9", "c:DB", "c:E1", "c:E1", "c:FF"}},
        // Left arrow, note, inverse bullet, smiley and house are the glyphs of
        // 1Bh, 0Dh, 08h, 01h and 7Fh: typed, they must not act as Esc, Enter,
        // Backspace or another control key.
        Case{"UTF-8 whose CP437 byte is a control byte is dropped",
             "\xE2\x86\x90\xE2\x99\xAA\xE2\x97\x98\xE2\x98\xBA\xE2\x8C\x82x", {"c:78"}},
        Case{"UTF-8 that CP437 lacks is ignored", "\xE2\x82\xAC\xF0\x9F\x98\x80x", {"c:78"}},
        Case{"invalid UTF-8 is dropped, the next byte kept", "\xC3x\x80\xFF\xC0\xAFy\xE0\x80\x80z",
             {"c:78", "c:79", "c:7A"}},
        Case{"Alt with a UTF-8 character keeps it", "\x1b\xC3\xA9", {"c:82"}},
        // A cursor style reply that came after the start stopped waiting.
        Case{"a status string is swallowed whole", "a\x1bP1$r6 q\x1b\\b\x1bP0$r\x1b\\c",
             {"c:61", "style:6", "c:62", "style:-1", "c:63"}},
        Case{"a status string broken by ESC: the ESC starts anew", "\x1bP1$r\x1b[Ax", {"x:48", "c:78"}},
        Case{"a cut-off status string is dropped", "\x1bP1$r6", {}},
        // A press at column 24, row 5 and its release, then a key: the
        // coordinates are no digit keys.
        Case{"a mouse report is swallowed whole", "\x1b[M 8%\x1b[M#8%x", {"c:78"}},
        Case{"a mouse report with UTF-8 coordinates", "\x1b[M \xC2\x80" "8\x1b[M 8\xC3\x81x", {"c:78"}},
        Case{"a mouse report with a byte of 80h up", "\x1b[M \xC5" "8x", {"c:78"}},
        Case{"the other mouse forms are swallowed as sequences", "\x1b[<0;24;5M\x1b[32;24;5Mx", {"c:78"}},
        Case{"a cut-off mouse report is dropped", "\x1b[M 8", {}}),
    CaseName);

// Ctrl, Alt and Shift with the cursor, editing and function keys: the codes a
// PC gives, never the plain key's.
INSTANTIATE_TEST_SUITE_P(
    ModifiedKeys, TermKeysTable,
    ::testing::Values(
        Case{"xterm Ctrl", "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[3;5~\x1b[2;5~",
             {"x:73", "x:74", "x:8D", "x:91", "x:77", "x:75", "x:84", "x:76", "x:93", "x:92"}},
        Case{"xterm Alt", "\x1b[1;3D\x1b[1;3C\x1b[1;3A\x1b[1;3B\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~\x1b[3;3~\x1b[2;3~",
             {"x:9B", "x:9D", "x:98", "x:A0", "x:97", "x:9F", "x:99", "x:A1", "x:A3", "x:A2"}},
        Case{"Shift keeps the plain code", "\x1b[1;2A\x1b[1;2D\x1b[5;2~\x1b[3;2~", {"x:48", "x:4B", "x:49", "x:53"}},
        Case{"Alt goes before Ctrl, Meta is Alt", "\x1b[1;7D\x1b[3;8~\x1b[1;9D\x1b[6;13~",
             {"x:9B", "x:A3", "x:9B", "x:A1"}},
        Case{"lock states are not modifiers", "\x1b[1;65D\x1b[3;133~", {"x:4B", "x:93"}},
        Case{"a modifier a PC lacks drops the key", "\x1b[1;17D\x1b[3;33~x", {"c:78"}},
        Case{"function keys with Shift, Ctrl and Alt", "\x1b[1;2P\x1b[1;5S\x1b[15;5~\x1b[21;3~\x1b[23;2~\x1b[24;3~",
             {"x:54", "x:61", "x:62", "x:71", "x:87", "x:8C"}},
        Case{"the older forms, modifier first", "\x1b[5D\x1bO5D\x1bO3A\x1bO2C\x1bO1;5B\x1bO5P",
             {"x:73", "x:73", "x:98", "x:4D", "x:91", "x:5E"}},
        Case{"rxvt", "\x1b[d\x1bOd\x1bOc\x1bOa\x1b[5^\x1b[3^\x1b[6$\x1b[7^\x1b[8^\x1b[3@",
             {"x:4B", "x:73", "x:74", "x:8D", "x:84", "x:93", "x:51", "x:77", "x:75", "x:93"}},
        Case{"Alt sent as ESC before the key", "\x1b\x1b[D\x1b\x1b[6~\x1b\x1b[3~\x1b\x1bOA\x1b\x1b[3^\x1b\x1b[1;5D",
             {"x:9B", "x:A1", "x:A3", "x:98", "x:A3", "x:9B"}},
        Case{"Alt as ESC with function keys", "\x1b\x1b[11~\x1b\x1bOP\x1b\x1b[[A\x1b\x1b[1;2Q", {"x:68", "x:68", "x:68", "x:69"}},
        Case{"keypad characters: Shift kept, Ctrl and Alt dropped", "\x1bO5M\x1bO2p\x1bO3k\x1b\x1bOM", {"c:30"}},
        Case{"Esc Esc and nothing more", "\x1b\x1b", {"c:1B", "c:1B"}},
        Case{"Esc before Alt with a letter", "\x1b\x1bx", {"c:1B"}},
        Case{"Esc Esc then Ctrl-C", "\x1b\x1b\x03", {"c:1B", "c:1B", "break"}},
        Case{"Esc before an Alt key", "\x1b\x1b\x1b[A", {"c:1B", "x:98"}},
        Case{"Alt with an unknown sequence is dropped whole", "\x1b\x1b[99~\x1b\x1b[1;17Dx", {"c:78"}}),
    CaseName);

// Pasted text, as a terminal in bracketed paste mode sends it: characters of
// its first line only, each marked pasted, never a line end or another
// control key, so a paste never answers a question by itself.
INSTANTIATE_TEST_SUITE_P(
    Paste, TermKeysTable,
    ::testing::Values(
        Case{"a paste gives its characters", "\x1b[200~ab1\x1b[201~", {"p:61", "p:62", "p:31"}},
        Case{"only the first line, without its line end", "\x1b[200~n.t\r\n5\rY\r\x1b[201~x",
             {"p:6E", "p:2E", "p:74", "c:78"}},
        Case{"line ends before any text are skipped", "\x1b[200~\n\r\nab\ncd\x1b[201~", {"p:61", "p:62"}},
        Case{"control bytes are not keys", "\x1b[200~a\x1b\tb\x7f\x03\x1a\x1b\x1b[201~\r", {"p:61", "p:62", "c:0D"}},
        Case{"a pasted sequence is cut where it stops being the end", "\x1b[200~\x1b[Ac\x1b[20x\x1b[201~",
             {"p:41", "p:63", "p:78"}},
        Case{"UTF-8 as code page 437", "\x1b[200~\xc3\xa9\xe2\x94\x80\x1b[201~", {"p:82", "p:C4"}},
        Case{"a character cut off by the end is dropped", "\x1b[200~\xc3\x1b[201~a", {"c:61"}},
        Case{"keys again after the end", "\x1b[200~x\x1b[201~\x1b[A\r", {"p:78", "x:48", "c:0D"}},
        Case{"an end without a start is nothing", "\x1b[201~a", {"c:61"}},
        Case{"Alt with the start is no paste", "\x1b\x1b[200~\r", {"c:0D"}}),
    CaseName);

// A paste whose end never comes ends TermPasteWaitMs after its last byte; a
// slow paste within that wait stays one paste.
TEST(TermKeys, APasteEndsWhenItsEndDoesNotCome) {
    const TimedCase cases[] = {
        {"Enter after the wait is a key", {{"\x1b[200~ab\r", 0}, {"\r", TermPasteWaitMs}}, {"p:61", "p:62", "c:0D"}},
        {"a paste in two reads", {{"\x1b[200~ab", 0}, {"\rc\x1b[201~\r", TermPasteWaitMs - 1}},
         {"p:61", "p:62", "c:0D"}},
    };
    for (const TimedCase& c : cases) EXPECT_EQ(DecodeTimed(c.Reads), c.Expected) << c.Name;
    TermKeyDecoder decoder;
    for (char byte : std::string("\x1b[200~a")) decoder.Feed(static_cast<std::uint8_t>(byte), 0);
    EXPECT_EQ(decoder.WaitLimitMs(TermEscWaitMs), TermPasteWaitMs - TermEscWaitMs);
    EXPECT_EQ(decoder.Expire(TermPasteWaitMs - 1).Count, 0);
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(decoder.Expire(TermPasteWaitMs).Count, 0);
    EXPECT_FALSE(decoder.Pending());
}

// Reads that end inside a key: the bytes join within the wait, never after it.
TEST(TermKeys, AModifiedKeySplitOverTwoReads) {
    const TimedCase cases[] = {
        {"Alt-Left after its first ESC", {{"\x1b", 0}, {"\x1b[D", 10}}, {"x:9B"}},
        {"Alt-PgDn after its second ESC", {{"\x1b\x1b", 0}, {"[6~", 20}}, {"x:A1"}},
        {"Ctrl-Del inside its parameters", {{"\x1b[3", 0}, {";5~", 20}}, {"x:93"}},
        {"Esc, then Up after the wait", {{"\x1b", 0}, {"\x1b[A", 30}}, {"c:1B", "x:48"}},
        {"Esc Esc, then Up after the wait", {{"\x1b\x1b", 0}, {"\x1b[A", 30}}, {"c:1B", "c:1B", "x:48"}},
    };
    for (const TimedCase& c : cases) EXPECT_EQ(DecodeTimed(c.Reads, 1000), c.Expected) << c.Name;
}

TEST(TermKeys, EscWaitsForTheNextByte) {
    TermKeyDecoder decoder;
    EXPECT_EQ(decoder.Feed(0x1B, 0).Count, 0);
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(decoder.Feed('[', 0).Count, 0);
    EXPECT_TRUE(decoder.Pending());
    TermEvents up = decoder.Feed('A', 0);
    ASSERT_EQ(up.Count, 1);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(Show(up.Event[0]), "x:48");
    EXPECT_EQ(decoder.Expire(TermEscWaitMs).Count, 0);
}

// The times are given, not measured: a lone Esc must be the Esc key 25 ms
// after it came, not only after a long timeout.
TEST(TermKeys, ALoneEscIsTheEscKey25MsAfterItsByte) {
    TermKeyDecoder decoder;
    TermEvents events;
    EXPECT_EQ(decoder.WaitLimitMs(1000), -1) << "nothing pending: the key wait has no limit";
    EXPECT_EQ(decoder.Feed(0x1B, 1000).Count, 0);
    EXPECT_EQ(decoder.WaitLimitMs(1000), 25);
    EXPECT_EQ(decoder.WaitLimitMs(1010), 15);
    EXPECT_EQ(decoder.Expire(1024).Count, 0) << "more bytes of a sequence may still come";
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(decoder.WaitLimitMs(1025), 0);
    events = decoder.Expire(1025);
    ASSERT_EQ(events.Count, 1);
    EXPECT_EQ(Show(events.Event[0]), "c:1B");
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(decoder.WaitLimitMs(1025), -1);

    // Found late (the program was busy): the wait has run out, not gone negative.
    EXPECT_EQ(decoder.Feed(0x1B, 2000).Count, 0);
    EXPECT_EQ(decoder.WaitLimitMs(9000), 0);
    events = decoder.Expire(9000);
    ASSERT_EQ(events.Count, 1);
    EXPECT_EQ(Show(events.Event[0]), "c:1B");
}

TEST(TermKeys, EachByteOfASequenceStartsTheWaitAgain) {
    TermKeyDecoder decoder;
    TermEvents events;
    decoder.Feed(0x1B, 0);
    decoder.Feed('[', 20);
    EXPECT_EQ(decoder.WaitLimitMs(20), 25);
    EXPECT_EQ(decoder.Expire(40).Count, 0);
    events = decoder.Feed('B', 40);
    ASSERT_EQ(events.Count, 1);
    EXPECT_EQ(Show(events.Event[0]), "x:50");

    decoder.Feed(0x1B, 100);
    decoder.Feed('[', 110);
    EXPECT_EQ(decoder.Expire(135).Count, 0) << "a cut-off sequence gives no key";
    EXPECT_FALSE(decoder.Pending());
}

// A byte read after the wait has run out, with no key wait in between (bytes
// taken in while the program writes), ends what was pending first.
TEST(TermKeys, AByteAfterTheWaitDoesNotJoinWhatWasPending) {
    const TimedCase cases[] = {
        {"Esc, then a letter late", {{"\x1b", 0}, {"a", 500}}, {"c:1B", "c:61"}},
        {"Esc, then Enter late", {{"\x1b", 0}, {"\r", 500}}, {"c:1B", "c:0D"}},
        {"Esc, then Esc late", {{"\x1b", 0}, {"\x1b", 30}}, {"c:1B"}},
        {"a cut-off status string, then keys late", {{"\x1b", 0}, {"P", 5}, {"a", 500}, {"b", 510}}, {"c:61", "c:62"}},
        {"Alt with a letter in time", {{"\x1b", 0}, {"a", 24}}, {}},
    };
    for (const TimedCase& c : cases) EXPECT_EQ(DecodeTimed(c.Reads), c.Expected) << c.Name;
}

TEST(TermKeys, AnIncompleteUtf8CharacterWaitsAndExpiresToNothing) {
    EXPECT_EQ(Decode("\xE2\x95", false), Keys{});
    EXPECT_EQ(Decode("\xE2\x95", true), Keys{});
    EXPECT_EQ(Decode("\xE2\x95" "a"), Keys{"c:61"});
}

TEST(TermKeys, WithoutUtf8HighBytesAreDropped) {
    EXPECT_EQ(Decode("\xC3\xA9" "a\xE9", true, false), Keys{"c:61"});
}

}  // namespace

namespace {

// The terminal's answers to the start's questions, among keys typed around
// them: the cursor style report and the device attributes are events of
// their own, and no byte of them is ever a key.
TEST(TermKeys, TheTerminalsAnswersAreEventsNeverKeys) {
    const std::string da1 = "\x1b[?62;22c";
    const struct {
        const char* Name;
        std::string Bytes;
        Keys Expected;
    } cases[] = {
        {"steady bar", "\x1bP1$r6 q\x1b\\" + da1, {"style:6", "attributes"}},
        {"the default style 0", "\x1bP1$r0 q\x1b\\\x1b[?1;2c", {"style:0", "attributes"}},
        {"an empty style is the default", "\x1bP1$r q\x1b\\" + da1, {"style:0", "attributes"}},
        {"not supported", "\x1bP0$r\x1b\\" + da1, {"style:-1", "attributes"}},
        {"not supported, with text", "\x1bP0$r q\x1b\\" + da1, {"style:-1", "attributes"}},
        {"no style reply at all", da1, {"attributes"}},
        {"a bare attributes reply", "\x1b[?c", {"attributes"}},
        {"a style out of range gives none", "\x1bP1$r7 q\x1b\\\x1bP1$r99 q\x1b\\", {"style:-1", "style:-1"}},
        {"another setting's reply gives none", "\x1bP1$r0m\x1b\\\x1bP1$r2q\x1b\\", {"style:-1", "style:-1"}},
        {"keys before, between and after", "ab\x1bP1$r5 q\x1b\\" "c" + da1 + "d\r",
         {"c:61", "c:62", "style:5", "c:63", "attributes", "c:64", "c:0D"}},
        {"typed sequences around them", "\x1b[A\x1bOP" + da1 + "\x1b[3~", {"x:48", "x:3B", "attributes", "x:53"}},
        {"Esc typed before a reply", "\x1b\x1bP1$r2 q\x1b\\" + da1, {"c:1B", "style:2", "attributes"}},
        {"Esc typed before the attributes", "\x1b" + da1, {"c:1B", "attributes"}},
        {"a string broken off by the attributes", "\x1bP1$rq\r" + da1, {"attributes"}},
        {"a CSI that is not the attributes", "\x1b[?1;2$y\x1b[>1;2c" + da1, {"attributes"}},
        {"too long to be a reply", "\x1bP1$r" + std::string(60, '1') + " q\x1b\\x", {"c:78"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Expected) << c.Name;
}

}  // namespace
