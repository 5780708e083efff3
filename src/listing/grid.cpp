#include "common/fill_bytes.h"
#include "common/types.h"
#include "listing/listing.h"
#include "screen/screen.h"

namespace {

constexpr std::uint8_t LastColumn = 80;

// Screen columns at which the three grid columns begin.
constexpr std::uint8_t FirstColumnX = 1;
constexpr std::uint8_t SecondColumnX = 28;
constexpr std::uint8_t ThirdColumnX = 53;

// Widths to which a grid line's text is brought before its second and its
// third entry are appended ("  " then the entry).
constexpr int BeforeSecondEntry = 25;
constexpr int BeforeThirdEntry = 50;

std::uint8_t EntryColumnX(std::int16_t index) {
    switch (index % 3) {
    case 1:
        return FirstColumnX;
    case 2:
        return SecondColumnX;
    default:
        return ThirdColumnX;
    }
}

// Writes text from column x without running past the end of the row: the
// screen layer would carry the rest into the next row, which belongs to
// another grid line or, below row 19, to the command window.
void WriteWithinRow(std::uint8_t x, std::uint8_t row, std::uint8_t attr, std::string_view text) {
    std::size_t room = std::size_t{LastColumn} - x + 1;
    if (text.size() > room) text = text.substr(0, room);
    if (!text.empty()) ScrWriteText(x, row, attr, text);
}

// Cuts the text or pads it with blanks to exactly width characters.
void FitTo(CountedString<255>& text, int width) {
    if (text.Len < width) FillBytes(text.Ch + text.Len, static_cast<std::uint16_t>(width - text.Len), ' ');
    CsSetLength(text, width);
}

}  // namespace

void DrawEntry(std::uint8_t row, std::int16_t index, std::uint8_t attr) {
    WriteWithinRow(EntryColumnX(index), row, attr, CsView(Entries[index].Display));
}

void DrawListing() {
    for (std::uint8_t row = 1; row <= ListRows; ++row) ScrClearRow(row, NormalAttr);
    std::uint8_t row = 1;
    for (std::int16_t k = 1; k <= EntryCount && row <= ListRows; ++k) {
        DrawEntry(row, k, NormalAttr);
        if (k == 1) DrawEntry(row, 1, HighlightAttr);
        if (k + 1 > 3 * row) ++row;
    }
}

void DrawGridLine(std::uint8_t row, std::int16_t line) {
    std::int16_t first = static_cast<std::int16_t>(3 * (line - 1) + 1);
    CountedString<255> text;
    CsAssign(text, Entries[first].Display);
    if (first < EntryCount) {
        FitTo(text, BeforeSecondEntry);
        CsAppend(text, "  ");
        CsAppend(text, Entries[first + 1].Display);
    }
    if (first + 1 < EntryCount) {
        FitTo(text, BeforeThirdEntry);
        CsAppend(text, "  ");
        CsAppend(text, Entries[first + 2].Display);
    }
    WriteWithinRow(FirstColumnX, row, NormalAttr, CsView(text));
}

void ScrollList(std::int8_t lines) {
    ScrScroll(static_cast<std::uint8_t>(lines), 1, 1, LastColumn, ListRows, NormalAttr);
}
