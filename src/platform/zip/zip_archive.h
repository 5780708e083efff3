#pragma once
// The face of the ZIP library: the other zip_*.h headers are its own. It
// knows nothing of the DOS view above it, which makes drives of its archives.
//
// A ZIP archive read and written through libzip, ZIP64 included. Its entries
// come from the central directory, each with its name as stored (raw bytes),
// its DOS date and time, sizes, method, encryption, the system it was made on
// and its external attributes. Over them stands a directory tree: a name
// that ends in "/" is a directory, and a directory that holds entries but has
// none of its own is implied by their paths. Names are matched byte for
// byte, as stored.
//
// What no name may do: reach another entry. A name that starts with "/",
// holds an empty name ("a//b"), "." or "..", a "\" or a control byte (below
// 20h, or 7Fh) is never part of the tree; nor is a second entry of a path
// that another one took first (a duplicate, or a file where a directory
// runs), nor one whose parent is such a file. They stay in the central
// directory and are counted as left out.
//
// Damage never crashes or hangs: libzip reads the central directory bounded
// by the file; an entry whose data lie past the end, fail their CRC or
// inflate past their claimed size (a zip bomb) reads as Damaged, and a read
// never yields more than the claimed size. Encrypted entries and methods
// libzip cannot undo are refused with their own status before any byte.
//
// Writing: every change is a commit of its own. libzip writes the whole new
// archive into a temporary file beside it (".<name>.dosfm-XXXXXX", locked
// while its writer lives), which is synced and renamed over the archive,
// then the directory is synced: an interruption at any moment leaves the
// archive as it was or as it is after the change, never a half archive. A
// temporary file whose writer no longer runs (killed) is removed by the
// next Open of the archive. A full disk ends the commit with DiskFull and
// nothing changed. An archive whose last entry goes stays an archive, of no
// entries. The new archive keeps the old one's mode and owner; a
// symbolic link to the archive stays a link (the file it names is replaced),
// a second hard link keeps the old archive.
//
// Another program: every call but the reads of an open entry first looks
// whether the archive changed since this library last read or wrote it (the
// file it names, its size, change and modify times, and, while those times
// are too recent to tell a change made in the same tick, a digest of its
// last bytes where the central directory lies), and if so reads it afresh.
// A commit takes the archive's lock and looks once more just before its
// rename: a change that came meanwhile fails it with Changed, and another
// committer at work with Held, both with nothing written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Open's reason for a file that is no ZIP archive at all (any other reason
// is that of a damaged one).
constexpr const char* kZipNoArchive = "not a ZIP archive";

// What an operation came to.
enum class ZipStatus : std::uint8_t {
    Ok,
    FileNotFound,   // the last name of the path is not in its directory
    PathNotFound,   // a directory on the way is missing, or is a file
    NotAFile,       // a directory where a file is wanted
    NotADirectory,  // a file where a directory is wanted
    Exists,         // the new name is taken already
    NotEmpty,       // the directory holds entries
    BadName,        // a name no entry may have; a directory moved into itself
    ReadOnly,       // the archive is only read
    Encrypted,      // the entry's data are encrypted
    UnknownMethod,  // compressed by a method that libzip cannot undo
    Damaged,        // the archive or the entry is not what it claims: truncated, past the end, bad CRC, too long
    Changed,        // another program changed the archive during the commit: nothing written
    Held,           // another program commits to the archive now: nothing written
    DiskFull,       // no room for the new archive: nothing written
    WriteFailed,    // the new archive could not be written or put in place: nothing written
    Cancelled,      // the watch stopped the commit: nothing written
};

// The status in words, for a cause shown to the user or a test's message.
const char* ZipStatusText(ZipStatus status);

// The host system in the high byte of "version made by".
constexpr std::uint8_t kZipMadeOnDos = 0;
constexpr std::uint8_t kZipMadeOnUnix = 3;

// What the central directory says of one entry.
struct ZipFacts {
    std::uint64_t Size = 0;            // uncompressed bytes, as claimed
    std::uint64_t CompressedSize = 0;
    std::uint32_t Crc = 0;
    std::uint16_t Method = 0;          // 0 stored, 8 deflated, 12 bzip2, ...
    std::uint16_t Encryption = 0;      // 0 none
    std::uint16_t DosDate = 0;         // packed as DOS packs it: year since 1980, month, day
    std::uint16_t DosTime = 0;         // hours, minutes, seconds / 2
    std::uint8_t MadeBy = 0;           // the host system of "version made by"
    std::uint32_t ExternalAttributes = 0;
    // The name is UTF-8 by the archive's own mark: the UTF-8 flag (general
    // purpose bit 11), or an Info-ZIP Unicode path field that libzip took.
    // A name of printable ASCII alone reads the same either way, and libzip
    // cannot tell its flag: it is false there.
    bool Utf8 = false;

    // Made on MS-DOS, OS/2, Windows NTFS or VFAT: the low byte of the
    // external attributes is a DOS attribute byte.
    bool MadeOnDos() const { return MadeBy == 0 || MadeBy == 6 || MadeBy == 10 || MadeBy == 14; }
};

// One entry of the central directory.
struct ZipCentralEntry {
    // The name's bytes as stored (a NUL among them reads as a blank), held
    // by the archive until it is read again (Generation).
    std::string_view RawName;
    ZipFacts Facts;
    bool InTree = false;  // false for a name left out of the tree
};

// One entry of a directory of the tree.
struct ZipEntry {
    std::string Name;          // one name of the path, as stored ("" for the root)
    bool Directory = false;
    bool Implied = false;      // a directory that no entry of its own stands for
    std::int64_t Index = -1;   // its entry in the central directory; -1 when implied
    ZipFacts Facts;            // all zero for an implied directory
};

// Names below the root, each as ZipEntry::Name gives it.
using ZipPath = std::vector<std::string>;

// What a new entry is given: its DOS date and time and attribute byte. It is
// stored as made on DOS, so its external attributes are that byte.
struct ZipNewFacts {
    std::uint16_t DosDate = 0x21;  // 1 January 1980
    std::uint16_t DosTime = 0;
    std::uint8_t Attributes = 0x20;
    // The new name is stored with the UTF-8 flag; else as code page 437
    // bytes without it, unless its bytes also read as UTF-8, which libzip
    // stores only with the flag.
    bool Utf8Name = false;
};

// The bytes of a new entry, pulled once, in order, while the commit runs.
class ZipInput {
public:
    virtual ~ZipInput() = default;
    // Up to count bytes into buffer: how many (0 at the end), or -1 when it
    // fails, which fails the commit with WriteFailed.
    virtual long Read(void* buffer, std::size_t count) = 0;
};

// Why the archive is only read.
enum class ZipReadOnlyWhy : std::uint8_t {
    Writable,
    Asked,                // opened to be read
    FileNotWritable,      // its file may not be written (or its owner write bit is clear)
    DirectoryNotWritable, // no new file may be made beside it
    ReadOnlyMount,        // it lies on a read-only mount
};

// The reason in words.
const char* ZipReadOnlyText(ZipReadOnlyWhy why);

enum class ZipAccess : std::uint8_t { Read, Write };

class ZipArchive;
struct ZipArchiveState;

// An open entry of a file: reads at any offset, never past its claimed size.
// Reading goes forward through the stream; a step back starts it again.
// Stays readable while its archive object lives, also after the archive
// changed: it goes on reading the archive that it was opened in.
class ZipReader {
public:
    ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    bool IsOpen() const { return state_ != nullptr; }
    std::uint64_t Size() const;
    // Done is what was read: count, or less at the end of the file (0
    // there). Damaged when the data cannot be read, fail their CRC, or go on
    // past the claimed size.
    ZipStatus Read(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done);
    void Close();

private:
    friend class ZipArchive;
    struct State;
    std::unique_ptr<State> state_;
};

class ZipArchive {
public:
    // Opens the archive. Null with why set ("not a ZIP archive", ...) when it
    // cannot be read as one. Asked to write, it is only read when its file or
    // directory may not be written (ReadOnlyWhy says which). A temporary file
    // left beside it by a writer that no longer runs is removed first.
    static std::unique_ptr<ZipArchive> Open(const std::string& path, ZipAccess access, std::string& why);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    bool ReadOnly() const;
    ZipReadOnlyWhy ReadOnlyWhy() const;
    // The archive file's bytes, those free on its file system and that file
    // system's whole size.
    std::uint64_t SizeBytes() const;
    std::int64_t FreeBytes() const;
    std::int64_t HostBytes() const;

    // Looks whether another program changed the archive, and reads it afresh
    // if so: true then. Every other call does this first by itself.
    bool Refresh();
    // Counts each reading of the archive: at Open, after a commit of ours,
    // after another program's change. What a caller keeps of the tree (its
    // names, say) is valid while this stays the same.
    std::uint64_t Generation() const;
    // The status of the last reading: Damaged when the archive, changed by
    // another program, could not be read any more (then the tree is empty).
    ZipStatus Health() const;

    // The central directory, in the order stored.
    std::size_t EntryCount();
    const ZipCentralEntry& Entry(std::size_t index);
    std::size_t LeftOutCount();

    // Hands each entry of the directory to visit in the order of the central
    // directory (an implied directory where its first entry is); visit
    // returns false to stop early.
    ZipStatus Visit(const ZipPath& dir, const std::function<bool(const ZipEntry&)>& visit);
    ZipStatus List(const ZipPath& dir, std::vector<ZipEntry>& entries);
    // The entry a path names; for the root, an implied directory named "".
    ZipStatus Stat(const ZipPath& path, ZipEntry& entry);
    // Encrypted and UnknownMethod refuse an entry before any byte is read.
    ZipStatus OpenFile(const ZipPath& path, ZipReader& reader);

    // Called again and again while a commit writes the new archive, with
    // the share of it written so far (0 to 1): a long commit (a large file
    // deflated) can show its progress and be stopped. Returning false stops
    // it, which then ends with Cancelled and nothing written. Empty: none.
    void SetWatch(std::function<bool(double done)> watch);

    // Holds the archive's lock from now until Hold(false), across the
    // commits of this object, so that no other committer (another dosfm)
    // writes it meanwhile: theirs end with Held. False, and nothing held,
    // when another holds it now.
    bool Hold(bool hold);

    // A file beside the archive, open to read and write, that holds a new
    // entry's bytes until AddFile takes them: on the archive's own file
    // system, so a full disk shows as it would for the archive, and with no
    // name (O_TMPFILE, or else a temporary file unlinked at once), so nothing
    // of it outlives the process, whatever ends it. -1 with errno set.
    int ScratchFile() const;

    // Each of these commits at once. None replaces an entry (Exists), and
    // each checks that the path's directory is there and a directory.
    // AddFile takes the host file's bytes from its start to its end at the
    // moment of the commit (it reads through pread, leaving the
    // descriptor's position alone); AddStream pulls the input to its end.
    // New files are deflated.
    ZipStatus AddFile(const ZipPath& path, int hostFd, const ZipNewFacts& facts);
    ZipStatus AddStream(const ZipPath& path, ZipInput& input, const ZipNewFacts& facts);
    // An existing file's bytes become the host file's, as AddFile takes
    // them, in one commit; its name (and UTF-8 flag) stays, facts give its
    // date and attributes.
    ZipStatus ReplaceFile(const ZipPath& path, int hostFd, const ZipNewFacts& facts);
    // A file or a directory with everything below it, implied directories
    // too; into another directory as well, never into itself or below. Each
    // entry keeps its UTF-8 flag (gains it as ZipNewFacts says). The directory it leaves keeps standing, as
    // with Delete.
    ZipStatus Rename(const ZipPath& from, const ZipPath& to);
    // A file. The directory it leaves keeps standing: an implied directory
    // whose last entry goes gets an entry of its own in the same commit.
    ZipStatus Delete(const ZipPath& path);
    ZipStatus MakeDir(const ZipPath& path, const ZipNewFacts& facts);
    // An empty directory's entry.
    ZipStatus RemoveDir(const ZipPath& path);

private:
    ZipArchive();
    std::unique_ptr<ZipArchiveState> state_;
};
