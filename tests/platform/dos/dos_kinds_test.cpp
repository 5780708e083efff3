// One table of cases, run against every kind of drive (the columns of
// support/dos_kinds.h): what each DOS service answers on the same small
// tree, and what it leaves of the tree. The rules that every kind shares
// give the same codes everywhere; a kind that takes no writes (a CD image)
// refuses every write that gets past them, as a write-protected disk does.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/dos_kinds.h"

namespace {

enum class Call { Open, Create, Erase, Rename, MkDir, RmDir, ChDir, Find };

// What a call is to answer on a kind that takes writes and on one that
// takes none, and the cause it names when it fails (unchecked when unset).
struct Answer {
    std::uint16_t Code;
    std::optional<SysCause> Cause = std::nullopt;
};

struct Row {
    const char* Name;
    Call What;
    const char* Path;           // on X:, the drive of the kind; {H} is the hidden file's name
    const char* Other;          // a rename's new name, a search's expected names
    std::uint8_t Attr;          // a search's attribute set
    const char* Cwd;            // the current directory of X: first
    Answer Writable;
    Answer ReadOnly;
    const char* Changes;        // on success, the entries gone (-) and come (+)
};

constexpr SysCause Cd = SysCause::CdImage;

const Row Rows[] = {
    // Open: existing, missing, read-only, hidden, not a file, the depth limit.
    {"OpenAFile", Call::Open, "FILE.TXT", "", 0, "", {0}, {0}, ""},
    {"OpenAMissingFile", Call::Open, "NONE.TXT", "", 0, "", {2, SysCause::Gone}, {2, SysCause::Gone}, ""},
    {"OpenInAMissingDirectory", Call::Open, "NODIR\\A.TXT", "", 0, "", {3}, {3}, ""},
    {"OpenAFileOnTheWay", Call::Open, "FILE.TXT\\A.TXT", "", 0, "", {3}, {3}, ""},
    // A CD's files are plain files of a drive that refuses writes.
    {"OpenAReadOnlyFile", Call::Open, "RO.TXT", "", 0, "", {5}, {0}, ""},
    {"OpenAHiddenFile", Call::Open, "{H}", "", 0, "", {0}, {0}, ""},
    {"OpenADirectory", Call::Open, "SUB", "", 0, "", {5}, {5}, ""},
    {"OpenTheRoot", Call::Open, "X:\\", "", 0, "", {5}, {5}, ""},
    {"OpenWithinTheDepthLimit", Call::Open,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\SEVEN.TXT", "", 0, "", {0}, {0}, ""},
    {"OpenBeyondTheDepthLimit", Call::Open,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\EIGHT.TXT", "", 0, "", {3},
     {3}, ""},

    // Create: a new name, existing and read-only entries, bad names, "." as a name.
    {"CreateANewFile", Call::Create, "NEW.TXT", "", 0, "", {0}, {5, Cd}, "+NEW.TXT"},
    {"CreateInASubdirectory", Call::Create, "SUB\\NEW.TXT", "", 0, "", {0}, {5, Cd}, "+SUB\\NEW.TXT"},
    {"CreateOverAFile", Call::Create, "FILE.TXT", "", 0, "", {5}, {5, Cd}, ""},
    {"CreateOverAReadOnlyFile", Call::Create, "RO.TXT", "", 0, "", {5}, {5, Cd}, ""},
    {"CreateOverAHiddenFile", Call::Create, "{H}", "", 0, "", {5}, {5, Cd}, ""},
    {"CreateOverADirectory", Call::Create, "SUB", "", 0, "", {5}, {5, Cd}, ""},
    {"CreateInAMissingDirectory", Call::Create, "NODIR\\NEW.TXT", "", 0, "", {3, SysCause::NoDirectory},
     {3, SysCause::NoDirectory}, ""},
    {"CreateABadName", Call::Create, "A+B.TXT", "", 0, "", {3, SysCause::BadName}, {3, SysCause::BadName}, ""},
    {"CreateADeviceName", Call::Create, "CON", "", 0, "", {3, SysCause::DeviceName}, {3, SysCause::DeviceName}, ""},
    {"CreateDotAsAName", Call::Create, "SUB\\.", "", 0, "", {5}, {5}, ""},
    {"CreateBeyondTheDepthLimit", Call::Create,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\NEW.TXT", "", 0, "", {3},
     {3}, ""},
    {"CreateOnNoDrive", Call::Create, "Q:\\NEW.TXT", "", 0, "", {15, SysCause::NoDrive}, {15, SysCause::NoDrive}, ""},

    // Erase: a file, a read-only file, a directory, a missing file, the depth limit.
    {"EraseAFile", Call::Erase, "FILE.TXT", "", 0, "", {0}, {5, Cd}, "-FILE.TXT"},
    {"EraseAHiddenFile", Call::Erase, "{H}", "", 0, "", {0}, {5, Cd}, "-{H}"},
    {"EraseAReadOnlyFile", Call::Erase, "RO.TXT", "", 0, "", {5}, {5, Cd}, ""},
    {"EraseADirectory", Call::Erase, "EMPTY", "", 0, "", {5}, {5}, ""},
    {"EraseAMissingFile", Call::Erase, "NONE.TXT", "", 0, "", {2}, {2}, ""},
    {"EraseTheRoot", Call::Erase, "X:\\", "", 0, "", {5}, {5}, ""},
    {"EraseBeyondTheDepthLimit", Call::Erase,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\EIGHT.TXT", "", 0, "", {3},
     {3}, ""},

    // Rename: within and across directories, onto another drive, onto an
    // existing name, from a missing one.
    {"RenameWithinADirectory", Call::Rename, "FILE.TXT", "NEW.TXT", 0, "", {0}, {5, Cd}, "-FILE.TXT +NEW.TXT"},
    {"RenameAcrossDirectories", Call::Rename, "FILE.TXT", "SUB\\MOVED.TXT", 0, "", {0}, {5, Cd},
     "-FILE.TXT +SUB\\MOVED.TXT"},
    {"RenameADirectory", Call::Rename, "SUB", "MOVED", 0, "", {0}, {5, Cd},
     "-SUB +MOVED -SUB\\DEEP +MOVED\\DEEP -SUB\\IN.TXT +MOVED\\IN.TXT"},
    {"RenameOntoAnotherDrive", Call::Rename, "FILE.TXT", "C:\\FILE.TXT", 0, "", {17, SysCause::OtherDrive},
     {17, SysCause::OtherDrive}, ""},
    {"RenameOntoNoDrive", Call::Rename, "FILE.TXT", "Q:\\FILE.TXT", 0, "", {17, SysCause::NoDrive},
     {17, SysCause::NoDrive}, ""},
    {"RenameOntoAnExistingName", Call::Rename, "FILE.TXT", "RO.TXT", 0, "", {5}, {5, Cd}, ""},
    {"RenameAMissingFile", Call::Rename, "NONE.TXT", "NEW.TXT", 0, "", {2}, {2}, ""},
    {"RenameIntoAMissingDirectory", Call::Rename, "FILE.TXT", "NODIR\\NEW.TXT", 0, "", {3}, {3}, ""},
    {"RenameToABadName", Call::Rename, "FILE.TXT", "A+B.TXT", 0, "", {3, SysCause::BadName},
     {3, SysCause::BadName}, ""},
    {"RenameTheRoot", Call::Rename, "X:\\", "NEW", 0, "", {5}, {5}, ""},

    // Make directory.
    {"MakeADirectory", Call::MkDir, "NEWDIR", "", 0, "", {0}, {5, Cd}, "+NEWDIR"},
    {"MakeAnExistingDirectory", Call::MkDir, "SUB", "", 0, "", {5}, {5, Cd}, ""},
    {"MakeADirectoryInAMissingOne", Call::MkDir, "NODIR\\NEW", "", 0, "", {3}, {3}, ""},
    {"MakeADirectoryBeyondTheDepthLimit", Call::MkDir,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\NEWD", "", 0, "", {3}, {3}, ""},

    // Remove directory: empty, not empty, the current one and those above it.
    {"RemoveAnEmptyDirectory", Call::RmDir, "EMPTY", "", 0, "", {0}, {5, Cd}, "-EMPTY"},
    {"RemoveADirectoryThatIsNotEmpty", Call::RmDir, "SUB", "", 0, "", {5}, {5, Cd}, ""},
    {"RemoveTheCurrentDirectory", Call::RmDir, "X:\\SUB\\DEEP", "", 0, "SUB\\DEEP", {16}, {16}, ""},
    {"RemoveTheCurrentDirectoryByDot", Call::RmDir, ".", "", 0, "SUB\\DEEP", {16}, {16}, ""},
    {"RemoveADirectoryAboveTheCurrentOne", Call::RmDir, "X:\\SUB", "", 0, "SUB\\DEEP", {5}, {5}, ""},
    {"RemoveDotDotOfAnotherDirectory", Call::RmDir, "SUB\\DEEP\\..", "", 0, "", {5}, {5}, ""},
    {"RemoveTheRoot", Call::RmDir, "X:\\", "", 0, "SUB", {5}, {5}, ""},
    {"RemoveAFile", Call::RmDir, "FILE.TXT", "", 0, "", {3}, {3}, ""},
    {"RemoveAMissingDirectory", Call::RmDir, "NONE", "", 0, "", {3}, {3}, ""},

    // Change directory.
    {"ChangeIntoADirectory", Call::ChDir, "SUB\\DEEP", "", 0, "", {0}, {0}, ""},
    {"ChangeIntoAFile", Call::ChDir, "FILE.TXT", "", 0, "", {3}, {3}, ""},
    {"ChangeBeyondTheDepthLimit", Call::ChDir,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888", "", 0, "", {3}, {3}, ""},
    {"ChangeToNoDrive", Call::ChDir, "Q:", "", 0, "", {15, SysCause::NoDrive}, {15, SysCause::NoDrive}, ""},

    // Search by mask and attribute, the first block included.
    {"FindPlainFiles", Call::Find, "*.*", "FILE.TXT RO.TXT", 0x00, "", {0}, {0}, ""},
    {"FindEverything", Call::Find, "*.*", "EMPTY FILE.TXT {H} L1111111 RO.TXT SUB", 0x16, "", {0}, {0}, ""},
    {"FindHiddenFilesByMask", Call::Find, "*.TXT", "FILE.TXT {H} RO.TXT", 0x02, "", {0}, {0}, ""},
    {"FindInASubdirectory", Call::Find, "SUB\\*.*", ". .. DEEP IN.TXT", 0x10, "", {0}, {0}, ""},
    {"FindRelativeToTheCurrentDirectory", Call::Find, "..\\F*.*", "FILE.TXT", 0x00, "SUB", {0}, {0}, ""},
    {"FindNoMatch", Call::Find, "*.BAK", "", 0x16, "", {18}, {18}, ""},
    {"FindWithNoNameInADirectory", Call::Find, "SUB\\", "", 0x16, "", {18}, {18}, ""},
    {"FindInAMissingDirectory", Call::Find, "NODIR\\*.*", "", 0x16, "", {3}, {3}, ""},
    {"FindBeyondTheDepthLimit", Call::Find,
     "L1111111\\L2222222\\L3333333\\L4444444\\L5555555\\L6666666\\L7777777\\L8888888\\*.*", "", 0x16, "", {3}, {3},
     ""},
};

std::string Filled(std::string text, const DosKindColumn& column) {
    for (std::size_t at = text.find("{H}"); at != std::string::npos; at = text.find("{H}")) {
        text.replace(at, 3, column.Hidden);
    }
    return text;
}

std::string OnX(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? path : "X:\\" + path;
}

// Every entry below the directory through the DOS view, by path: what a
// call left of the tree.
void ListTree(const std::string& dir, const std::string& prefix, std::set<std::string>& entries) {
    SysSearchRec rec;
    std::vector<std::string> subdirectories;
    for (SysFindFirst(dir + "*.*", 0x16, rec); SysLastError == 0; SysFindNext(rec)) {
        std::string name(CsView(rec.Name));
        if (name == "." || name == "..") continue;
        entries.insert(prefix + name);
        if ((rec.Attr & AttrDirectory) != 0) subdirectories.push_back(name);
    }
    for (const std::string& sub : subdirectories) ListTree(dir + sub + "\\", prefix + sub + "\\", entries);
}

std::set<std::string> Tree() {
    std::set<std::string> entries;
    ListTree("X:\\", "", entries);
    return entries;
}

std::set<std::string> Changed(std::set<std::string> tree, const std::string& changes) {
    std::size_t at = 0;
    while (at < changes.size()) {
        std::size_t end = changes.find(' ', at);
        if (end == std::string::npos) end = changes.size();
        std::string change = changes.substr(at, end - at);
        if (change[0] == '-') tree.erase(change.substr(1));
        if (change[0] == '+') tree.insert(change.substr(1));
        at = end + 1;
    }
    return tree;
}

// The names a search hands out, joined by blanks; its code last.
std::string Found(const std::string& mask, std::uint8_t attr, std::uint16_t& code) {
    std::string names;
    SysSearchRec rec;
    for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) {
        if (!names.empty()) names += ' ';
        names += CsView(rec.Name);
    }
    code = names.empty() ? SysLastError : 0;
    return names;
}

class DosKindsTest : public ::testing::TestWithParam<DosKindColumn> {
protected:
    static void TearDownTestSuite() {
        DosInitFrom({{'C', "/"}}, "/");
        for (const auto& [name, made] : made_) std::filesystem::remove_all(made.Work);
        made_.clear();
    }

    void SetUp() override {
        const DosKindColumn& column = GetParam();
        std::string missing = column.ToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << column.Name << " needs " << missing;
        Made& made = made_[column.Name];
        if (made.Work.empty()) {
            made.Work = FatTempDir();
            made.Root = column.Make(made.Work, made.Why);
        }
        ASSERT_FALSE(made.Root.empty()) << column.Name << ": " << made.Why;
        // Each case on a fresh copy of the drive, with a host drive C: beside
        // it; the drives of the case before are let go first.
        DosInitFrom({{'C', "/"}}, "/");
        if (!work_.empty()) std::filesystem::remove_all(work_);
        work_ = made.Work + "/case" + std::to_string(++cases_);
        std::filesystem::create_directories(work_ + "/c");
        std::string copy = work_ + "/x";
        std::string error;
        ASSERT_EQ(ShellStatus("cp -a --sparse=always " + ShellQuote(made.Root) + " " + ShellQuote(copy), error), 0)
            << error;
        DosInitFrom({{'C', work_ + "/c"}, {'X', copy}}, work_ + "/c");
        SysChDir("X:");
        ASSERT_EQ(SysIOResult(), 0);
    }

    void TearDown() override { DosInitFrom({{'C', "/"}}, "/"); }

    struct Made {
        std::string Work;
        std::string Root;
        std::string Why;
    };
    static inline std::map<std::string, Made> made_;
    std::string work_;
    int cases_ = 0;
};

std::uint16_t RunRow(const Row& row, const DosKindColumn& column, std::string& found) {
    std::string path = Filled(row.Path, column);
    switch (row.What) {
        case Call::Open: {
            SysFile file;
            SysOpenRead(file, path, 1, IoCheck::Unguarded);
            std::uint16_t code = SysIOResult();
            if (code == 0) SysClose(file);
            return code;
        }
        case Call::Create: {
            SysFile file;
            SysCreate(file, path, 1, IoCheck::Unguarded);
            std::uint16_t code = SysIOResult();
            if (code == 0) SysClose(file);
            return code;
        }
        case Call::Erase:
            SysErase(path, IoCheck::Unguarded);
            return SysIOResult();
        case Call::Rename:
            SysRename(path, row.Other, IoCheck::Unguarded);
            return SysIOResult();
        case Call::MkDir:
            SysMkDir(path);
            return SysIOResult();
        case Call::RmDir:
            SysRmDir(path);
            return SysIOResult();
        case Call::ChDir:
            SysChDir(path);
            return SysIOResult();
        case Call::Find: {
            std::uint16_t code = 0;
            found = Found(path, row.Attr, code);
            return code;
        }
    }
    return 0xFFFF;
}

TEST_P(DosKindsTest, EveryCaseOfTheTable) {
    const DosKindColumn& column = GetParam();
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.Name);
        SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (*row.Cwd != 0) {
            SysChDir(OnX(row.Cwd));
            ASSERT_EQ(SysIOResult(), 0);
        }
        std::set<std::string> before = Tree();
        ASSERT_FALSE(before.empty());
        std::string found;
        std::uint16_t code = RunRow(row, column, found);
        const Answer& expected = column.Writable ? row.Writable : row.ReadOnly;
        EXPECT_EQ(code, expected.Code);
        if (code != 0 && expected.Cause.has_value()) {
            EXPECT_EQ(SysLastCause(), *expected.Cause);
        }
        if (row.What == Call::Find) {
            EXPECT_EQ(found, Filled(row.Other, column));
        }
        if (row.What == Call::ChDir && code == 0) {
            EXPECT_EQ(CsView(SysGetDir(0)), std::string("X:\\") + row.Path);
        }
        // What the call left: the change it made, or nothing at all.
        SysChDir("X:\\");
        std::set<std::string> expectedTree = code == 0 ? Changed(before, Filled(row.Changes, column)) : before;
        EXPECT_EQ(Tree(), expectedTree);
    }
}

// The disk figures: free space within the size on a drive that takes
// writes, none on a CD; -1 for a drive that is not there.
TEST_P(DosKindsTest, DiskFigures) {
    const std::uint8_t x = 'X' - 'A' + 1;
    std::int64_t size = SysDiskSize(x);
    std::int64_t free = SysDiskFree(x);
    EXPECT_GT(size, 0);
    if (GetParam().Writable) {
        EXPECT_GT(free, 0);
        EXPECT_LE(free, size);
    } else {
        EXPECT_EQ(free, 0);
    }
    EXPECT_EQ(SysDiskSize(0), size);  // X: is current
    EXPECT_EQ(SysDiskSize('Q' - 'A' + 1), -1);
    EXPECT_EQ(SysDiskFree('Q' - 'A' + 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosKindsTest, ::testing::ValuesIn(DosKindColumns()),
                         [](const ::testing::TestParamInfo<DosKindColumn>& info) { return info.param.Name; });

}  // namespace
