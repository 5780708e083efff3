#include "commands/commands.h"
#include "platform/dos/dos.h"

namespace {

// The record size plays no part: the test moves no data.
constexpr std::uint16_t TestRecordSize = 128;

}  // namespace

// The platform's open for reading and writing decides: it takes only regular
// files that may be written, and it never creates one. A pipe or a device is
// refused before it is opened, so nothing waits and nothing is read.
bool FileOpExists(const FileOpName& name) {
    SysFile file;
    SysOpenRead(file, CsView(name), TestRecordSize, IoCheck::Unguarded);
    if (SysIOResult() != 0) return false;
    SysClose(file);
    return true;
}
