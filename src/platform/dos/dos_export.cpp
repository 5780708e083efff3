// Serving the DOS view for a run, and clearing what a killed dosfm left of
// it. The rules are in dos_export.h.

#include "platform/dos/dos_export.h"

#include <unistd.h>

#include <memory>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_export_tree.h"
#include "platform/fuse/fuse_serve.h"

namespace {

// The directories of the served view, marked with the process that made
// them: dosfm-view-<pid>-<start>-XXXXXX.
constexpr const char* Prefix = "dosfm-view";
constexpr const char* Drives = "/dos";

DosExportTree tree;
std::unique_ptr<FuseServer> server;
std::string directory;

}  // namespace

bool DosExportUsable(const std::string& base, std::string& why) {
    // Tried once with a mount of its own: only a mount tells a container
    // that may not mount from one that may.
    static int usable = -1;
    static std::string refused;
    if (usable < 0) {
        std::string root;
        usable = DosExportStart(base, root, refused) ? 1 : 0;
        DosExportStop();
    }
    why = refused;
    return usable == 1;
}

bool DosExportStart(const std::string& base, std::string& root, std::string& why) {
    DosExportStop();
    directory = FuseMakeRunDirectory(base, Prefix, why);
    if (directory.empty()) return false;
    root = directory + Drives;
    // Held before the first request can reach a volume.
    DosServeDrives(true);
    server = FuseServe(tree, root, why);
    if (server != nullptr) return true;
    DosServeDrives(false);
    rmdir(directory.c_str());
    directory.clear();
    return false;
}

void DosExportStop() {
    bool serving = server != nullptr;
    if (serving) {
        server->Stop();
        server.reset();
    }
    // The files left open commit while the volumes still hold what they hold.
    tree.CloseAll();
    if (serving) DosServeDrives(false);
    if (!directory.empty()) rmdir(directory.c_str());
    directory.clear();
}

void DosExportRemoveLeftovers(const std::string& base) {
    FuseRemoveLeftovers(base, Prefix);
}
