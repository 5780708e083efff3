#include "commands/commands.h"
#include "commands/transfer_buffer.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t KeyEsc = 27;

// Shows one byte with the console's meaning of control bytes and looks at the
// keyboard: a key pauses until the next one. False when the user stopped with
// Esc, either as the pausing key or as the one that would go on.
bool ShowByte(std::uint8_t byte) {
    ConWriteChar(byte);
    if (!ConKeyPressed()) return true;
    if (ConReadKey() == KeyEsc) return false;
    // The wait shows everything written so far and then sleeps until a key.
    // An extended key paused on its 0: its scan code is already waiting and
    // goes on at once.
    return ConReadKey() != KeyEsc;
}

}  // namespace

FileOpResult FileOpType(const FileOpName& name) {
    FileOpName path;
    if (!SysExpandPath(CsView(name), path) || !FileOpExists(path)) return FileOpCode::FirstNotOpenable;
    TransferBuffer buffer;
    if (!TakeTransferBuffer(buffer)) return FileOpCode::TypeNoMemory;
    SysFile file;
    SysOpenRead(file, CsView(path), 1);
    bool going = true;
    std::uint16_t read = 0;
    do {
        SysReadBlock(file, buffer.Bytes, buffer.Size, read);
        for (std::uint16_t i = 0; going && i < read; ++i) going = ShowByte(buffer.Bytes[i]);
    } while (going && read != 0);
    FreeTransferBuffer(buffer);
    SysClose(file);
    return FileOpCode::Done;
}
