#include "commands/copy_progress.h"

#include <cstdio>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::int64_t QuietMs = 500;     // a copy this short shows no progress
constexpr std::int64_t RedrawMs = 100;    // at most ten times a second
constexpr std::int64_t KeyLookMs = 20;    // Esc is seen well within 0.1 s

// Where the progress row starts, the times of the next key look and draw,
// the figures last heard and whether the row was drawn.
int rowX = 1;
int rowY = 1;
std::int64_t nextLookMs = 0;
std::int64_t nextDrawMs = 0;
std::int64_t lastCopied = 0;
std::int64_t lastTotal = 0;
bool shown = false;

int Percent(std::int64_t copied, std::int64_t total) {
    if (total <= 0 || copied >= total) return 100;  // a source that grew meanwhile stays at 100
    return static_cast<int>(copied * 100 / total);
}

void DrawProgress(std::int64_t copied, std::int64_t total) {
    char text[80];
    int len = std::snprintf(text, sizeof text, "%lld of %lld bytes copied (%d%%)", static_cast<long long>(copied),
                            static_cast<long long>(total), Percent(copied, total));
    if (len <= 0) return;
    ConGotoXY(rowX, rowY);
    ConWrite(std::string_view(text, static_cast<std::size_t>(len)));
    shown = true;
}

}  // namespace

void CopyProgressStart() {
    ConFlush();
    rowX = ConWhereX();
    rowY = ConWhereY();
    std::int64_t now = SysClockMs();
    nextLookMs = now;
    nextDrawMs = now + QuietMs;
    shown = false;
}

bool CopyProgressGoing(std::int64_t copied, std::int64_t total) {
    lastCopied = copied;
    lastTotal = total;
    std::int64_t now = SysClockMs();
    if (now < nextLookMs) return true;
    nextLookMs = now + KeyLookMs;
    if (now >= nextDrawMs) {
        DrawProgress(copied, total);
        nextDrawMs = now + RedrawMs;
    }
    return !ConEscTyped();  // which shows the progress drawn
}

void CopyProgressEnd() {
    ConEscTyped();
    // The figures as the copy ended, and a line end, so an error line goes below them.
    if (shown) {
        DrawProgress(lastCopied, lastTotal);
        ConWriteLn();
    }
}
