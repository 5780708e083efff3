#include "listing/listing.h"
#include "platform/dos/dos.h"

namespace {

// Takes the last directory name off ListDir, keeping the backslash before it
// (D:\DOS\SUB\ becomes D:\DOS\). A root has no name to take off and stays.
void DropLastDirectory() {
    for (int i = ListDir.Len - 2; i >= 0; --i) {
        if (ListDir.Ch[i] == '\\') {
            CsSetLength(ListDir, i + 1);
            return;
        }
    }
}

}  // namespace

void EnterDirectory(std::int16_t index) {
    SysSplitPath(CsView(ListPath), ListDir, ListName, ListExt);
    const CountedString<12>& name = Entries[index].Name;
    if (CsEquals(name, ".")) return;

    // Whatever mask was listed, the directory entered is listed whole.
    CountedString<255> path;
    if (CsEquals(name, "..")) {
        DropLastDirectory();
        CsAssign(path, ListDir);
        CsAppend(path, "*.*");
    } else {
        CsAssign(path, ListDir);
        CsAppend(path, name);
        CsAppend(path, "\\*.*");
    }
    CsSetLength(path, path.Len < 79 ? path.Len : 79);
    ListPath = path;
    ReloadListing(false);
}
