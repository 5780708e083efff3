#pragma once
// The DOS file-system and process services: drive letters, each a host
// directory (its 8.3 names and attributes made up by the DOS view), a FAT
// disk image (its own) or a CD image, paths, attributes, DOS error codes.
//
// Operations marked stop-on-error end the program with the run-time error
// report when they fail; the unguarded ones leave their DOS error code for
// SysIOResult.
//
// The face of the DOS view: the Sys services below are all that the listing,
// the commands and the shell use. The other dos_*.h headers are the DOS view's
// own (its tests use some of them).

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/counted_string.h"
#include "common/dos_codes.h"

// A drive letter and the host directory, or disk image, that is the drive.
struct DosDriveMapping {
    char Letter;
    std::string HostRoot;
};


// Reads the drive mappings from the environment (DOSFM_DRIVE_A .. _Z, C: the
// host root by default) and sets the current drive and directories from the
// host's working directory. Runs once before the program starts. A variable
// that is set and not empty must name a directory or a regular file that
// holds an image of one of the kinds (a FAT disk image or a CD image, mounted
// as the drive); one that names neither (a missing path, a broken or looping
// link, a file of no kind, a damaged image) is refused: DosInit then returns
// false with bad holding the first such letter and the variable's value and
// why saying what is wrong with it ("No such file or directory", "not a FAT
// disk image or a CD image", the image's own reason, ...).
bool DosInit(DosDriveMapping& bad, std::string& why);

// Test set-up: maps exactly these drives (no default C:) and starts from the
// given host working directory, as DosInit does from the environment.
void DosInitFrom(const std::vector<DosDriveMapping>& mappings, const std::string& hostCwd);

struct SysSearchRec {
    std::uint8_t Attr = 0;
    std::uint32_t Time = 0;
    std::int64_t Size = 0;  // 64-bit: a modern file does not fit the old 32-bit field
    CountedString<12> Name;
    int Search = -1;        // the platform's search in progress
};

// 0 while entries come, else the DOS error code of the last search (18: no more).
extern std::uint16_t SysLastError;

void SysFindFirst(std::string_view mask, std::uint8_t attr, SysSearchRec& rec);
void SysFindNext(SysSearchRec& rec);
// Ends a search before its last entry, giving back what the search holds.
void SysFindClose(SysSearchRec& rec);
// How many entries the search matches in all, those handed out included
// (counted in the one pass that finds the first entries, without a second
// read of the directory); 0 for a search that has ended.
std::int64_t SysFindMatchCount(const SysSearchRec& rec);

// Full upper-case path, drive and current directory supplied, "." and ".."
// resolved, "/" taken as "\"; an empty text gives the current directory with a
// trailing backslash. A full path longer than the 79 characters DOS allows is
// never cut into another name: the answer is false and full is left empty.
bool SysExpandPath(std::string_view path, CountedString<79>& full);

// The DOS path of a host path (absolute, or relative to the host's working
// directory): the drive whose root holds it, the longest root first, then
// each component by its 8.3 name, one that is not there (a mask, say) cut to
// 8.3 as typed, and a final backslash when it names a directory. False when
// no drive holds it.
bool SysDosPathOfHost(std::string_view hostPath, std::string& dosPath);

// The start path of a disk image: a regular file (a host path, as for
// SysDosPathOfHost) that holds a FAT or CD image becomes a drive, unless a
// drive is that image already: A: for a floppy-sized FAT image while A: is
// free, else the first free letter from D:. dosRoot is then the DOS path of the drive's
// root ("A:\"). False, nothing changed, when the path is no such file or no
// letter is free.
bool SysDriveOfImage(std::string_view hostPath, std::string& dosRoot);

// Directory up to the last backslash or colon, included; name; extension with its dot.
void SysSplitPath(std::string_view path, CountedString<67>& dir, CountedString<8>& name,
                  CountedString<4>& ext);

// Bytes free for the user and the whole size of a drive (0 current, 1 = A, ...); -1 for
// an invalid drive.
std::int64_t SysDiskFree(std::uint8_t drive);
std::int64_t SysDiskSize(std::uint8_t drive);

// Drive letter, colon, backslash, then the current directory of the drive (0 current).
CountedString<255> SysGetDir(std::uint8_t drive);

// Unguarded: the caller reads SysIOResult.
void SysChDir(std::string_view path);
void SysMkDir(std::string_view path);
void SysRmDir(std::string_view path);

// 0 or the DOS error code of the last unguarded call; reading resets it.
std::uint16_t SysIOResult();

// Why a call failed, beyond its DOS error code, so that a message can name
// the cause: a name DOS does not allow (a blank, a forbidden character, a
// device name), an entry gone or a directory missing, the host's own refusal
// (no permission; an immutable, append-only or sticky directory), a drive
// that takes no writes (a read-only mount, a disk image that another program
// holds or whose file may not be written, a CD image). The DOS codes stay as they are.
// TooLong, Empty, IsDirectory, ReadOnlyFile and DriveGiven are seen by the
// commands in the typed answer itself; they share the list so that one table
// names every cause.
enum class SysCause : std::uint8_t {
    None,  // no cause known beyond the code
    BadName,
    Blank,
    DeviceName,
    TooLong,
    Empty,
    IsDirectory,
    ReadOnlyFile,  // a read-only or system entry of the name exists
    Gone,
    NoDirectory,
    NoPermission,  // the host's EACCES
    Immutable,     // the host's EPERM: an immutable or append-only entry, a sticky directory
    ReadOnlyMount,
    ImageHeld,
    ImageReadOnlyFile,
    ImageOversized,  // a disk image's file system larger than its partition
    CdImage,         // a CD image, which is never written
    ZipReadOnly,     // a ZIP archive whose file, or the directory it lies in, may not be written
    ZipEncrypted,    // an entry of a ZIP archive whose data are encrypted
    ZipUnknownMethod,  // an entry compressed by a method that cannot be unpacked
    ZipDamaged,      // a ZIP archive or entry that is not what it claims
    ZipChanged,      // another program changed or is writing the ZIP archive during the command
    OtherDrive,  // a rename onto another drive
    DriveGiven,  // a drive typed in a rename's new name, which the listed directory prefixes
    NoDrive,     // a path names a drive that does not exist
    ImageReplaced,  // a disk image's file replaced on its path, or removed, while it was a drive
    OwnImage,       // a copy between a disk image's file and that image's own drive
};

// The cause of the last call that failed, guarded or unguarded (a call that
// succeeds leaves it as it was), None when nothing is known beyond the code.
SysCause SysLastCause();

enum class IoCheck { Stop, Unguarded };

// True, with the last cause OwnImage, when a copy from the one full path to
// the other would read and write one disk image: the source is the image
// file of the target's drive, or the target the image file of the source's.
bool SysCopyOntoOwnImage(std::string_view source, std::string_view target);

// Stop-on-error. Renaming never replaces an existing entry.
void SysRename(std::string_view name, std::string_view newName,
               const std::source_location& where = std::source_location::current());
void SysErase(std::string_view name, const std::source_location& where = std::source_location::current());
// The same rename, unguarded when asked: a refused new name is left for SysIOResult.
void SysRename(std::string_view name, std::string_view newName, IoCheck check,
               const std::source_location& where = std::source_location::current());
// The same erase, unguarded when asked: a refusal is left for SysIOResult.
void SysErase(std::string_view name, IoCheck check,
              const std::source_location& where = std::source_location::current());

class DosFile;

// An open file: its volume's own object, which this record names from the
// open to SysClose or SysDiscard. A file is closed before its drive goes.
struct SysFile {
    DosFile* Open = nullptr;
    std::uint16_t RecSize = 1;
};

// Opens an existing file as DOS opens it for reading and writing: a read-only
// file, a directory or a system entry does not open (error 5). Nothing writes
// through it, so the host file is opened for reading only: a running program
// opens, and no watcher of the file sees a write.
void SysOpenRead(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check = IoCheck::Stop,
                 const std::source_location& where = std::source_location::current());
// Creates a new, empty file; never replaces an existing one. The file has
// no name until SysClose gives it one, so nobody sees it half written. What
// an end before that leaves depends on the drive:
//   - a host directory with unnamed files (O_TMPFILE): nothing, however the
//     program ends, SIGKILL and a power cut included;
//   - a host directory without them (FUSE, NFS, 9p): a hidden file in the
//     target's directory, removed on every end the program sees; what
//     SIGKILL or a power cut leaves is removed when a later run lists that
//     directory;
//   - a disk image: no entry, since the entry is written only at the close,
//     once the data and the chain are synced; every end the program sees
//     gives the clusters back, while SIGKILL or a power cut leaves them
//     taken with no name, for fsck to give back;
//   - a CD image: nothing, as it refuses every new file;
//   - a ZIP archive: nothing, however the program ends: the bytes wait in a
//     file with no name beside the archive, and the entry is added only at
//     the close, in one commit of a new archive.
void SysCreate(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check = IoCheck::Stop,
               const std::source_location& where = std::source_location::current());
// Counts are records of the file's record size; done is 0 at the end of the file, and
// fewer than count on a full disk without an error.
void SysReadBlock(SysFile& file, void* buffer, std::uint16_t count, std::uint16_t& done,
                  const std::source_location& where = std::source_location::current());
void SysWriteBlock(SysFile& file, const void* buffer, std::uint16_t count, std::uint16_t& done,
                   const std::source_location& where = std::source_location::current());
// A file that SysCreate made gets its name here, whole; that name is never
// taken from a file another program put there meanwhile. Then the close
// fails with 80 (the name is taken), 39 (no room for the name) or 82 (the
// host refused the name, its cause noted), with nothing kept, and these
// three are left for SysIOResult even when stop-on-error.
void SysClose(SysFile& file, IoCheck check = IoCheck::Stop,
              const std::source_location& where = std::source_location::current());
// Closes a file that SysCreate made without naming it: the work it was made
// for was given up, and nothing of it is left. Stop-on-error.
void SysDiscard(SysFile& file, const std::source_location& where = std::source_location::current());
// The size in bytes of an open file.
std::int64_t SysFileSize(const SysFile& file);

// Moves up to most bytes from the position of one open file to the end of a
// file that SysCreate made, inside the host's kernel where both drives allow
// it, a hole of a sparse source passed whole (and counted) so that it stays a
// hole; done is what was moved, 0 at the source's end as its size tells (a
// file of /proc that says 0 may hold more: a caller that was given nothing
// at all reads on through a buffer). Returns 0, DosDiskFull
// when the target's disk took no more (what was moved is kept), or
// DosInvalidFunction with nothing moved when the drives cannot copy this way:
// the caller moves the data through a buffer, on from where the files are.
// Any other failure is stop-on-error, as for SysReadBlock and SysWriteBlock.
std::uint16_t SysCopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done,
                          const std::source_location& where = std::source_location::current());

// A monotonic clock in milliseconds, coarse (a few milliseconds) and cheap
// enough to read after every block of a copy.
std::int64_t SysClockMs();

// What a run of the program behind the DOS path would do, asked before it
// for the run screen. A host program says nothing (Line empty). A DOS program
// (.COM, .EXE, .BAT), which runs in the DOS emulator with dosfm's drives,
// says where it runs ("Running D:\GAMES\KEEN4.EXE in DOSBox") or, with Runs
// false, why it cannot run (no emulator, a drive the emulator cannot mount),
// in one line.
struct SysExecPlan {
    bool Runs = true;
    std::string Line;
    // Lines below it, each ended by a line feed: where the drives are handed
    // over directly, that names may differ there; for a run without a
    // display, that no keys reach it.
    std::string Note;
};
SysExecPlan SysPlanExec(std::string_view program, std::string_view params);

// What a run leaves for the run screen: a DOS program's standard output,
// caught where no display could show the emulator, or why the run could not
// start after all (its files, the emulator's start), in one line.
struct SysExecResult {
    bool Caught = false;
    std::string Output;
    std::string Why;
};

// Runs the program behind the DOS path with the parameter line (at most 126
// characters), the terminal handed to it until it ends. The exit code is not read.
SysExecResult SysExec(std::string_view program, std::string_view params);

