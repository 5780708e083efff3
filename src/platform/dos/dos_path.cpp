/*
 * Typed text becomes a drive and a list of components below its root, and that list is turned back
 * into text or measured. Text without a leading backslash builds on the current directory of its
 * drive, so the result of expansion depends on state held outside the text.
 */
#include "platform/dos/dos_path.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_volume.h"
#include "platform/host/names_83.h"

bool DosDriveGiven(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool DosCwdView(int drive, std::vector<DosPart>& parts) {
    parts.clear();
    return DosDriveValid(drive) && DosVolumeOf(drive).CwdView(parts);
}

DosPath DosDirectoryOf(const DosPath& mask) {
    DosPath dir = mask;
    if (!dir.Parts.empty()) dir.Parts.pop_back();
    dir.Trailing = false;
    return dir;
}

DosPath DosExpand(std::string_view text) {
    std::string typed = HostUpper(text);
    for (char& c : typed) {
        if (c == '/') c = '\\';
    }
    DosPath path;
    path.Drive = DosCurrentDrive;
    std::string_view rest = typed;
    bool driveGiven = DosDriveGiven(rest);
    if (driveGiven) {
        path.Drive = rest[0] - 'A';
        rest.remove_prefix(2);
    }
    // With D:\DOS current, "D:SUB" starts from DOS and ends as DOS, SUB. If the view fails,
    // VanishedCwd gets the list instead, but only on a valid drive, since the volume is looked up
    // by it.
    if ((rest.empty() || rest[0] != '\\') && !DosCwdView(path.Drive, path.Parts) && DosDriveValid(path.Drive)) {
        DosVolumeOf(path.Drive).VanishedCwd(path.Parts);
    }
    std::size_t at = 0;
    // Empty components are skipped, so doubled backslashes count as one. The last pass leaves at
    // beyond the end, which stops the loop even for empty text.
    while (at <= rest.size()) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(at, end - at);
        if (part == "..") {
            if (!path.Parts.empty()) path.Parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // As DOS reads a path: each component is cut to 8.3 here, so
            // the path text names the entry that is found.
            path.Parts.push_back(DosPart{HostCut83(part), {}});
        }
        at = end + 1;
    }
    // Wholly empty text counts as trailing, a bare "D:" does not.
    path.Trailing = rest.empty() ? !driveGiven : rest.back() == '\\';
    return path;
}

std::string DosPathText(const DosPath& path) {
    std::string text;
    text += static_cast<char>('A' + path.Drive);
    text += ":\\";
    for (std::size_t i = 0; i < path.Parts.size(); ++i) {
        if (i > 0) text += '\\';
        text += path.Parts[i].Name;
    }
    if (path.Trailing && !path.Parts.empty()) text += '\\';
    return text;
}

// For D:\DOS\SUB and a count of 2 this is 3 + 3 + 1 + 3 = 10.
std::size_t DosDirectoryTextLength(const DosPath& path, std::size_t count) {
    std::size_t length = 3;  // "D:\"
    for (std::size_t i = 0; i < count && i < path.Parts.size(); ++i) {
        length += path.Parts[i].Name.size() + (i > 0 ? 1 : 0);
    }
    return length;
}
