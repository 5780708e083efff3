#pragma once
// Only the commands' own files use this.
//
// Paths built in the listed directory.

#include <cstdint>
#include <string_view>

#include "common/counted_string.h"

// The listed directory (ListPath up to its last backslash or colon) followed
// by name, whole: a typed name is never cut before its "." and ".." are
// resolved, so what a cut would leave never names another entry. Splits
// ListPath into ListDir, ListName and ListExt on the way.
CountedString<255> InListDir(std::string_view name);

// The selected entry's full path: the listed directory and its name, which
// always fit a DOS path.
CountedString<79> EntryInListDir(std::int16_t index);
