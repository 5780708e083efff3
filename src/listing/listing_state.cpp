/*
 * Storage for the one listing and selection that loading, sorting, drawing and moves share.
 */
#include "common/types.h"
#include "listing/listing.h"

CountedString<255> ListPath;
CountedString<67> ListDir;
CountedString<8> ListName;
CountedString<4> ListExt;
ListEntry Entries[MaxEntries + 1];
std::int16_t EntryCount = 0;
std::int64_t MatchCount = 0;

std::int16_t SelIndex = 1;
std::int16_t SelColumn = 1;
std::int16_t SelLine = 1;
std::uint8_t SelRow = 1;

bool IsDirectoryEntry(std::int16_t index) {
    const CountedString<40>& display = Entries[index].Display;
    return display.Len > 0 && display.Ch[0] == DirOpenMark;
}
