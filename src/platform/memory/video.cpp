/*
 * Keeps the video cells and the mode, and works out the segment from the last mode set.
 */
#include "platform/memory/video.h"

std::uint8_t VideoMemory[ScreenBytes];
std::uint32_t VideoWriteCount = 0;

namespace {
std::uint8_t videoMode = ColourVideoMode;
}

void VideoSetMode(std::uint8_t mode) {
    videoMode = mode;
}

std::uint16_t VideoSegment() {
    return videoMode == MonoVideoMode ? MonoSegment : ColorSegment;
}
