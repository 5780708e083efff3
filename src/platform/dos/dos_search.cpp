// The directory search as the DOS services give it: a small table of
// searches in progress, each its drive's volume's own search object.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/dos_volume.h"

std::uint16_t SysLastError = 0;

namespace {

constexpr std::size_t MaxMaskLength = 79;

struct Slot {
    int Id = 0;  // 0: the slot is free
    std::unique_ptr<DosSearch> Search;
};

// Searches abandoned before their end are not told apart from live ones: the
// table is small and a new search takes the oldest slot when it is full.
constexpr int MaxSearches = 16;
Slot slots[MaxSearches];
int lastId = 0;

Slot* SlotOf(int id) {
    if (id <= 0) return nullptr;
    for (Slot& s : slots) {
        if (s.Id == id) return &s;
    }
    return nullptr;
}

void Release(Slot& s) {
    s = Slot();
}

// The search of the mask's directory, once the shared rules hold for it; a
// mask with no name to match ends at once (18) in a directory that exists.
std::uint16_t StartSearch(const DosPath& mask, std::uint8_t attr, std::unique_ptr<DosSearch>& search) {
    if (mask.Parts.empty() || mask.Trailing) {
        std::uint16_t error = DosCheck(mask, DosNeed::Directory);
        return error != 0 ? error : DosNoMoreFiles;
    }
    DosPath dir = DosDirectoryOf(mask);
    if (std::uint16_t error = DosCheck(dir, DosNeed::Directory); error != 0) return error;
    return DosVolumeOf(dir.Drive).StartSearch(dir, mask.Parts.back().Name, attr, search);
}

Slot& FreeSlot() {
    Slot* oldest = &slots[0];
    for (Slot& s : slots) {
        if (s.Id == 0) return s;
        if (s.Id < oldest->Id) oldest = &s;
    }
    Release(*oldest);
    return *oldest;
}

}  // namespace

void SysFindFirst(std::string_view mask, std::uint8_t attr, SysSearchRec& rec) {
    if (Slot* old = SlotOf(rec.Search)) Release(*old);
    rec.Search = -1;
    Slot& s = FreeSlot();
    // Like every name the DOS services take, the mask is cut to 79 characters.
    DosPath path = DosExpand(mask.substr(0, MaxMaskLength));
    SysLastError = StartSearch(path, attr, s.Search);
    // A search is no call that SysLastCause tells of: what it noted goes.
    DosDropCause();
    if (SysLastError == 0 && s.Search->Next(rec)) {
        s.Id = ++lastId;
        rec.Search = s.Id;
        return;
    }
    if (SysLastError == 0) SysLastError = DosNoMoreFiles;
    Release(s);
}

void SysFindClose(SysSearchRec& rec) {
    if (Slot* s = SlotOf(rec.Search)) Release(*s);
    rec.Search = -1;
}

std::int64_t SysFindMatchCount(const SysSearchRec& rec) {
    Slot* s = SlotOf(rec.Search);
    return s != nullptr ? s->Search->MatchCount() : 0;
}

void SysFindNext(SysSearchRec& rec) {
    Slot* s = SlotOf(rec.Search);
    if (s != nullptr && s->Search->Next(rec)) {
        SysLastError = 0;
        return;
    }
    if (s != nullptr) Release(*s);
    rec.Search = -1;
    SysLastError = DosNoMoreFiles;
}
