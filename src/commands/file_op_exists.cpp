#include "commands/commands.h"
#include "platform/dos/dos.h"

namespace {

// The record size plays no part: the test moves no data.
constexpr std::uint16_t TestRecordSize = 128;

}  // namespace

// The platform's open of an existing file decides: by the DOS attributes it
// takes only regular files that are not read-only, then the host must let the
// file be read. It never creates a file and opens nothing for writing. A pipe
// or a device is refused before it is opened, so nothing waits and nothing is
// read.
bool FileOpExists(const FileOpName& name) {
    SysFile file;
    SysOpenRead(file, CsView(name), TestRecordSize, IoCheck::Unguarded);
    if (SysIOResult() != 0) return false;
    SysClose(file);
    return true;
}
