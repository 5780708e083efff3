#pragma once
// A listing filled directly (no directory scan) and an independent picture of
// what the grid must show for a given selection.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/types.h"
#include "listing/listing.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "support/headless_fixture.h"

class GridTest : public HeadlessTest {
protected:
    using Cells = std::array<std::uint8_t, ScreenBytes>;

    // Entries 1..count, files and directories mixed so that the texts differ
    // in length: "F007.TXT       7007" or "«D008»".
    static void Fill(int count) {
        for (int k = 1; k <= count; ++k) {
            char name[13];
            std::snprintf(name, sizeof name, "%c%03d%s", k % 4 == 0 ? 'D' : 'F', k, k % 4 == 0 ? "" : ".TXT");
            std::string display;
            if (k % 4 == 0) {
                display = std::string(1, static_cast<char>(DirOpenMark)) + name + static_cast<char>(DirCloseMark);
            } else {
                display = name;
                display.resize(15, ' ');
                display += std::to_string(k * 1000 + k);
            }
            SetEntry(k, name, display);
        }
        EntryCount = static_cast<std::int16_t>(count);
    }

    static void SetEntry(int index, const std::string& name, const std::string& display) {
        CsAssign(Entries[index].Name, name);
        CsAssign(Entries[index].Display, display);
    }

    static void Select(int index, int row) {
        SelIndex = static_cast<std::int16_t>(index);
        SelColumn = static_cast<std::int16_t>((index - 1) % 3 + 1);
        SelLine = static_cast<std::int16_t>((index - 1) / 3 + 1);
        SelRow = static_cast<std::uint8_t>(row);
    }

    // Rows 1..19 as they must look for the current selection: the grid line
    // that the selection's row implies on every row, entries at columns 1,
    // 28 and 53 in attribute 7, blanks in between, the selected entry alone
    // in attribute 112. Rows 20..25 are left as they are.
    static Cells Expected(const Cells& base) {
        Cells cells = base;
        int top = SelLine - SelRow + 1;
        for (int row = 1; row <= 19; ++row) {
            for (int x = 1; x <= 80; ++x) Put(cells, x, row, ' ', NormalAttr);
            int line = top + row - 1;
            for (int k = 3 * line - 2; k <= 3 * line && k <= EntryCount; ++k) {
                PutEntry(cells, k, row, k == SelIndex ? HighlightAttr : NormalAttr);
            }
        }
        return cells;
    }

    static int EntryX(int index) {
        static const int xs[] = {53, 1, 28};
        return xs[index % 3];
    }

    static void PutEntry(Cells& cells, int index, int row, std::uint8_t attr) {
        const CountedString<40>& text = Entries[index].Display;
        for (int i = 0; i < text.Len && EntryX(index) + i <= 80; ++i) Put(cells, EntryX(index) + i, row, text.Ch[i], attr);
    }

    static void SetAttr(Cells& cells, int index, int row, std::uint8_t attr) {
        const CountedString<40>& text = Entries[index].Display;
        for (int i = 0; i < text.Len; ++i) cells[Offset(EntryX(index) + i, row) + 1] = attr;
    }

    static void Put(Cells& cells, int x, int y, std::uint8_t ch, std::uint8_t attr) {
        cells[Offset(x, y)] = ch;
        cells[Offset(x, y) + 1] = attr;
    }

    static int Offset(int x, int y) { return ((y - 1) * 80 + (x - 1)) * 2; }

    static Cells Screen() {
        Cells cells;
        std::memcpy(cells.data(), VideoMemory, ScreenBytes);
        return cells;
    }

    static void Show(const Cells& cells) { std::memcpy(VideoMemory, cells.data(), ScreenBytes); }

    // Every attribute other than the highlight becomes 01h: a cell that a
    // move writes without reason then no longer matches.
    static Cells Poisoned(const Cells& cells) {
        Cells out = cells;
        for (int i = 1; i < ScreenBytes; i += 2) {
            if (out[i] != HighlightAttr) out[i] = 0x01;
        }
        return out;
    }

    // "(x,y) expected c/a, got c/a" for each differing cell, at most a few.
    static std::string Differences(const Cells& expected, const Cells& actual) {
        std::string report;
        int shown = 0;
        for (int y = 1; y <= 25; ++y) {
            for (int x = 1; x <= 80; ++x) {
                int o = Offset(x, y);
                if (expected[o] == actual[o] && expected[o + 1] == actual[o + 1]) continue;
                if (shown++ < 8) {
                    char line[80];
                    std::snprintf(line, sizeof line, "(%d,%d) expected %02X/%02X got %02X/%02X\n", x, y, expected[o],
                                  expected[o + 1], actual[o], actual[o + 1]);
                    report += line;
                }
            }
        }
        if (shown > 8) report += "... " + std::to_string(shown) + " cells differ\n";
        return report;
    }
};
