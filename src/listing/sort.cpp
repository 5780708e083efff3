#include "listing/listing.h"

// Quicksort by Name with Hoare partitioning around the middle entry's name.
void SortEntries(std::int16_t lo, std::int16_t hi) {
    if (lo > hi) return;  // an empty range: nothing to read, nothing to move
    std::int16_t i = lo;
    std::int16_t j = hi;
    // A copy: the records move while the range is partitioned.
    const CountedString<12> pivot = Entries[(lo + hi) / 2].Name;
    do {
        while (CsCompare(Entries[i].Name, pivot) < 0) ++i;
        while (CsCompare(pivot, Entries[j].Name) < 0) --j;
        if (i <= j) {
            ListEntry held = Entries[i];
            Entries[i] = Entries[j];
            Entries[j] = held;
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j) SortEntries(lo, j);
    if (i < hi) SortEntries(i, hi);
}
