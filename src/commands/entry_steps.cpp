/*
 * Carries a command on the selected file from its question to its end. The opening step leaves the
 * prompt window up for the question and any error line; the ending step closes it, and only then
 * is the listing read again.
 */
#include "commands/entry_steps.h"

#include "commands/error_words.h"
#include "commands/list_dir_path.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "windows/prompt.h"
#include "windows/windows.h"

namespace {

constexpr std::string_view AnswerLead = " to: ";
constexpr std::string_view PressAnyKeyText = "Press any key to continue...";

}  // namespace

FileOpName OpenEntryPrompt(std::int16_t index) {
    OpenPromptWindow();
    return EntryInListDir(index);
}

TypedAnswer AskForName(std::string_view question, const FileOpName& path) {
    ShowCursor();
    ConWrite(question);
    ConWrite(path);
    ConWrite(AnswerLead);
    TypedAnswer answer;
    ConReadLn(answer);
    HideCursor();
    return answer;
}

void WriteErrorLine(FileOpResult code, std::string_view suffix) {
    ConWrite("Error #");
    ConWriteInt(code);
    ConWrite(suffix);
    ConWriteLn();
    // The suffix also selects the explanation, so it must match a table entry exactly, leading
    // space included, or no words appear.
    ConWrite(ErrorWords(suffix, code));
}

void PressAnyKey(std::uint8_t attr) {
    SetTextAttr(attr);
    ConWrite(PressAnyKeyText);
    SetTextAttr(NormalAttr);
    // Left unread, the scan code would be taken as the next key press.
    if (ConReadKey() == 0) ConReadKey();  // the scan code of an extended key
}

void HoldUntilKey() {
    ConWriteLn();
    ConWriteLn();
    PressAnyKey(HighlightAttr);
}

void EndChangeCommand(FileOpResult result, std::string_view suffix) {
    if (result != FileOpCode::Done) {
        WriteErrorLine(result, suffix);
        HoldUntilKey();
    }
    CloseActiveWindow();
    // A short write leaves the target's start in its directory.
    if (result == FileOpCode::Done || result == FileOpCode::ShortWrite) ReloadListing(false);
}
