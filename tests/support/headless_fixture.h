#pragma once
// A headless PC for tests: the scripted console, the screen base on the video
// memory, an empty heap, and process exits turned into exceptions so a test
// can see them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/headless_console.h"

struct ProgramExit {
    int Code;
};

struct ScriptExhausted {};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HeadlessConsole keys;

    // The text of screen row y (1-based), columns x1..x2, as CP437 bytes.
    static std::string RowText(int y, int x1 = 1, int x2 = 80);
    static std::uint8_t AttrAt(int x, int y);
    static std::uint8_t CharAt(int x, int y);
};
