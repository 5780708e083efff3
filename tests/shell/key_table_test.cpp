#include "shell/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using Actions = std::pair<KeyAction, KeyAction>;  // on a directory entry, on any other

const std::map<int, Actions> CharacterKeys = {
    {'1', {KeyAction::EnterDirectory, KeyAction::AskForPath}},
    {'2', {KeyAction::None, KeyAction::Rename}},
    {'3', {KeyAction::None, KeyAction::Copy}},
    {'4', {KeyAction::None, KeyAction::Run}},
    {'5', {KeyAction::Info, KeyAction::Info}},
    {'6', {KeyAction::ChangeDir, KeyAction::ChangeDir}},
    {'7', {KeyAction::MakeDir, KeyAction::MakeDir}},
    {'8', {KeyAction::RemoveDir, KeyAction::None}},
    {0x0D, {KeyAction::EnterDirectory, KeyAction::Type}},
    {0x1B, {KeyAction::Quit, KeyAction::Quit}},
};

const std::map<int, Actions> ExtendedKeys = {
    {0x48, {KeyAction::MoveUp, KeyAction::MoveUp}},
    {0x50, {KeyAction::MoveDown, KeyAction::MoveDown}},
    {0x4B, {KeyAction::MoveLeft, KeyAction::MoveLeft}},
    {0x4D, {KeyAction::MoveRight, KeyAction::MoveRight}},
    {0x49, {KeyAction::MoveToFirst, KeyAction::MoveToFirst}},
    {0x51, {KeyAction::MoveToLast, KeyAction::MoveToLast}},
    {0x53, {KeyAction::RemoveDir, KeyAction::Delete}},
};

KeyAction Expected(const std::map<int, Actions>& table, int code, bool onDirectory) {
    auto row = table.find(code);
    if (row == table.end()) return KeyAction::None;
    return onDirectory ? row->second.first : row->second.second;
}

}  // namespace

// Every character and every extended scan code, on a directory entry and on
// any other entry: the listed keys call their action, all others nothing.
TEST(KeyTable, EveryKeyOnADirectoryAndOnAFile) {
    for (bool onDirectory : {true, false}) {
        for (int code = 0; code <= 255; ++code) {
            std::uint8_t c = static_cast<std::uint8_t>(code);
            if (code != 0) {
                // The scan argument means nothing for a character key.
                for (std::uint8_t scan : {0x00, 0x48, 0x53}) {
                    EXPECT_EQ(LookupKey(c, scan, onDirectory), Expected(CharacterKeys, code, onDirectory))
                        << "character " << code << (onDirectory ? " on a directory" : " on a file");
                }
            }
            EXPECT_EQ(LookupKey(0, c, onDirectory), Expected(ExtendedKeys, code, onDirectory))
                << "extended key " << code << (onDirectory ? " on a directory" : " on a file");
        }
    }
}
