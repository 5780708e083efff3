#include "commands/commands.h"
#include "commands/transfer_buffer.h"
#include "platform/dos/dos.h"

namespace {

// What the kernel moves between two watches: a few milliseconds of work, so
// progress shows and Esc is seen well within a tenth of a second.
constexpr std::int64_t KernelStep = 4 << 20;

enum class Moved { All, Short, Cancelled, ByBuffer };

bool Watched(CopyWatch watch, std::int64_t copied, std::int64_t total) {
    return watch == nullptr || watch(copied, total);
}

// The data moved inside the host, step by step; ByBuffer when the two drives
// cannot copy this way, the files left where the kernel got to. The kernel
// finds the end by the source's size, which a file of /proc or /sys does not
// tell (it says 0, or a page): when it moves nothing at all, the reads
// through the buffer decide where the file ends.
Moved MoveInKernel(SysFile& in, SysFile& out, CopyWatch watch, std::int64_t total, std::int64_t& copied) {
    for (;;) {
        std::int64_t done = 0;
        std::uint16_t code = SysCopyData(in, out, KernelStep, done);
        if (code == DosInvalidFunction) return Moved::ByBuffer;
        copied += done;
        if (code == DosDiskFull) return Moved::Short;
        if (!Watched(watch, copied, total)) return Moved::Cancelled;
        if (done == 0) return copied == 0 ? Moved::ByBuffer : Moved::All;
    }
}

// Through the buffer, one read and one write per load; the write is made
// also when the read brought nothing.
Moved MoveByBuffer(SysFile& in, SysFile& out, const TransferBuffer& buffer, CopyWatch watch, std::int64_t total,
                   std::int64_t& copied) {
    std::uint16_t read = 0;
    std::uint16_t written = 0;
    do {
        SysReadBlock(in, buffer.Bytes, buffer.Size, read);
        SysWriteBlock(out, buffer.Bytes, read, written);
        copied += written;
        if (!Watched(watch, copied, total)) return Moved::Cancelled;
    } while (read != 0 && written == read);
    return written == read ? Moved::All : Moved::Short;
}

}  // namespace

// The target is created exclusively and gets its name only once whole, so an
// existing file is never truncated or replaced, even one that appeared after
// the existence test: a name taken meanwhile gives code 2, the other file
// untouched. A target the platform refuses, at its creation or when it is
// given its name, ends the copy with nothing created; a short write ends it with what was written kept; a copy the
// watch gives up leaves nothing. The buffer is taken even when the kernel
// moves the data, so a copy short of memory ends as it always has.
FileOpResult FileOpCopy(const FileOpName& source, const FileOpName& target, CopyWatch watch) {
    FileOpName from;
    if (!SysExpandPath(CsView(source), from) || !FileOpExists(from)) return FileOpCode::FirstNotOpenable;
    FileOpName to;
    if (!SysExpandPath(CsView(target), to)) return FileOpCode::SecondRefused;
    if (FileOpExists(to)) return FileOpCode::SecondExists;

    TransferBuffer buffer;
    if (!TakeTransferBuffer(buffer)) return FileOpCode::CopyNoMemory;
    SysFile in;
    SysFile out;
    SysOpenRead(in, CsView(from), 1);
    SysCreate(out, CsView(to), 1, IoCheck::Unguarded);
    if (std::uint16_t refused = SysIOResult(); refused != 0) {
        FreeTransferBuffer(buffer);
        SysClose(in);
        return refused == DosDiskFull ? FileOpCode::ShortWrite : FileOpCode::SecondRefused;
    }

    std::int64_t total = watch != nullptr ? SysFileSize(in) : 0;
    std::int64_t copied = 0;
    Moved moved = MoveInKernel(in, out, watch, total, copied);
    if (moved == Moved::ByBuffer) moved = MoveByBuffer(in, out, buffer, watch, total, copied);

    FreeTransferBuffer(buffer);
    SysClose(in);
    if (moved == Moved::Cancelled) {
        SysDiscard(out);
        return FileOpCode::Cancelled;
    }
    SysClose(out);
    switch (SysIOResult()) {
        case DosFileExists:
            return FileOpCode::SecondExists;
        case DosDiskFull:
            return FileOpCode::ShortWrite;
        case DosCannotMake:
            return FileOpCode::SecondRefused;
        default:
            return moved == Moved::Short ? FileOpCode::ShortWrite : FileOpCode::Done;
    }
}
