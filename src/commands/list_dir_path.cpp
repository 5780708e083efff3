#include "commands/list_dir_path.h"

#include "listing/listing.h"
#include "platform/dos/dos.h"

CountedString<79> InListDir(std::string_view name) {
    CountedString<8> mask;  // the listed mask's parts, not wanted here
    CountedString<4> maskExt;
    SysSplitPath(CsView(ListPath), ListDir, mask, maskExt);
    CountedString<79> path;
    CsAssign(path, ListDir);
    CsAppend(path, name.data(), name.size());
    return path;
}
