/*
 * Puts each test on a freshly reset machine before its body runs, and reads cells straight from
 * VideoMemory. A process exit or a wait past the script's end surfaces as a thrown ProgramExit or
 * ScriptExhausted. Teardown takes the exit handler away again.
 */
#include "support/headless_fixture.h"

#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/memory/video.h"
#include "screen/screen.h"

namespace {

void ThrowExit(int code) {
    throw ProgramExit{code};
}

}  // namespace

void HeadlessTest::SetUp() {
    keys.OnOutOfKeys = [] { throw ScriptExhausted{}; };
    SysSetTerminateHandler(ThrowExit);
    HeapReset();
    VideoSetMode(3);
    BreakRequested = 0;
    ConInitWith(&keys);
    ScrInit();
}

void HeadlessTest::TearDown() {
    SysSetTerminateHandler(nullptr);
}

std::string HeadlessTest::RowText(int y, int x1, int x2) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += static_cast<char>(CharAt(x, y));
    return text;
}

std::uint8_t HeadlessTest::CharAt(int x, int y) {
    // Two bytes a cell, character first: (80, 25) is at 3998.
    return VideoMemory[((y - 1) * 80 + (x - 1)) * 2];
}

std::uint8_t HeadlessTest::AttrAt(int x, int y) {
    return VideoMemory[((y - 1) * 80 + (x - 1)) * 2 + 1];
}
