/*
 * Maps a key to a command through one constant table, with a separate column for directory and
 * file entries. LookupKey returns a pointer to one of the constant KeyCommand objects, so the
 * caller owns nothing and may keep it. The command loop then calls its Run and reads
 * MovesSelection to decide whether the title and status line need refreshing.
 */
#include "shell/key_table.h"

#include "commands/commands.h"
#include "listing/listing.h"
#include "platform/console/console_backend.h"
#include "shell/shell.h"

namespace {

// SelIndex is read when the command runs, not when the key is looked up, so the selection must not
// change between the two.
constexpr KeyCommand Enter{"enter the directory", [] { EnterDirectory(SelIndex); }, false};
constexpr KeyCommand AskForPath{"ask for a path", [] { ReloadListing(true); }, false};
constexpr KeyCommand Rename{"rename", [] { RenameCommand(SelIndex); }, false};
constexpr KeyCommand Copy{"copy", [] { CopyCommand(SelIndex); }, false};
constexpr KeyCommand Run{"run", [] { RunCommand(SelIndex); }, false};
constexpr KeyCommand Info{"directory information", [] { InfoCommand(); }, false};
constexpr KeyCommand ChangeDir{"change directory", [] { ChangeDirCommand(); }, false};
constexpr KeyCommand MakeDir{"make directory", [] { MakeDirCommand(); }, false};
constexpr KeyCommand RemoveDir{"remove directory", [] { RemoveDirCommand(SelIndex); }, false};
constexpr KeyCommand Type{"type", [] { TypeCommand(SelIndex); }, false};
constexpr KeyCommand Delete{"delete", [] { DeleteCommand(SelIndex); }, false};
constexpr KeyCommand Quit{"exit", [] { QuitRequested = true; }, false};
constexpr KeyCommand Up{"move up", [] { MoveUp(); }, true};
constexpr KeyCommand Down{"move down", [] { MoveDown(); }, true};
constexpr KeyCommand Left{"move left", [] { MoveLeft(); }, true};
constexpr KeyCommand Right{"move right", [] { MoveRight(); }, true};
constexpr KeyCommand First{"first entry", [] { MoveToFirst(); }, true};
constexpr KeyCommand Last{"last entry", [] { MoveToLast(); }, true};

// A null command means the key does nothing on that kind of entry: '2' renames a file but is
// ignored on a directory.
struct KeyRow {
    std::uint8_t Ch;    // the character, or 0 for an extended key
    std::uint8_t Scan;  // an extended key's scan code
    const KeyCommand* OnDirectory;
    const KeyCommand* OnFile;
};

constexpr std::uint8_t KeyEnter = 0x0D;
constexpr std::uint8_t KeyEsc = 0x1B;

constexpr KeyRow Keys[] = {
    {'1', 0, &Enter, &AskForPath},
    {'2', 0, nullptr, &Rename},
    {'3', 0, nullptr, &Copy},
    {'4', 0, nullptr, &Run},
    {'5', 0, &Info, &Info},
    {'6', 0, &ChangeDir, &ChangeDir},
    {'7', 0, &MakeDir, &MakeDir},
    {'8', 0, &RemoveDir, nullptr},
    {KeyEnter, 0, &Enter, &Type},
    {KeyEsc, 0, &Quit, &Quit},
    {0, PcScanUp, &Up, &Up},
    {0, PcScanDown, &Down, &Down},
    {0, PcScanLeft, &Left, &Left},
    {0, PcScanRight, &Right, &Right},
    {0, PcScanPgUp, &First, &First},
    {0, PcScanPgDn, &Last, &Last},
    {0, PcScanDel, &RemoveDir, &Delete},
};

}  // namespace

const KeyCommand* LookupKey(std::uint8_t key, std::uint8_t scan, bool onDirectory) {
    for (const KeyRow& row : Keys) {
        // Scan codes count only when the character is 0; for '5' any scan value matches. Key 0
        // with PcScanDel gives RemoveDir on a directory and Delete on a file.
        if (row.Ch == key && (key != 0 || row.Scan == scan)) return onDirectory ? row.OnDirectory : row.OnFile;
    }
    return nullptr;
}
