#include "commands/entry_steps.h"

#include "commands/error_words.h"
#include "commands/list_dir_path.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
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

SysCause CauseOf(FileOpResult code, std::string_view answer, bool fits, const FileOpName& target) {
    if (code != FileOpCode::SecondRefused) return SysLastCause();
    if (answer.empty()) return SysCause::Empty;
    if (!fits) return SysCause::TooLong;
    // A name the existence test refused but that is there: a directory, or
    // an entry that does not open as a file (read-only, system). A mask
    // names no one entry, so it is not looked up.
    SysCause cause = SysLastCause();
    if (cause == SysCause::OwnImage) return cause;
    std::string_view name = CsView(target);
    if (name.size() > 3 && name.back() == '\\') name.remove_suffix(1);
    if (name.find_first_of("*?") != std::string_view::npos) return cause;
    SysSearchRec found;
    SysFindFirst(name, AttrDirectory | AttrReadOnly | AttrHidden | AttrSystem, found);
    if (SysLastError != 0) return cause;
    bool directory = (found.Attr & AttrDirectory) != 0;
    SysFindClose(found);
    return directory ? SysCause::IsDirectory : SysCause::ReadOnlyFile;
}

std::string_view FileNameOf(const FileOpName& path) {
    std::string_view text = CsView(path);
    std::size_t cut = text.find_last_of("\\:");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

void WriteErrorLine(FileOpResult code, std::string_view suffix, const ErrorCause& cause) {
    ConWrite("Error #");
    ConWriteInt(code);
    ConWrite(suffix);
    ConWriteLn();
    ConWrite(ErrorWords(suffix, code, cause));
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

void EndChangeCommand(FileOpResult result, std::string_view suffix, const ErrorCause& cause) {
    if (result != FileOpCode::Done) {
        WriteErrorLine(result, suffix, cause);
        HoldUntilKey();
    }
    CloseActiveWindow();
    // A short write leaves the target's start in its directory.
    if (result == FileOpCode::Done || result == FileOpCode::ShortWrite) ReloadListing(false);
}
