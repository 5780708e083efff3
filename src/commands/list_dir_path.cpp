#include "commands/list_dir_path.h"

#include "listing/listing.h"
#include "platform/dos/dos.h"

CountedString<79> InListDir(std::string_view name) {
    SysSplitPath(CsView(ListPath), ListDir, ListName, ListExt);
    CountedString<79> path;
    CsAssign(path, ListDir);
    CsAppend(path, name.data(), name.size());
    return path;
}
