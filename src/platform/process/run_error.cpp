#include "platform/process/run_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/process/terminate.h"

CodeLocation CodeLocationOf(const std::source_location& where) {
    // The file is named by a checksum of its base name, so a report reads the
    // same whatever directory the program was built in.
    const char* path = where.file_name();
    const char* base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    std::uint32_t hash = 2166136261u;
    for (const char* p = base; *p != '\0'; ++p) {
        hash = (hash ^ static_cast<std::uint8_t>(*p)) * 16777619u;
    }
    return CodeLocation{static_cast<std::uint16_t>(hash ^ (hash >> 16)),
                        static_cast<std::uint16_t>(where.line())};
}

int FormatRunError(char* out, std::uint16_t code, CodeLocation at) {
    return std::snprintf(out, 40, "Runtime error %03u at %04X:%04X.\r\n", static_cast<unsigned>(code % 1000),
                         static_cast<unsigned>(at.Segment), static_cast<unsigned>(at.Offset));
}

void SysRunError(std::uint16_t code, const std::source_location& where) {
    SysRunExitHooks();  // the terminal is back to normal before the report is written
    char text[40];
    int len = FormatRunError(text, code, CodeLocationOf(where));
    if (len > 0 && write(STDERR_FILENO, text, static_cast<std::size_t>(len)) < 0) {
        // Nothing more can be done when standard error is gone.
    }
    SysTerminate(code);
}
