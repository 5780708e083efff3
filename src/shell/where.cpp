/*
 * Composes the title and status line from the listing's shared state and the default directory. It
 * changes none of them, so callers repeat it after a command that may have.
 */
#include "shell/where.h"

#include <string>

#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {

// A directory listed whole is named by itself ("D:\BACKUP\"), a mask or a
// single entry as listed ("D:\DOCS\*.TXT").
std::string ListedPath() {
    std::string path(CsView(ListPath));
    constexpr std::string_view Whole = "\\*.*";
    // "D:\BACKUP\*.*" has 13 characters; taking off 4 and giving 1 back leaves the 10 of
    // "D:\BACKUP\".
    if (path.size() >= Whole.size() && path.compare(path.size() - Whole.size(), Whole.size(), Whole) == 0) {
        path.resize(path.size() - Whole.size() + 1);
    }
    return path;
}

// Makes "D:\SUB" and "D:\SUB\" compare equal, while a root such as "D:\" gains no second
// backslash.
std::string WithBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

void ShowWhereListed() {
    std::string listed = ListedPath();
    std::string status = listed;
    if (MatchCount > EntryCount) {
        status += "   " + std::to_string(EntryCount) + " of " + std::to_string(MatchCount) + " entries shown";
    }
    CountedString<67> dir;
    CountedString<8> name;
    CountedString<4> ext;
    SysSplitPath(CsView(ListPath), dir, name, ext);
    std::string current(CsView(SysGetDir(0)));
    if (WithBackslash(current) != WithBackslash(std::string(CsView(dir)))) {
        status += "   default directory " + current;
    }
    ConShowWhere("dosfm " + listed, status);
}
