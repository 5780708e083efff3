/*
 * Prints text byte by byte up to its terminating zero, escaping what is not printable ASCII.
 */
#include "shell/quoted_text.h"

void WriteQuoted(std::FILE* out, const char* text) {
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != 0; ++at) {
        if (*at >= 0x20 && *at < 0x7F) {
            std::fputc(*at, out);
        } else {
            // The byte is unsigned, so 0xE9 prints as \xE9 without sign extension.
            std::fprintf(out, "\\x%02X", *at);
        }
    }
}
