/*
 * Runs DosInit and, when it fails, prints the drive letter, the quoted directory and the reason it
 * filled in.
 */
#include "shell/drive_start.h"

#include "platform/dos/dos.h"
#include "shell/quoted_text.h"

bool StartDrives(std::FILE* err) {
    DosDriveMapping bad{};
    std::string why;
    if (DosInit(bad, why)) return true;
    std::fprintf(err, "dosfm: DOSFM_DRIVE_%c: ", bad.Letter);
    WriteQuoted(err, bad.HostRoot.c_str());
    std::fprintf(err, ": %s\n", why.c_str());
    std::fflush(err);
    return false;
}
