#include "shell/key_table.h"

namespace {

struct KeyRow {
    std::uint8_t Code;
    KeyAction OnDirectory;
    KeyAction OnOther;
};

constexpr KeyRow CharacterKeys[] = {
    {'1', KeyAction::EnterDirectory, KeyAction::AskForPath},
    {'2', KeyAction::None, KeyAction::Rename},
    {'3', KeyAction::None, KeyAction::Copy},
    {'4', KeyAction::None, KeyAction::Run},
    {'5', KeyAction::Info, KeyAction::Info},
    {'6', KeyAction::ChangeDir, KeyAction::ChangeDir},
    {'7', KeyAction::MakeDir, KeyAction::MakeDir},
    {'8', KeyAction::RemoveDir, KeyAction::None},
    {0x0D, KeyAction::EnterDirectory, KeyAction::Type},
    {0x1B, KeyAction::Quit, KeyAction::Quit},
};

constexpr KeyRow ExtendedKeys[] = {
    {0x48, KeyAction::MoveUp, KeyAction::MoveUp},
    {0x50, KeyAction::MoveDown, KeyAction::MoveDown},
    {0x4B, KeyAction::MoveLeft, KeyAction::MoveLeft},
    {0x4D, KeyAction::MoveRight, KeyAction::MoveRight},
    {0x49, KeyAction::MoveToFirst, KeyAction::MoveToFirst},
    {0x51, KeyAction::MoveToLast, KeyAction::MoveToLast},
    {0x53, KeyAction::RemoveDir, KeyAction::Delete},
};

template <std::size_t N>
KeyAction Find(const KeyRow (&rows)[N], std::uint8_t code, bool onDirectory) {
    for (const KeyRow& row : rows) {
        if (row.Code == code) return onDirectory ? row.OnDirectory : row.OnOther;
    }
    return KeyAction::None;
}

}  // namespace

KeyAction LookupKey(std::uint8_t key, std::uint8_t scan, bool onDirectory) {
    if (key == 0) return Find(ExtendedKeys, scan, onDirectory);
    return Find(CharacterKeys, key, onDirectory);
}

bool IsSelectionMove(KeyAction action) {
    switch (action) {
    case KeyAction::MoveUp:
    case KeyAction::MoveDown:
    case KeyAction::MoveLeft:
    case KeyAction::MoveRight:
    case KeyAction::MoveToFirst:
    case KeyAction::MoveToLast:
        return true;
    default:
        return false;
    }
}
