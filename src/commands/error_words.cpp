/*
 * Turns a failed command's suffix, result code and cause into one sentence that fits a row of the
 * prompt window. The sentences stand in a constant table; ErrorWords picks a row, has its
 * placeholders filled from what the user typed, and takes a shorter sentence when the filled one
 * grows too wide. The width of the raw sentences is settled at compile time, so only filled-in
 * names have to be measured while the program runs. No state is kept between calls, and the words
 * are returned by value, so the views in an ErrorCause need to live only as long as the call.
 */
#include "commands/error_words.h"

namespace {

using Cause = SysCause;

// These suffixes are the table's keys and are compared whole, leading blank included. The commands
// pass the same text as literals of their own, so a suffix changed on one side only finds no row,
// and the error line is left without words.
constexpr std::string_view Renaming = " in renaming";
constexpr std::string_view Copying = " in copying";
constexpr std::string_view Deleting = " in deleting";
constexpr std::string_view Typing = " in typing";

// Every error line's words, by command, code and cause.
constexpr ErrorWordsRow Table[] = {
    {Renaming, 1, Cause::None, "The file cannot be opened; nothing was changed."},
    {Renaming, 1, Cause::Gone, "The file is no longer there: another program moved or removed it."},
    {Renaming, 1, Cause::NoDirectory, "The file is no longer there: another program moved or removed it."},
    {Renaming, 1, Cause::NoPermission, "You may not read this file (the host says: Permission denied)."},
    {Renaming, 2, Cause::None, "The new name exists already; nothing was changed."},
    {Renaming, 4, Cause::None, "The file cannot be given that name; nothing was changed."},
    {Renaming, 4, Cause::Empty, "No new name was typed; nothing was changed."},
    {Renaming, 4, Cause::Blank, "A DOS name holds no blank; nothing was changed."},
    {Renaming, 4, Cause::BadName, "Not a DOS name: 8 letters, digits or !#$%&'()-@^_`{}~, a dot, 3 more."},
    {Renaming, 4, Cause::DeviceName, "That name is a DOS device (CON, PRN, AUX, NUL, COM1, LPT1 ...)."},
    {Renaming, 4, Cause::TooLong, "The new name's full path is longer than the 79 characters DOS allows."},
    {Renaming, 4, Cause::IsDirectory, "{A} is a directory: give the new name in it, such as {A}\\{F}"},
    {Renaming, 4, Cause::ReadOnlyFile, "A read-only or system entry has that name already; nothing was changed."},
    {Renaming, 4, Cause::NoDirectory, "The new name's directory does not exist; nothing was changed."},
    {Renaming, 4, Cause::OtherDrive, "A rename stays on its drive: copy the file to another drive instead."},
    {Renaming, 4, Cause::DriveGiven, "The new name is taken in the listed directory: type it without a drive."},
    {Renaming, 4, Cause::NoDrive, "There is no drive {D}:"},
    {Renaming, 4, Cause::NoPermission, "The host refused the rename: Permission denied; nothing was changed."},
    {Renaming, 4, Cause::Immutable, "The host refused the rename: Operation not permitted (immutable or sticky)."},
    {Renaming, 4, Cause::ReadOnlyMount, "The drive is on a read-only mount; nothing was changed."},
    {Renaming, 4, Cause::ImageHeld, "Another program holds this disk image, so it is read-only; nothing changed."},
    {Renaming, 4, Cause::ImageReadOnlyFile, "This disk image's file may not be written, so it is read-only."},
    {Renaming, 4, Cause::ImageOversized, "This disk image's file system is larger than its partition: read-only."},
    {Renaming, 4, Cause::CdImage, "This drive is a CD image, which cannot be written; nothing was changed."},

    {Copying, 1, Cause::None, "The file cannot be opened; nothing was copied."},
    {Copying, 1, Cause::Gone, "The file is no longer there: another program moved or removed it."},
    {Copying, 1, Cause::NoDirectory, "The file is no longer there: another program moved or removed it."},
    {Copying, 1, Cause::NoPermission, "You may not read this file (the host says: Permission denied)."},
    {Copying, 2, Cause::None, "The new name exists already; nothing was copied."},
    {Copying, 3, Cause::None, "Too little memory for a copy; nothing was copied."},
    {Copying, 4, Cause::None, "No file can be made with that name; nothing was created."},
    {Copying, 4, Cause::Empty, "No name was typed for the copy; nothing was created."},
    {Copying, 4, Cause::Blank, "A DOS name holds no blank; nothing was created."},
    {Copying, 4, Cause::BadName, "Not a DOS name: 8 letters, digits or !#$%&'()-@^_`{}~, a dot, 3 more."},
    {Copying, 4, Cause::DeviceName, "That name is a DOS device (CON, PRN, AUX, NUL, COM1, LPT1 ...)."},
    {Copying, 4, Cause::TooLong, "The new file's full path is longer than the 79 characters DOS allows."},
    {Copying, 4, Cause::IsDirectory, "{A} is a directory: give the new file's name in it, such as {A}\\{F}"},
    {Copying, 4, Cause::ReadOnlyFile, "A read-only or system entry has that name already; nothing was created."},
    {Copying, 4, Cause::NoDirectory, "The new file's directory does not exist; nothing was created."},
    {Copying, 4, Cause::NoDrive, "There is no drive {D}:"},
    {Copying, 4, Cause::NoPermission, "The host refused the new file: Permission denied; nothing was created."},
    {Copying, 4, Cause::Immutable, "The host refused the new file: Operation not permitted (immutable, sticky)."},
    {Copying, 4, Cause::ReadOnlyMount, "That drive is on a read-only mount; nothing was created."},
    {Copying, 4, Cause::ImageHeld, "Another program holds that disk image, so it is read-only; nothing created."},
    {Copying, 4, Cause::ImageReadOnlyFile, "That disk image's file may not be written, so it is read-only."},
    {Copying, 4, Cause::ImageOversized, "That disk image's file system is larger than its partition: read-only."},
    {Copying, 4, Cause::CdImage, "That drive is a CD image, which cannot be written; nothing was created."},
    // Both a copy that the disk or a file-size limit ended early and a target
    // that could not be made for want of space.
    {Copying, 5, Cause::None, "The disk is full or a file-size limit was met; any part written is kept."},

    {Deleting, 1, Cause::None, "The file cannot be opened; it was not deleted."},
    {Deleting, 1, Cause::Gone, "The file is no longer there: another program moved or removed it."},
    {Deleting, 1, Cause::NoDirectory, "The file is no longer there: another program moved or removed it."},
    {Deleting, 1, Cause::NoPermission, "You may not read this file (the host says: Permission denied)."},
    {Deleting, 4, Cause::None, "The file cannot be erased; nothing was changed."},
    {Deleting, 4, Cause::NoPermission, "The host refused the erase: Permission denied; nothing was changed."},
    {Deleting, 4, Cause::Immutable, "The host refused the erase: Operation not permitted (immutable or sticky)."},
    {Deleting, 4, Cause::ReadOnlyMount, "The drive is on a read-only mount; nothing was changed."},
    {Deleting, 4, Cause::ImageHeld, "Another program holds this disk image, so it is read-only; nothing changed."},
    {Deleting, 4, Cause::ImageReadOnlyFile, "This disk image's file may not be written, so it is read-only."},
    {Deleting, 4, Cause::ImageOversized, "This disk image's file system is larger than its partition: read-only."},
    {Deleting, 4, Cause::CdImage, "This drive is a CD image, which cannot be written; nothing was changed."},

    {Typing, 1, Cause::None, "The file cannot be opened."},
    {Typing, 1, Cause::Gone, "The file is no longer there: another program moved or removed it."},
    {Typing, 1, Cause::NoDirectory, "The file is no longer there: another program moved or removed it."},
    {Typing, 1, Cause::NoPermission, "You may not read this file (the host says: Permission denied)."},
    {Typing, 2, Cause::None, "Too little memory to show the file."},
};

// Measures each row as written, a placeholder counting as three characters. "There is no drive
// {D}:" counts 22 here and shows at most 20. A filled {A} or {F} can be longer than its
// placeholder, which this check cannot see; ErrorWords measures that later.
constexpr bool EveryRowFits() {
    for (const ErrorWordsRow& row : Table) {
        if (row.Words.size() > static_cast<std::size_t>(ErrorWordsWidth)) return false;
    }
    return true;
}
// A new or reworded row of more than 78 characters stops the build here. UncitedDirectory is not
// in the table, so its length has to be counted by hand when it is changed.
static_assert(EveryRowFits(), "the words of an error fit one row of the prompt window");

// For a typed directory name too long to be cited in one row: only the file's
// name is.
constexpr std::string_view UncitedDirectory = "The new name is a directory: add the file's name to it, as in ...\\{F}";

// Matches suffix, code and cause exactly and returns the first hit; falling back to the None row
// is left to ErrorWords. The pointer leads into the constant table, so it stays valid after the
// call.
const ErrorWordsRow* Find(std::string_view suffix, FileOpResult code, SysCause cause) {
    for (const ErrorWordsRow& row : Table) {
        if (row.Suffix == suffix && row.Code == code && row.Cause == cause) return &row;
    }
    return nullptr;
}

// The drive letter at the start of a typed name, upper-cased; empty when the
// name gives none.
CountedString<1> DriveLetterOf(std::string_view answer) {
    CountedString<1> letter;
    // The length is tested first, so that answer[1] exists. "b:\docs" gives "B" and "docs" gives
    // nothing; whatever stands before the colon is taken, letter or not.
    if (answer.size() < 2 || answer[1] != ':') return letter;
    auto ch = static_cast<std::uint8_t>(answer[0]);
    CsAppendChar(letter, ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch);
    return letter;
}

// The words with {A}, {F} and {D} filled in; empty when they do not fit.
CountedString<255> Filled(std::string_view words, const ErrorCause& cause) {
    // Trailing separators go, so that {A}\{F} does not double them: "C:\DOCS\" with A.TXT becomes
    // "C:\DOCS\A.TXT". The last remaining character is kept, so an answer of "\" alone is still
    // cited.
    std::string_view answer = cause.Answer;
    while (answer.size() > 1 && (answer.back() == '\\' || answer.back() == '/')) answer.remove_suffix(1);
    CountedString<1> drive = DriveLetterOf(cause.Answer);
    // Wider than a row on purpose: ErrorWords needs the full length to tell that the sentence is
    // too wide.
    CountedString<255> text;
    for (std::size_t at = 0; at < words.size(); ++at) {
        // A placeholder is a brace, one character and a closing brace; the bound keeps the look
        // ahead inside the words. The "{}~" in the list of characters a DOS name may hold is no
        // placeholder, since "~" stands where the closing brace would be, and is copied as it is.
        if (words[at] == '{' && at + 2 < words.size() && words[at + 2] == '}') {
            char field = words[at + 1];
            // Every field letter but A and D gives the file's name, so a new placeholder needs a
            // branch of its own. What is inserted is not scanned again: braces in a typed name
            // stay as typed.
            CsAppend(text, field == 'A' ? answer : field == 'D' ? CsView(drive) : cause.File);
            // Together with the loop's own step this passes the three characters of the
            // placeholder.
            at += 2;
        } else {
            CsAppendChar(text, static_cast<std::uint8_t>(words[at]));
        }
    }
    return text;
}

}  // namespace

CountedString<ErrorWordsWidth> ErrorWords(std::string_view suffix, FileOpResult code, const ErrorCause& cause) {
    const ErrorWordsRow* row = Find(suffix, code, cause.Cause);
    // A cause without a row of its own gets the code's general words: a delete with code 4 and
    // cause Gone reads "The file cannot be erased; nothing was changed."
    if (row == nullptr) row = Find(suffix, code, SysCause::None);
    CountedString<ErrorWordsWidth> words;
    // With no row for the code either, the words stay empty and the caller shows just the line
    // with the number.
    if (row == nullptr) return words;
    CountedString<255> filled = Filled(row->Words, cause);
    // Only the two IsDirectory rows can grow past the row, as they cite the typed name twice. The
    // renaming one has 51 fixed characters: with a 12-character file name, a 7-character directory
    // gives 77 and fits, while one of 8 gives 79 and is replaced. The replacement has 66 fixed
    // characters, so with a file name of 12 it fills the 78 exactly.
    if (filled.Len > ErrorWordsWidth) filled = Filled(UncitedDirectory, cause);
    CsAssign(words, filled);
    return words;
}

// The span views the constant table itself, so it stays valid for the whole run. UncitedDirectory
// is not among its rows.
std::span<const ErrorWordsRow> ErrorWordsTable() {
    return Table;
}
