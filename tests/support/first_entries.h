#pragma once
// The search as the listing uses it: the first entries of a directory handed
// out, then the search closed. Header-only, so that the benchmarks can use it
// without the unit tests' support library.

#include <string>

#include "platform/dos/dos.h"

// Hands out the first limit entries that match the mask (directories and
// archive files too; every one for 0) and closes the search; how many came.
inline int HandOutFirstEntries(const std::string& mask, int limit) {
    SysSearchRec rec;
    int found = 0;
    for (SysFindFirst(mask, 0x30, rec); SysLastError == 0; SysFindNext(rec)) {
        if (++found == limit) {
            SysFindClose(rec);
            break;
        }
    }
    return found;
}
