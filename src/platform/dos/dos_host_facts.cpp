/*
 * Asks the host through stat and realpath, both of which follow links, and turns a failure into
 * false or an empty string.
 */
#include "platform/dos/dos_host_facts.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

bool DosIsHostDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DosRealPath(std::string_view hostPath) {
    char buffer[PATH_MAX];
    std::string given(hostPath);
    return realpath(given.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}
