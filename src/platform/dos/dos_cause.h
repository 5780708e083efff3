#pragma once
// Only the DOS view's own files use this.
//
// The cause behind a failing call, for SysLastCause. The places that turn a
// refusal into a DOS error code note why; the end of the call (DosFinish)
// makes the noted cause the last one, or one that the code itself implies
// (2: gone, 3: no such directory, 15: no such drive, 17: another drive).

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"

// Notes the cause of the call in progress.
void DosNoteCause(SysCause cause);
// Notes the cause that a host errno names, if it names one.
void DosNoteHostCause(int hostErrno);

// Whether a cut name may be given to a new entry (HostAcceptableNewName), the
// cause noted when not: a blank, a device name, or another bad name.
bool DosNewNameAccepted(std::string_view cut);

// The error of a directory that cannot be read (HostUnreadableError), the
// host's reason noted.
std::uint16_t DosUnreadableNoted();

// The end of a call with its code: a failure makes the noted cause, or the
// one the code implies, the last; the noted cause is dropped either way.
void DosEndCause(std::uint16_t code);
// The end of a call that leaves the last cause as it was (a search).
void DosDropCause();
