#pragma once
// Only the commands' own files use this.
//
// What the number of an error line means, in plain words, for each command on
// the selected file.

#include <string_view>

#include "common/types.h"

// The words for a command's result code; the command is named by the suffix
// of its error line (" in renaming", " in copying", " in deleting",
// " in typing"). Empty for a code the command never gives. Each fits one row
// of the prompt window.
std::string_view ErrorWords(std::string_view suffix, FileOpResult code);
