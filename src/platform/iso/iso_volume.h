#pragma once
// The face of the ISO 9660 library: the other iso_*.h headers are its own. It
// knows nothing of the DOS view above it, which makes drives of its volumes.
//
// A CD image read through libiso9660: a plain ISO 9660 image, or an isohybrid
// one whose file system starts at sector 0 under an MBR. Only the primary
// volume descriptor's tree is seen: Joliet and Rock Ridge names are never
// substituted. Names are handed out as stored, byte for byte, less the ";1"
// version and the "." that ends a name without an extension.
//
// The volume is read-only by nature. A damaged or truncated image never
// crashes or hangs the program: every directory walk is bounded by the
// directory's recorded length, the volume and the image; records that do not
// fit their sector end the directory as damaged; a path is at most
// kIsoMaxDepth directories deep, and a directory whose extent is one of its
// own ancestors' (a loop) is refused; no read goes past the volume's end, and
// one past the image's end (a truncated image) is a read fault.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct IsoBlocks;

// What an operation came to.
enum class IsoStatus : std::uint8_t {
    Ok,
    FileNotFound,   // the last name of the path is not in its directory
    PathNotFound,   // a directory on the way is missing, or is a file
    NotAFile,       // a directory where a file is wanted
    NotADirectory,  // a file where a directory is wanted
    ReadFault,      // the image cannot be read there: truncated, damaged, a loop, too deep
};

// A directory record's recording date and time, in the host's local time as
// the library converts it (all zero when the image records none).
struct IsoDateTime {
    std::uint16_t Year = 0;
    std::uint8_t Month = 0;  // 1..12
    std::uint8_t Day = 0;    // 1..31
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;
};

// One entry of a directory, "." and ".." never among them.
struct IsoEntry {
    std::string Name;        // as stored, without ";1" and a trailing "." ("" for the root)
    bool Directory = false;
    bool Hidden = false;     // the existence flag is set
    std::uint64_t Size = 0;  // bytes; a multi-extent file's extents added up
    IsoDateTime Recorded;
};

// The reason of IsoVolume::Open for a file that holds no primary volume
// descriptor at all, told apart from those of a damaged CD image.
constexpr const char* kIsoNoFileSystem = "no ISO 9660 file system";

// Names below the root, each as IsoEntry::Name gives it; matched byte for byte.
using IsoPath = std::vector<std::string>;

constexpr std::size_t kIsoMaxDepth = 64;

// One run of blocks holding a file's data (a multi-extent file has several).
struct IsoExtent {
    std::uint32_t Block = 0;
    std::uint32_t Bytes = 0;
};

class IsoVolume;

// An open file: reads at any byte offset, never past its size. Valid while
// the volume that opened it lives.
class IsoFile {
public:
    std::uint64_t Size() const { return size_; }
    // Done is what was read: count, or less at the end of the file (0 there).
    IsoStatus Read(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) const;

private:
    friend class IsoVolume;
    const IsoBlocks* blocks_ = nullptr;
    std::vector<IsoExtent> extents_;
    std::uint64_t size_ = 0;
};

class IsoVolume {
public:
    // Opens the image. Null with why set ("no ISO 9660 file system", ...) when
    // it holds none that can be read.
    static std::unique_ptr<IsoVolume> Open(const std::string& imagePath, std::string& why);
    IsoVolume(const IsoVolume&) = delete;
    IsoVolume& operator=(const IsoVolume&) = delete;
    ~IsoVolume();

    // The volume space size times the block size.
    std::uint64_t SizeBytes() const { return sizeBytes_; }
    // The primary volume descriptor's volume identifier, trailing blanks cut.
    const std::string& Label() const { return label_; }

    // Hands each entry of the directory to visit in the order stored, holding
    // one at a time; visit returns false to stop early. A directory damaged
    // part way gives the entries before the damage, then ReadFault.
    IsoStatus Visit(const IsoPath& dir, const std::function<bool(const IsoEntry&)>& visit);
    IsoStatus List(const IsoPath& dir, std::vector<IsoEntry>& entries);
    // The entry a path names; for the root, a directory named "".
    IsoStatus Stat(const IsoPath& path, IsoEntry& entry);
    IsoStatus OpenFile(const IsoPath& path, IsoFile& file);

private:
    IsoVolume() = default;
    struct Found;
    IsoStatus Walk(const IsoPath& path, Found& found);

    std::unique_ptr<IsoBlocks> blocks_;
    IsoExtent root_;
    IsoEntry rootEntry_;
    std::uint64_t sizeBytes_ = 0;
    std::string label_;
};
