// An open entry, read as a stream that never yields more than the entry
// claims. libzip itself inflates an entry to the end of its deflate stream
// whatever size the central directory gives, so a zip bomb (a small claimed
// size, a stream that inflates far past it) is stopped here: once the
// claimed size is read, one byte more is asked for, and any byte is damage.
// That same read lets libzip reach the stream's end, where it checks the
// CRC, so an entry read to its end has been checked whole.

#include <algorithm>

#include "platform/zip/zip_state.h"

struct ZipReader::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { Shut(); }

    void Shut() {
        if (File != nullptr) zip_fclose(File);
        File = nullptr;
    }
    bool Start() {
        Shut();
        File = zip_fopen_index(Handle->Archive, Index, 0);
        Position = 0;
        Checked = false;
        return File != nullptr;
    }

    std::shared_ptr<ZipHandle> Handle;
    zip_uint64_t Index = 0;
    zip_file_t* File = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t Position = 0;  // of the stream
    bool Checked = false;        // the end was read and found clean
};

ZipReader::ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::uint64_t ZipReader::Size() const { return state_ != nullptr ? state_->Size : 0; }

void ZipReader::Close() { state_.reset(); }

namespace {

// Reads exactly count bytes of the stream unless it ends first: how many,
// or -1 on damage.
zip_int64_t ReadFully(zip_file_t* file, unsigned char* into, std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        zip_int64_t got = zip_fread(file, into + done, count - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<zip_int64_t>(done);
}

}  // namespace

ZipStatus ZipReader::Read(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    if (state_ == nullptr) return ZipStatus::FileNotFound;
    State& s = *state_;
    if (offset >= s.Size) {
        // An empty entry has no last byte to end on: its stream is checked here.
        if (s.Size == 0 && !s.Checked) {
            unsigned char beyond = 0;
            if ((s.File == nullptr && !s.Start()) || ReadFully(s.File, &beyond, 1) != 0) return ZipStatus::Damaged;
            s.Checked = true;
        }
        return ZipStatus::Ok;
    }
    if ((offset < s.Position || s.File == nullptr) && !s.Start()) return ZipStatus::Damaged;
    unsigned char skip[4096];
    while (s.Position < offset) {
        std::uint64_t step = std::min<std::uint64_t>(sizeof skip, offset - s.Position);
        zip_int64_t got = ReadFully(s.File, skip, step);
        if (got != static_cast<zip_int64_t>(step)) return ZipStatus::Damaged;
        s.Position += step;
    }
    std::uint64_t want = std::min<std::uint64_t>(count, s.Size - offset);
    zip_int64_t got = ReadFully(s.File, static_cast<unsigned char*>(buffer), want);
    if (got != static_cast<zip_int64_t>(want)) return ZipStatus::Damaged;
    s.Position += want;
    done = static_cast<std::size_t>(want);
    if (s.Position == s.Size && !s.Checked) {
        unsigned char beyond = 0;
        if (ReadFully(s.File, &beyond, 1) != 0) return ZipStatus::Damaged;
        s.Checked = true;
    }
    return ZipStatus::Ok;
}

ZipStatus ZipArchive::OpenFile(const ZipPath& path, ZipReader& reader) {
    reader.Close();
    if (ZipStatus usable = state_->Usable(); usable != ZipStatus::Ok) return usable;
    std::uint32_t node = kZipNoNode;
    ZipStatus status = state_->Tree.Walk(path, node);
    if (status != ZipStatus::Ok) return status;
    const ZipNode& n = state_->Tree.Node(node);
    if (n.Directory) return ZipStatus::NotAFile;
    const ZipFacts& facts = state_->Entries[static_cast<std::size_t>(n.Index)].Facts;
    if (facts.Encryption != ZIP_EM_NONE) return ZipStatus::Encrypted;
    if (zip_compression_method_supported(facts.Method, 0) == 0) return ZipStatus::UnknownMethod;
    auto opened = std::make_unique<ZipReader::State>();
    opened->Handle = state_->SharedHandle();
    if (opened->Handle == nullptr) return ZipStatus::Damaged;
    opened->Index = static_cast<zip_uint64_t>(n.Index);
    opened->Size = facts.Size;
    if (!opened->Start()) return ZipStatus::Damaged;
    reader.state_ = std::move(opened);
    return ZipStatus::Ok;
}
