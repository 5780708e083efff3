#include "commands/commands.h"
#include "commands/transfer_buffer.h"
#include "platform/dos/dos.h"

// The target is created exclusively, so an existing file is never truncated,
// even one that appeared after the existence test. A target the platform
// refuses ends the copy with nothing created; a short write ends it with what
// was written kept.
FileOpResult FileOpCopy(const FileOpName& source, const FileOpName& target) {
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
    if (SysIOResult() != 0) {
        FreeTransferBuffer(buffer);
        SysClose(in);
        return FileOpCode::SecondRefused;
    }

    FileOpResult result = FileOpCode::Done;
    std::uint16_t read = 0;
    std::uint16_t written = 0;
    do {
        SysReadBlock(in, buffer.Bytes, buffer.Size, read);
        SysWriteBlock(out, buffer.Bytes, read, written);
    } while (read != 0 && written == read);
    if (written != read) result = FileOpCode::ShortWrite;

    FreeTransferBuffer(buffer);
    SysClose(in);
    SysClose(out);
    return result;
}
