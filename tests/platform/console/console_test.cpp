#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/process/break.h"
#include "support/headless_fixture.h"

class Console : public HeadlessTest {};

TEST_F(Console, OutputWrapsAtTheWindowEdgeAndScrollsItsRowsOnly) {
    ConSetWindow(11, 3, 15, 4);  // five columns, two rows
    ConTextAttr = 0x1E;
    ConWrite("abcdefgh");
    EXPECT_EQ(RowText(3, 10, 16), " abcde ");
    EXPECT_EQ(RowText(4, 10, 16), " fgh   ");
    EXPECT_EQ(ConWhereX(), 4);
    EXPECT_EQ(ConWhereY(), 2);
    ConWrite("ij");  // fills the last row: the cursor wraps off it, scrolling
    EXPECT_EQ(RowText(3, 11, 15), "fghij");
    EXPECT_EQ(RowText(4, 11, 15), "     ");
    EXPECT_EQ(AttrAt(11, 4), 0x1E);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 2);
    EXPECT_EQ(RowText(2), std::string(80, ' '));
    EXPECT_EQ(RowText(5), std::string(80, ' '));
}

TEST_F(Console, ControlBytesMoveTheCursor) {
    ConSetWindow(1, 1, 80, 25);
    ConWrite("ab\rX");
    EXPECT_EQ(RowText(1, 1, 3), "Xb ");
    ConWrite("\nY");
    EXPECT_EQ(CharAt(2, 2), 'Y');
    ConWrite("\r\b\b");
    EXPECT_EQ(ConWhereX(), 1);  // not past column 1
    ConWrite("Q\bZ");
    EXPECT_EQ(CharAt(1, 2), 'Z');
    ConWrite("\a");
    EXPECT_EQ(keys.Bells(), 1);
    EXPECT_EQ(CharAt(2, 2), 'Y');
    ConWriteLn();
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
}

TEST_F(Console, CursorAndWindowRefuseWhatLiesOutside) {
    ConSetWindow(2, 5, 79, 20);
    EXPECT_EQ(ConWindowOrigin().X, 1);
    EXPECT_EQ(ConWindowOrigin().Y, 4);
    ConGotoXY(78, 16);
    EXPECT_EQ(ConCursor().X, 79);
    EXPECT_EQ(ConCursor().Y, 20);
    ConGotoXY(79, 1);   // beyond the window: ignored
    ConGotoXY(1, 17);
    ConGotoXY(0, 3);
    EXPECT_EQ(ConWhereX(), 78);
    EXPECT_EQ(ConWhereY(), 16);
    ConSetWindow(5, 5, 4, 9);   // empty
    ConSetWindow(1, 1, 81, 25); // beyond the screen
    EXPECT_EQ(ConWindowOrigin().X, 1);
    ConClear();
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(Console, ClearFillsTheWindowInTheCurrentAttribute) {
    ConTextAttr = 0x4E;
    ConSetWindow(3, 2, 4, 3);
    ConClear();
    EXPECT_EQ(AttrAt(3, 2), 0x4E);
    EXPECT_EQ(AttrAt(4, 3), 0x4E);
    EXPECT_EQ(AttrAt(5, 3), 7);
    EXPECT_EQ(AttrAt(2, 2), 7);
}

TEST_F(Console, NumbersAreDecimalAndRealsTwoDecimalsInFiveColumns) {
    struct Case {
        double value;
        const char* text;
    } reals[] = {{5.5, " 5.50"}, {0.0, " 0.00"}, {100.0, "100.00"}, {42.125, "42.12"}};
    for (const Case& c : reals) {
        ConClear();
        ConWriteReal(c.value);
        EXPECT_EQ(RowText(1, 1, 6), (std::string(c.text) + "      ").substr(0, 6));
    }
    ConClear();
    ConWriteInt(-1);
    ConWriteChar(' ');
    ConWriteInt(4294967296LL);
    EXPECT_EQ(RowText(1, 1, 13), "-1 4294967296");
}

TEST_F(Console, ARealOfAnySizeIsWrittenWhole) {
    struct Case {
        double value;
        int length;        // characters written
        const char* tail;  // the last of them
    } reals[] = {
        {1e300, 304, ".00"},
        {-1e308, 313, ".00"},
        // No digits to show: zero.
        {std::numeric_limits<double>::infinity(), 5, " 0.00"},
        {-std::numeric_limits<double>::infinity(), 5, " 0.00"},
        {-std::numeric_limits<double>::quiet_NaN(), 5, " 0.00"},
    };
    for (const Case& c : reals) {
        ConClear();
        ConWriteReal(c.value);
        int cells = (ConWhereY() - 1) * 80 + ConWhereX() - 1;
        EXPECT_EQ(cells, c.length) << c.value;
        int tailLength = static_cast<int>(std::string(c.tail).size());
        int x = ConWhereX() - tailLength;
        EXPECT_EQ(RowText(ConWhereY(), x, ConWhereX() - 1), c.tail) << c.value;
    }
}

// Locales whose decimal separator is not a point, built for the test where
// the system has the locale sources: a comma, and a separator of two bytes.
TEST_F(Console, ARealHasADecimalPointUnderEveryLocale) {
    struct Case {
        const char* locale;
        const char* probe;  // what printf writes for 1.5 under it
    } cases[] = {{"de_DE", "1,50"}, {"ps_AF", "1\xD9\xAB" "50"}};
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dosfm-locale-test-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        std::filesystem::create_directories(dir);
        std::string name = std::string(c.locale) + ".UTF-8";
        std::string command =
            std::string("localedef -i ") + c.locale + " -f UTF-8 " + (dir / name).string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build " << name;
        setenv("LOCPATH", dir.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_NUMERIC, name.c_str()), nullptr);
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        EXPECT_STREQ(probe, c.probe);  // the locale is in force

        ConClear();
        ConWriteReal(5.5);
        ConWriteReal(100.0);

        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(dir);
        EXPECT_EQ(RowText(1, 1, 12), " 5.50100.00 ");
    }
}

TEST_F(Console, LineInputEditsEchoesAndKeepsTheCapacity) {
    struct Case {
        const char* name;
        void (*script)(HeadlessConsole&);
        const char* result;
        const char* echo;
    } cases[] = {
        {"plain", [](HeadlessConsole& k) { k.Type("abc\r"); }, "abc", "abc"},
        {"backspace", [](HeadlessConsole& k) { k.Type("abx\bc\r"); }, "abc", "abc"},
        {"backspace on empty", [](HeadlessConsole& k) { k.Type("\b\bq\r"); }, "q", "q"},
        {"esc clears", [](HeadlessConsole& k) { k.Type("wrong\x1bok\r"); }, "ok", "ok"},
        {"extended and control keys ignored",
         [](HeadlessConsole& k) {
             k.Type("a").Extended(0x48).Key(9).Key(1).Type("b\r");
         },
         "ab", "ab"},
        {"empty", [](HeadlessConsole& k) { k.Type("\r"); }, "", ""},
        {"cp437 bytes", [](HeadlessConsole& k) { k.Type("\x81\xE1\r"); }, "\x81\xE1", "\x81\xE1"},
    };
    for (const Case& c : cases) {
        ConSetWindow(2, 5, 79, 20);
        ConClear();
        ConWrite("Q:");
        c.script(keys);
        CountedString<79> line;
        ConReadLn(line);
        EXPECT_EQ(CsView(line), c.result) << c.name;
        std::string shown = RowText(5, 4, 79);
        EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), c.echo) << c.name;
        EXPECT_EQ(ConWhereX(), 1) << c.name;
        EXPECT_EQ(ConWhereY(), 2) << c.name;
    }
}

TEST_F(Console, LineInputTakesAtMost126CharactersAndTheCapacityCutsThem) {
    ConSetWindow(2, 5, 79, 20);
    keys.Type(std::string(130, 'x') + "\r");
    char raw[ConLineMax];
    EXPECT_EQ(ConReadLine(raw), 126);
    EXPECT_EQ(RowText(6, 2, 50), std::string(48, 'x') + " ");  // 78 + 48 echoed

    keys.Type(std::string(100, 'y') + "\r");
    CountedString<79> line;
    ConReadLn(line);
    EXPECT_EQ(line.Len, 79);
}

TEST_F(Console, BackspaceAfterAWrappedEchoErasesOnThePreviousRow) {
    ConSetWindow(1, 1, 4, 3);
    keys.Type("abcde\b\b\r");
    CountedString<10> line;
    ConReadLn(line);
    EXPECT_EQ(CsView(line), "abc");
    EXPECT_EQ(RowText(1, 1, 4), "abc ");
    EXPECT_EQ(RowText(2, 1, 4), "    ");
}

TEST_F(Console, ReadCharGivesTheFirstCharacterOrCarriageReturn) {
    keys.Type("yes\r\r");
    EXPECT_EQ(ConReadChar(), 'y');
    EXPECT_EQ(ConReadChar(), 13);
}

TEST_F(Console, ExtendedKeysArriveAsZeroThenTheScanCode) {
    keys.Extended(0x50).Type("a");
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_TRUE(ConKeyPressed());  // the second half waits
    EXPECT_EQ(ConReadKey(), 0x50);
    EXPECT_EQ(ConReadKey(), 'a');
    ConWrite("x");
    EXPECT_FALSE(ConKeyPressed());  // output came since the last poll: no wait
    EXPECT_THROW(ConKeyPressed(), ScriptExhausted);  // a second empty poll waits
}

// Pasted text is no key outside line input: a look or a key read drops it
// whole, so it ends no key wait and pauses no output; a line being read
// types it.
TEST_F(Console, PastedKeysAreDroppedByKeyReadsAndTypedByLineInput) {
    keys.Paste("82").Type("a").Paste("x");
    EXPECT_EQ(ConReadKey(), 'a');
    ConWrite(".");
    EXPECT_FALSE(ConKeyPressed());  // a look right after output: only the paste was there
    EXPECT_TRUE(keys.ScriptDone());

    keys.Paste("2x\r");
    EXPECT_THROW(ConReadKey(), ScriptExhausted);  // the wait goes on past the paste
    EXPECT_TRUE(keys.ScriptDone());

    ConSetWindow(1, 1, 80, 25);
    ConClear();
    keys.Type("a");
    EXPECT_TRUE(ConKeyPressed());  // a typed key a look found is still read first
    keys.Paste("b\x81").Type("c\r");
    CountedString<79> line;
    ConReadLn(line);
    EXPECT_EQ(CsView(line), "ab\x81""c");
    EXPECT_EQ(RowText(1, 1, 5), "ab\x81""c ");
    keys.Paste("y").Type("\r");
    EXPECT_EQ(ConReadChar(), 'y');
}

// A look during work the user may cancel never waits, drops every key
// waiting (an extended key whole, one a look held, pasted text) and tells
// whether a typed Esc was among them.
TEST_F(Console, AnEscLookDropsWhatWasTypedAndTellsOfEsc) {
    struct Case {
        const char* name;
        void (*script)(HeadlessConsole&);
        bool esc;
    } cases[] = {
        {"nothing typed", [](HeadlessConsole&) {}, false},
        {"keys without Esc", [](HeadlessConsole& k) { k.Type("7y\r").Extended(0x50); }, false},
        {"Esc among keys", [](HeadlessConsole& k) { k.Type("a").Key(27).Extended(0x48).Type("b"); }, true},
        {"Esc only pasted", [](HeadlessConsole& k) { k.Paste("\x1b").Type("c"); }, false},
    };
    for (const Case& c : cases) {
        c.script(keys);
        EXPECT_EQ(ConEscTyped(), c.esc) << c.name;
        EXPECT_TRUE(keys.ScriptDone()) << c.name;
        EXPECT_FALSE(ConEscTyped()) << c.name;  // nothing is left, and no look waits
    }
    keys.Extended(0x50);
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 0);  // the scan code waits as the second half
    keys.Type("d");
    EXPECT_TRUE(ConKeyPressed());  // held by the look
    EXPECT_FALSE(ConEscTyped());
    ConWrite("x");
    EXPECT_FALSE(ConKeyPressed()) << "a key dropped by the look came back";
}

TEST_F(Console, AQuietSecondPollShowsTheScreenBeforeItMayWait) {
    keys.Type("k");
    ConWrite("hello");
    int before = keys.Presents();
    EXPECT_TRUE(ConKeyPressed());  // output since the last poll: shown only if 20 ms passed
    EXPECT_EQ(keys.Presents(), before);
    EXPECT_TRUE(ConKeyPressed());  // nothing written in between: shown now
    EXPECT_EQ(keys.Presents(), before + 1);
    EXPECT_EQ(ConReadKey(), 'k');
}

TEST_F(Console, BreakEndsTheProgramWithCaretCAndCode255) {
    struct Case {
        const char* name;
        void (*act)();
    } cases[] = {
        {"key read", [] { ConReadKey(); }},
        {"output", [] { ConWrite("x"); }},
        {"clear", [] { ConClear(); }},
        {"Esc look", [] { ConEscTyped(); }},
        {"line input", [] {
             CountedString<10> s;
             ConReadLn(s);
         }},
    };
    for (const Case& c : cases) {
        ConSetWindow(1, 1, 80, 25);
        ConClear();
        BreakRequested = 1;  // as the interrupt signal leaves it
        try {
            c.act();
            ADD_FAILURE() << c.name << ": no exit";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.Code, 255) << c.name;
        }
        EXPECT_EQ(RowText(1, 1, 3), "^C ") << c.name;
        EXPECT_EQ(ConWhereY(), 2) << c.name;
        EXPECT_EQ(BreakRequested, 0);
    }
}

TEST_F(Console, BreakTypedWhileWaitingEndsTheWait) {
    keys.Type("a").Break();
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_THROW(
        try { ConReadKey(); } catch (const ProgramExit& e) {
            EXPECT_EQ(e.Code, 255);
            throw;
        },
        ProgramExit);
}

TEST_F(Console, CursorShapeStartLineBit5HidesIt) {
    ConSetCursorType(0x20, 0);
    EXPECT_FALSE(ConCursor().Visible);
    ConSetCursorType(6, 7);
    EXPECT_TRUE(ConCursor().Visible);
    EXPECT_EQ(ConCursor().StartLine, 6);
}

// Without a device the console still keeps its cells, and a key read ends the
// program instead of waiting for a key that can never come.
TEST_F(Console, WithoutADeviceOutputKeepsTheCellsAndAKeyReadEnds) {
    ConInitWith(nullptr);
    ConWrite("cells\a");
    ConFlush();
    EXPECT_EQ(RowText(1, 1, 5), "cells");
    EXPECT_EQ(keys.Bells(), 0);
    EXPECT_NE(ConBackend(), nullptr);
    try {
        ConReadKey();
        ADD_FAILURE() << "no exit";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Code, 1);
    }
}
