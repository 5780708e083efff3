#include "commands/error_words.h"

namespace {

constexpr std::size_t HighestCode = 5;

struct CommandWords {
    std::string_view Suffix;
    std::string_view Words[HighestCode + 1];  // by code; 0 is success and has none
};

// Code 5 of a copy covers both a copy that the disk or a file-size limit
// ended early and a target that could not be made for want of space.
constexpr CommandWords Table[] = {
    {" in renaming",
     {"", "The file cannot be opened; nothing was changed.", "The new name exists already; nothing was changed.", "",
      "The host refused the new name; nothing was changed.", ""}},
    {" in copying",
     {"", "The file cannot be opened; nothing was copied.", "The new name exists already; nothing was copied.",
      "Too little memory for a copy; nothing was copied.", "The host refused the new name; nothing was created.",
      "The disk is full or a file-size limit was met; any part written is kept."}},
    {" in deleting",
     {"", "The file cannot be opened; it was not deleted.", "", "", "The host refused the erase; nothing was changed.",
      ""}},
    {" in typing", {"", "The file cannot be opened.", "Too little memory to show the file.", "", "", ""}},
};

}  // namespace

std::string_view ErrorWords(std::string_view suffix, FileOpResult code) {
    if (code > HighestCode) return {};
    for (const CommandWords& command : Table) {
        if (command.Suffix == suffix) return command.Words[code];
    }
    return {};
}
