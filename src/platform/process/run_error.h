#pragma once
// The run-time error report of a failed stop-on-error operation:
// "Runtime error NNN at SSSS:OOOO." on standard error, after the terminal has
// been restored; the exit code is the error code. The code location names the
// failing call: SSSS identifies its source file, OOOO is its line.

#include <cstdint>
#include <source_location>

struct CodeLocation {
    std::uint16_t Segment;  // a 16-bit checksum of the source file's name
    std::uint16_t Offset;   // the line of the call
};

CodeLocation CodeLocationOf(const std::source_location& where);

// Writes the report text, CR LF included, into out (at least 40 bytes);
// returns its length.
int FormatRunError(char* out, std::uint16_t code, CodeLocation at);

[[noreturn]] void SysRunError(std::uint16_t code,
                              const std::source_location& where = std::source_location::current());
