/*
 * Builds full paths from the listed directory and a name.
 */
#include "commands/list_dir_path.h"

#include "listing/listing.h"
#include "platform/dos/dos.h"

CountedString<255> InListDir(std::string_view name) {
    // Each call overwrites the shared ListDir, ListName and ListExt, so the directory matches the
    // present ListPath.
    SysSplitPath(CsView(ListPath), ListDir, ListName, ListExt);
    CountedString<255> path;
    CsAssign(path, ListDir);
    CsAppend(path, name.data(), name.size());
    return path;
}

CountedString<79> EntryInListDir(std::int16_t index) {
    CountedString<79> path;
    CsAssign(path, InListDir(CsView(Entries[index].Name)));
    return path;
}
