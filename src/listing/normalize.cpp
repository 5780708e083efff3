#include "listing/listing.h"
#include "platform/dos/dos.h"

void NormalizePath(CountedString<255>& path) {
    // The path is resolved whole. One too long for DOS lists nothing: it
    // stays as typed, never cut into a path that lists something else.
    CountedString<79> full;
    if (SysExpandPath(CsView(path), full)) CsAssign(path, full);
    // A directory named with its backslash is listed with every name in it;
    // without the backslash the path is listed as it stands.
    if (path.Len > 0 && path.Ch[path.Len - 1] == '\\') CsAppend(path, "*.*");
}
