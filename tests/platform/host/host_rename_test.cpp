// A rename that never replaces an entry, on every kind of host file system:
// where RENAME_NOREPLACE is refused (bindfs, fusefat) the rename still works,
// still refuses a taken name, and leaves nothing of its own steps behind.

#include <cerrno>
#include <cstring>

#include "platform/host/host_fs_fixture.h"
#include "platform/host/host_rename.h"

namespace {

struct RenameCase {
    const char* Name;
    HostTree Before;
    const char* From;
    const char* To;
    int Error;      // 0 or the errno expected
    HostTree After;  // for a refused rename: the tree before
    // fusefat's own rename of a directory drops the entries in it (mv loses
    // them the same way, and fsck.fat finds their clusters unused), so such
    // a row says nothing of dosfm there.
    bool MovesDirectoryContents = false;
};

const RenameCase Cases[] = {
    {"FileToAFreeName", {{"a.txt", "A"}}, "a.txt", "b.txt", 0, {{"b.txt", "A"}}},
    {"FileIntoADirectory",
     {{"a.txt", "A"}, {"sub", DirMark}},
     "a.txt",
     "sub/a.txt",
     0,
     {{"sub", DirMark}, {"sub/a.txt", "A"}}},
    {"DirectoryWithItsFile",
     {{"d", DirMark}, {"d/f.txt", "F"}},
     "d",
     "e",
     0,
     {{"e", DirMark}, {"e/f.txt", "F"}},
     true},
    {"FileOntoAFile", {{"a.txt", "A"}, {"b.txt", "B"}}, "a.txt", "b.txt", EEXIST, {}},
    {"FileOntoAnEmptyDirectory", {{"a.txt", "A"}, {"e", DirMark}}, "a.txt", "e", EEXIST, {}},
    {"DirectoryOntoAnEmptyDirectory",
     {{"d", DirMark}, {"d/f.txt", "F"}, {"e", DirMark}},
     "d",
     "e",
     EEXIST,
     {}},
    {"DirectoryOntoAFile", {{"d", DirMark}, {"b.txt", "B"}}, "d", "b.txt", EEXIST, {}},
    {"MissingFile", {{"b.txt", "B"}}, "a.txt", "c.txt", ENOENT, {}},
};

class HostRenameTest : public HostFsTest {};

TEST_P(HostRenameTest, RenamesAndNeverReplaces) {
    for (const RenameCase& c : Cases) {
        if (c.MovesDirectoryContents && GetParam() == HostFs::Fusefat) continue;
        SCOPED_TRACE(c.Name);
        Make(c.Before);
        int error = HostRenameNoReplace(At(c.From).c_str(), At(c.To).c_str());
        EXPECT_EQ(error, c.Error) << std::strerror(error);
        // Nothing else: no second link, no empty file that took the name first.
        EXPECT_EQ(Tree(), c.Error == 0 ? c.After : c.Before);
        for (const auto& entry : Tree()) std::filesystem::remove_all(At(entry.first));
    }
}

INSTANTIATE_ON_HOST_FILE_SYSTEMS(HostRenameTest);

}  // namespace
