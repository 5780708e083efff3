#include "shell/drive_start.h"

#include "platform/dos/dos.h"
#include "shell/quoted_text.h"

bool StartDrives(std::FILE* err) {
    DosDriveMapping bad{};
    if (DosInit(bad)) return true;
    std::fprintf(err, "dosfm: DOSFM_DRIVE_%c: ", bad.Letter);
    WriteQuoted(err, bad.HostRoot.c_str());
    std::fputs(": not a directory\n", err);
    std::fflush(err);
    return false;
}
