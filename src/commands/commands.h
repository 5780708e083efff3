#pragma once
// The file commands: the file-operations layer (existence test, copy, rename,
// delete, type) and the commands that the command loop calls on the selected
// entry or on the listed directory.
//
// The face of the commands folder, for the shell; its other headers are its
// own (its tests use some of them).
//
// The file operations take names of at most 79 characters, expand them to
// full paths and answer with a FileOpResult: 0 for success, else a code whose
// meaning depends on the operation (see FileOpCode). They write nothing but
// the bytes of a typed file and ask nothing.

#include <cstdint>

#include "common/counted_string.h"
#include "common/types.h"

// Result codes of the file operations.
namespace FileOpCode {
constexpr FileOpResult Done = 0;
// The first name (source, old name, the file) cannot be opened: it is absent,
// a directory, a system entry or read-only, or the host refuses to read it.
constexpr FileOpResult FirstNotOpenable = 1;
// Copy and rename: the second name opens, that is, it names a file that
// exists; for a copy also when another program took the name while the copy
// ran: the copy is dropped, that file untouched.
constexpr FileOpResult SecondExists = 2;
// The largest free heap block is 1024 bytes or less: 3 for copy, 2 for type.
constexpr FileOpResult CopyNoMemory = 3;
constexpr FileOpResult TypeNoMemory = 2;
// Copy and rename: the platform refused the second name (a directory, a
// read-only file, a missing directory, a bad name or a DOS device name,
// another drive for a rename), or it is too long for a DOS path once its "."
// and ".." are resolved, or the host refused the rename (a directory this
// user may not write, another user's file in a sticky directory); nothing was
// created or changed.
constexpr FileOpResult SecondRefused = 4;
// Delete: the host refused the erase (a directory this user may not write,
// another user's file in a sticky directory); the file is still there.
constexpr FileOpResult EraseRefused = 4;
// Copy: the disk is full. Either the host refused to create the target for
// want of room (space, quota, inodes), and nothing was created, or the target
// took fewer bytes than offered (full disk, file-size limit) and keeps what
// was written. The source is untouched.
constexpr FileOpResult ShortWrite = 5;
// Copy: given up while it ran, at the watch's word; nothing of the target is left.
// Never shown: the command ends as if nothing had been asked.
constexpr FileOpResult Cancelled = 255;
}  // namespace FileOpCode

using FileOpName = CountedString<79>;

// True when the name opens as DOS opens an existing file, for reading and
// writing: a regular file that is not read-only and that the host lets be
// read. Creates, reads and changes nothing, and opens nothing for writing.
bool FileOpExists(const FileOpName& name);

// What a copy tells while it runs: called after every block moved, with the
// bytes copied so far and the source's size when the copy began. False gives
// the copy up.
using CopyWatch = bool (*)(std::int64_t copied, std::int64_t total);

FileOpResult FileOpCopy(const FileOpName& source, const FileOpName& target, CopyWatch watch = nullptr);
FileOpResult FileOpRename(const FileOpName& oldName, const FileOpName& newName);
FileOpResult FileOpDelete(const FileOpName& name);
// Writes the file's bytes to the console one by one; a key pauses after the
// character shown last, the next key goes on, Esc stops.
FileOpResult FileOpType(const FileOpName& name);

// The commands on the selected file, index 1..EntryCount of the listing.
void RenameCommand(std::int16_t index);
void CopyCommand(std::int16_t index);
void DeleteCommand(std::int16_t index);
void TypeCommand(std::int16_t index);

// The directory and program commands. They call the platform directly and
// write no error message: a failure ends them silently.

// Runs the selected file with a typed parameter line on a cleared screen.
void RunCommand(std::int16_t index);
// Shows the current directory, the number of entries and the listed drive's space.
void InfoCommand();
// Changes the current default directory (the host's working directory follows).
void ChangeDirCommand();
// Makes a directory in the listed one.
void MakeDirCommand();
// Removes the selected directory, with no question asked.
void RemoveDirCommand(std::int16_t index);
