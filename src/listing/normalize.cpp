#include "listing/listing.h"
#include "platform/dos/dos.h"

void NormalizePath(CountedString<255>& path) {
    CountedString<79> typed;
    CsAssign(typed, path);
    // A path too long for DOS lists nothing: it stays as typed, so it is not
    // cut into a path that lists something else.
    CountedString<79> full;
    if (SysExpandPath(CsView(typed), full)) {
        CsAssign(path, full);
    } else {
        CsAssign(path, typed);
    }
    // A directory named with its backslash is listed with every name in it;
    // without the backslash the path is listed as it stands.
    if (path.Len > 0 && path.Ch[path.Len - 1] == '\\') CsAppend(path, "*.*");
}
