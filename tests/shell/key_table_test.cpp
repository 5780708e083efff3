#include "shell/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "platform/console/console_backend.h"

namespace {

// The names of the commands on a directory entry and on any other (nullptr: none).
using Actions = std::pair<const char*, const char*>;

const std::map<int, Actions> CharacterKeys = {
    {'1', {"enter the directory", "ask for a path"}},
    {'2', {nullptr, "rename"}},
    {'3', {nullptr, "copy"}},
    {'4', {nullptr, "run"}},
    {'5', {"directory information", "directory information"}},
    {'6', {"change directory", "change directory"}},
    {'7', {"make directory", "make directory"}},
    {'8', {"remove directory", nullptr}},
    {0x0D, {"enter the directory", "type"}},
    {0x1B, {"exit", "exit"}},
};

const std::map<int, Actions> ExtendedKeys = {
    {PcScanUp, {"move up", "move up"}},
    {PcScanDown, {"move down", "move down"}},
    {PcScanLeft, {"move left", "move left"}},
    {PcScanRight, {"move right", "move right"}},
    {PcScanPgUp, {"first entry", "first entry"}},
    {PcScanPgDn, {"last entry", "last entry"}},
    {PcScanDel, {"remove directory", "delete"}},
};

std::string Expected(const std::map<int, Actions>& table, int code, bool onDirectory) {
    auto row = table.find(code);
    if (row == table.end()) return "none";
    const char* name = onDirectory ? row->second.first : row->second.second;
    return name != nullptr ? name : "none";
}

std::string Found(std::uint8_t key, std::uint8_t scan, bool onDirectory) {
    const KeyCommand* command = LookupKey(key, scan, onDirectory);
    return command != nullptr ? command->Name : "none";
}

}  // namespace

// Every character and every extended scan code, on a directory entry and on
// any other entry: the listed keys call their command, all others nothing.
TEST(KeyTable, EveryKeyOnADirectoryAndOnAFile) {
    for (bool onDirectory : {true, false}) {
        for (int code = 0; code <= 255; ++code) {
            std::uint8_t c = static_cast<std::uint8_t>(code);
            if (code != 0) {
                // The scan argument means nothing for a character key.
                for (std::uint8_t scan : {0x00, 0x48, 0x53}) {
                    EXPECT_EQ(Found(c, scan, onDirectory), Expected(CharacterKeys, code, onDirectory))
                        << "character " << code << (onDirectory ? " on a directory" : " on a file");
                }
            }
            EXPECT_EQ(Found(0, c, onDirectory), Expected(ExtendedKeys, code, onDirectory))
                << "extended key " << code << (onDirectory ? " on a directory" : " on a file");
        }
    }
}
