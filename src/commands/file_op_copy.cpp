#include "commands/commands.h"
#include "commands/transfer_buffer.h"
#include "platform/dos/dos.h"

// The target is created exclusively, so an existing file is never truncated,
// even one that appeared after the existence test. A target the platform
// refuses ends the copy with nothing created; a short write ends it with what
// was written kept; a copy the watch gives up removes its target.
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

    FileOpResult result = FileOpCode::Done;
    std::int64_t total = watch != nullptr ? SysFileSize(in) : 0;
    std::int64_t copied = 0;
    std::uint16_t read = 0;
    std::uint16_t written = 0;
    do {
        SysReadBlock(in, buffer.Bytes, buffer.Size, read);
        SysWriteBlock(out, buffer.Bytes, read, written);
        copied += written;
        if (watch != nullptr && !watch(copied, total)) {
            result = FileOpCode::Cancelled;
            break;
        }
    } while (read != 0 && written == read);
    if (result == FileOpCode::Done && written != read) result = FileOpCode::ShortWrite;

    FreeTransferBuffer(buffer);
    SysClose(in);
    if (result == FileOpCode::Cancelled) {
        SysDiscard(out);
    } else {
        SysClose(out);
    }
    return result;
}
