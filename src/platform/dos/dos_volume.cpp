// The drive kinds: the one place where a root becomes a volume, a line for
// each kind of image in the list below.

#include "platform/dos/dos_volume.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_cd_volume.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_image_volume.h"

namespace {

// The kinds a regular file may hold, tried in this order. Each says, with
// its volume or its reason, whether the file is of its kind at all.
struct ImageKind {
    const char* Words;  // what the kind is, for the reason a file is none
    DosMadeVolume (*Make)(const std::string& imagePath);
};

constexpr ImageKind Kinds[] = {
    {"a FAT disk image", DosMakeImageVolume},
    {"a CD image", DosMakeCdVolume},
};

// "not a FAT disk image or a CD image": what was expected of a file that
// is of no kind, from the list, so that a new kind adds itself.
std::string NoKind() {
    std::string words;
    for (const ImageKind& kind : Kinds) {
        if (!words.empty()) words += ", ";
        words += kind.Words;
    }
    std::size_t last = words.rfind(", ");
    if (last != std::string::npos) words.replace(last, 2, " or ");
    return "not " + words;
}

}  // namespace

DosFile* DosVolume::Keep(std::unique_ptr<DosFile> file) {
    file->owner_ = this;
    open_.push_back(std::move(file));
    return open_.back().get();
}

void DosVolume::Forget(const DosFile* file) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->get() == file) {
            open_.erase(it);
            return;
        }
    }
}

std::unique_ptr<DosVolume> DosMakeVolume(const std::string& root, std::string& why) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        // A path that leads nowhere says why, as the host's tools do.
        why = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) return std::make_unique<HostVolume>(root);
    if (!S_ISREG(st.st_mode)) {
        why = "not a directory";  // a device, a pipe
        return nullptr;
    }
    // The reason of the first kind that took the file for its own (a damaged
    // image of it), else what was expected.
    std::string ownWhy;
    for (const ImageKind& kind : Kinds) {
        DosMadeVolume made = kind.Make(root);
        if (made.Volume != nullptr) return std::move(made.Volume);
        if (made.OfKind && ownWhy.empty()) ownWhy = made.Why;
    }
    why = ownWhy.empty() ? NoKind() : ownWhy;
    return nullptr;
}
