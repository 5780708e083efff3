// A host drive's names for the emulator, which reads the host directory
// itself and makes up aliases of its own for names that are not plain 8.3
// names, which need not be dosfm's.

#include <dirent.h>
#include <strings.h>

#include "platform/dos/dos_host_volume.h"
#include "platform/host/host_directory.h"
#include "platform/host/names_83.h"

namespace {

// A host name the emulator finds as it is: a plain 8.3 name (no "~", which
// its own aliases hold, no "%"), no device, and no other entry of the
// directory with the same name in another case.
bool PlainHostName(const std::string& dir, const std::string& name) {
    if (!HostValid83(name) || name.find_first_of("~%") != std::string::npos || HostDeviceName(name)) return false;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool twin = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && name != e->d_name) twin = true;
    }
    closedir(d);
    return !twin;
}

}  // namespace

DosEmulatorName HostVolume::EmulatorName(const DosPath& path) {
    DosEmulatorName name;
    Target t = Walk(path);
    if (t.Error != 0 || !t.Exists) return name;
    name.HostPath = t.HostPath;
    std::string dir = Source();
    std::string below;
    for (const std::string& host : HostNamesOf(t)) {
        if (!PlainHostName(dir, host)) return name;
        below += '\\';
        below += HostUpper(host);
        dir = HostJoinHost(dir, host);
    }
    name.Plain = true;
    name.Below = below;
    return name;
}
