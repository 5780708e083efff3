#include "listing/listing.h"
#include "platform/dos/dos.h"

void NormalizePath(CountedString<255>& path) {
    CountedString<79> typed;
    CsAssign(typed, path);
    CsAssign(path, SysExpandPath(CsView(typed)));
    // A directory named with its backslash is listed with every name in it;
    // without the backslash the path is listed as it stands.
    if (path.Len > 0 && path.Ch[path.Len - 1] == '\\') CsAppend(path, "*.*");
}
