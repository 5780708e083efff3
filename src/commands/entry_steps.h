#pragma once
// Only the commands' own files use this.
//
// Steps that the commands on the selected file share: the prompt window with
// the file's full path, the question with its typed answer, and the error line
// held on screen until a key, with what its number means.

#include <cstdint>
#include <string_view>

#include "commands/commands.h"
#include "commands/error_words.h"
#include "platform/console/console.h"

// A typed answer, whole: as long as the console lets a line be typed. It is
// resolved before it must fit a DOS path, never cut first.
using TypedAnswer = CountedString<ConLineMax>;

// Opens the prompt window and gives the selected file's path: the listed
// directory (ListPath split afresh) followed by the entry's name.
FileOpName OpenEntryPrompt(std::int16_t index);

// Writes the question and the path, reads the answer with the cursor shown.
TypedAnswer AskForName(std::string_view question, const FileOpName& path);

// Why a command on the selected file failed with code: the cause the DOS view
// gave for its last failing call, or, for a refused new name, what the answer
// itself shows: nothing typed, a path too long once resolved (fits false), or
// a target that is an existing directory or another entry that does not open.
SysCause CauseOf(FileOpResult code, std::string_view answer, bool fits, const FileOpName& target);

// The file name at the end of a full path.
std::string_view FileNameOf(const FileOpName& path);

// "Error #", the code and the suffix (" in renaming") on a line of its own,
// then on the next line what the code means for that command and why it came,
// left open: the wait that follows (HoldUntilKey) ends it.
void WriteErrorLine(FileOpResult code, std::string_view suffix, const ErrorCause& cause);

// "Press any key to continue..." in the attribute, and a wait for a key (an
// extended key read whole; the wait uses no CPU); the normal attribute again
// after it. The one way every command waits for a key to go on.
void PressAnyKey(std::uint8_t attr);

// Two line ends, then PressAnyKey highlighted. The caller closes the window.
void HoldUntilKey();

// The end of rename, copy and delete: a failure's error line held until a
// key, the window closed, and the listing read again after a success or a
// full disk (a copy's target may then hold what was written).
void EndChangeCommand(FileOpResult result, std::string_view suffix, const ErrorCause& cause);
