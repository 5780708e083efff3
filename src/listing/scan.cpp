#include "common/types.h"
#include "listing/listing.h"
#include "platform/dos/dos.h"
#include "common/fill_bytes.h"

namespace {

// Ordinary files (read-only and archive ones included) and subdirectories;
// hidden and system files and the volume label stay out.
constexpr std::uint8_t ListedAttributes = AttrDirectory | AttrArchive;

// Column in which a file's size begins, less one: the name is padded to it.
constexpr int NameField = 15;

void FillEntry(ListEntry& entry, const SysSearchRec& found) {
    FillBytes(entry.Display.Ch, sizeof entry.Display.Ch, ' ');
    if (found.Attr == AttrArchive) {
        CsAssign(entry.Display, found.Name);
        CsSetLength(entry.Display, NameField);
        CsAppend(entry.Display, EntrySizeText(found.Size));
    } else {
        // Anything that is not a plain archived file carries the directory
        // marks, and with them the directory meaning of the keys.
        CsSetLength(entry.Display, 0);
        CsAppendChar(entry.Display, DirOpenMark);
        CsAppend(entry.Display, found.Name);
        CsAppendChar(entry.Display, DirCloseMark);
    }
    CsAssign(entry.Name, found.Name);
}

}  // namespace

void LoadEntries(const CountedString<255>& path) {
    CountedString<255> mask = path;
    EntryCount = 0;
    SysSearchRec found;
    SysFindFirst(CsView(mask), ListedAttributes, found);
    // The platform delivers names in order, so a directory with more than
    // MaxEntries matches lists its first MaxEntries.
    while (SysLastError == 0 && EntryCount < MaxEntries) {
        ++EntryCount;
        FillEntry(Entries[EntryCount], found);
        if (EntryCount < MaxEntries) SysFindNext(found);
    }
    MatchCount = EntryCount;
    // A search stopped by the full table still holds the rest of the directory.
    if (SysLastError == 0) {
        std::int64_t matches = SysFindMatchCount(found);
        if (matches > MatchCount) MatchCount = matches;
        SysFindClose(found);
    }
}
