// The rules every kind of drive shares, in the order DOS checks them: the
// drive, the reach of the path, the entry found, then what the operation
// may do to it.

#include "platform/dos/dos_rules.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"

namespace {

bool Dots(std::string_view name) {
    return name == "." || name == "..";
}

enum class CwdPlace { Elsewhere, Current, Above };

// Where the directory lies to the drive's current directory.
CwdPlace PlaceOf(const DosPath& dir) {
    std::vector<DosPart> cwd;
    if (!DosCwdView(dir.Drive, cwd) || cwd.size() < dir.Parts.size()) return CwdPlace::Elsewhere;
    if (!std::equal(dir.Parts.begin(), dir.Parts.end(), cwd.begin(),
                    [](const DosPart& a, const DosPart& b) { return a.Name == b.Name; })) {
        return CwdPlace::Elsewhere;
    }
    return cwd.size() == dir.Parts.size() ? CwdPlace::Current : CwdPlace::Above;
}

bool IsDirectoryNeed(DosNeed need) {
    return need == DosNeed::Directory || need == DosNeed::Removable;
}

bool IsNewNeed(DosNeed need) {
    return need == DosNeed::New || need == DosNeed::NewDirectory;
}

}  // namespace

std::string_view DosLastTyped(std::string_view text) {
    if (DosDriveGiven(text)) text.remove_prefix(2);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
    std::size_t cut = text.find_last_of("\\/");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

std::uint16_t DosCheck(const DosPath& path, DosNeed need, std::string_view typed) {
    if (!DosDriveValid(path.Drive)) {
        DosNoteCause(SysCause::NoDrive);
        return DosInvalidDrive;
    }
    std::size_t count = path.Parts.size();
    // A directory is within reach whole; an entry, by the directory it lies in.
    bool whole = IsDirectoryNeed(need) || need == DosNeed::NewDirectory;
    std::size_t reach = whole || count == 0 ? count : count - 1;
    if (DosDirectoryTextLength(path, reach) > DosMaxDirectoryText) return DosPathNotFound;
    if (count == 0 && !IsDirectoryNeed(need)) return DosAccessDenied;

    DosVolume& volume = DosVolumeOf(path.Drive);
    DosNode node;
    if (std::uint16_t error = volume.Lookup(path, node); error != 0) return error;
    if (IsDirectoryNeed(need)) {
        if (!node.Exists || (node.Attr & AttrDirectory) == 0) return DosPathNotFound;
        if (need == DosNeed::Directory) return 0;
        // As DOS answers: the current directory itself is 16; one above
        // it, which holds it, is refused as any directory that is not empty.
        CwdPlace place = PlaceOf(path);
        if (place == CwdPlace::Current) return DosCurrentDirectory;
        if (place == CwdPlace::Above || count == 0 || Dots(DosLastTyped(typed))) return DosAccessDenied;
        return volume.WriteRefusal();
    }
    if (IsNewNeed(need)) {
        if (Dots(DosLastTyped(typed))) return DosAccessDenied;
        if (!DosNewNameAccepted(path.Parts.back().Name)) return DosPathNotFound;
        if (std::uint16_t refusal = volume.WriteRefusal(); refusal != 0) return refusal;
        return node.Exists ? DosAccessDenied : 0;
    }
    if (!node.Exists) return DosFileNotFound;
    // As DOS opens a file for reading and writing: a read-only file, a
    // directory, a system file or a label does not open; nor is a
    // read-only file, a directory or a label erased.
    if (need == DosNeed::Opens && (node.Attr & (AttrReadOnly | AttrSystem | AttrVolume | AttrDirectory)) != 0) {
        return DosAccessDenied;
    }
    if (need == DosNeed::Erasable) {
        if ((node.Attr & (AttrReadOnly | AttrDirectory | AttrVolume)) != 0) return DosAccessDenied;
        return volume.WriteRefusal();
    }
    return 0;
}
