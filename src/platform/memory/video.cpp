#include "platform/memory/video.h"

std::uint8_t VideoMemory[ScreenBytes];
std::uint32_t VideoWriteCount = 0;

namespace {
std::uint8_t videoMode = 3;
}

std::uint8_t VideoModeByte() {
    return videoMode;
}

void VideoSetMode(std::uint8_t mode) {
    videoMode = mode;
}
