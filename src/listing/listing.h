#pragma once
// The directory listing: what is listed, the entries found, the selection.
//
// The face of the listing folder, its only header: for the commands and the
// shell.

#include <cstdint>

#include "common/counted_string.h"
#include "common/types.h"

// Rows of the listing window, from row 1 of the screen.
constexpr std::uint8_t ListRows = 19;

struct ListEntry {
    CountedString<12> Name;     // the 8.3 name as the directory search gives it
    CountedString<40> Display;  // what the grid shows; a directory starts with DirOpenMark
};

extern CountedString<255> ListPath;
extern CountedString<67> ListDir;
// Scratch parts of the last split of ListPath, filled by whoever splits it.
extern CountedString<8> ListName;
extern CountedString<4> ListExt;
extern ListEntry Entries[MaxEntries + 1];  // Entries[1..EntryCount]; index 0 unused
extern std::int16_t EntryCount;
// How many entries the listed path matches, EntryCount of them listed: more
// when the directory holds more than MaxEntries matches.
extern std::int64_t MatchCount;

extern std::int16_t SelIndex;
extern std::int16_t SelColumn;
extern std::int16_t SelLine;
extern std::uint8_t SelRow;

CountedString<255> SizeToText(std::int64_t size);
// The size as a file's entry shows it, in at most EntrySizeWidth characters:
// its decimal digits when they fit, else the largest whole count of K, M, G
// or T (1024-based, rounded down) that fits with its letter.
constexpr int EntrySizeWidth = 10;
CountedString<255> EntrySizeText(std::int64_t size);
void LoadEntries(const CountedString<255>& path);
void SortEntries(std::int16_t lo, std::int16_t hi);
void NormalizePath(CountedString<255>& path);

void DrawEntry(std::uint8_t row, std::int16_t index, std::uint8_t attr);
void DrawListing();
void DrawGridLine(std::uint8_t row, std::int16_t line);
void ScrollList(std::int8_t lines);
void MoveUp();
void MoveDown();
void MoveLeft();
void MoveRight();
void MoveToFirst();
void MoveToLast();

void ReloadListing(bool prompt);
void EnterDirectory(std::int16_t index);

// The directory test of the whole program: the first character of Display.
bool IsDirectoryEntry(std::int16_t index);
