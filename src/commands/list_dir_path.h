#pragma once
// Only the commands' own files use this.
//
// Paths built in the listed directory.

#include <string_view>

#include "common/counted_string.h"

// The listed directory (ListPath up to its last backslash or colon) followed
// by name, kept to 79 characters. Splits ListPath into ListDir, ListName and
// ListExt on the way.
CountedString<79> InListDir(std::string_view name);
