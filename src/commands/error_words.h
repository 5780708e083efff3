#pragma once
// Only the commands' own files use this.
//
// What the number of an error line means, in plain words, for each command on
// the selected file, and why it came: the code is the command's own, the words
// below it name the cause.

#include <span>
#include <string_view>

#include "common/counted_string.h"
#include "common/types.h"
#include "platform/dos/dos.h"

// What the words may cite besides the cause: the new name as typed and the
// selected file's name, for a new name that is an existing directory.
struct ErrorCause {
    SysCause Cause = SysCause::None;
    std::string_view Answer;
    std::string_view File;
};

// The longest words: one row of the prompt window.
constexpr int ErrorWordsWidth = 78;

// The words for a command's result code and its cause; the command is named by
// the suffix of its error line (" in renaming", " in copying", " in deleting",
// " in typing"). A cause the table has no words for gets the code's own words;
// a code the command never gives, none.
CountedString<ErrorWordsWidth> ErrorWords(std::string_view suffix, FileOpResult code, const ErrorCause& cause);

// One row of the words table: the words of a command's code for a cause (None:
// for every cause without a row of its own). In them {A} stands for the name
// as typed, {F} for the selected file's name and {D} for the drive letter
// typed at the start of the name.
struct ErrorWordsRow {
    std::string_view Suffix;
    FileOpResult Code;
    SysCause Cause;
    std::string_view Words;
};

// Every row, as ErrorWords looks them up.
std::span<const ErrorWordsRow> ErrorWordsTable();
