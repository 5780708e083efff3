#pragma once
// Only the DOS view's own files use this.
//
// The outcome of the DOS services: the code that SysIOResult reads, the
// mapping from host errors to DOS error codes, and the stop-on-error rule.

#include <cstdint>
#include <source_location>

#include "platform/dos/dos.h"

void DosSetIoResult(std::uint16_t code);

// The DOS error code for a host errno; fallback for errors with no closer code.
// The cause the errno names, if any, is noted for SysLastCause.
std::uint16_t DosErrorOf(int hostErrno, std::uint16_t fallback);

// The one way a service call ends. The services' own steps only return a DOS
// code (0 for success); the public face hands it here, which leaves it for
// SysIOResult (and a failure's cause for SysLastCause) and, for a stop-on-error
// call that failed, ends the program with the run-time error report.
void DosFinish(std::uint16_t code, IoCheck check,
               const std::source_location& where = std::source_location::current());
