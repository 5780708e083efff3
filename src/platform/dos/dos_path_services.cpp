// The path texts of the DOS view: expansion, splitting, the current directory.

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"

// A path too long for the record is refused, not cut: full stays empty and the result is false.
bool SysExpandPath(std::string_view path, CountedString<79>& full) {
    full.Len = 0;
    std::string text = DosPathText(DosExpand(path));
    if (text.size() > static_cast<std::size_t>(full.Capacity)) return false;
    CsAssign(full, text);
    return true;
}

// Works on the text alone: "D:\DOS\A.B.TXT" splits into "D:\DOS\", "A.B" and ".TXT".
void SysSplitPath(std::string_view path, CountedString<67>& dir, CountedString<8>& name, CountedString<4>& ext) {
    std::size_t cut = path.find_last_of("\\:");
    std::size_t nameAt = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view rest = path.substr(nameAt);
    std::size_t dot = rest == "." || rest == ".." ? std::string_view::npos : rest.rfind('.');
    CsAssign(dir, path.substr(0, nameAt));
    CsAssign(name, rest.substr(0, dot));
    // Without a dot, substr must start at rest.size(), which yields empty text; starting at npos
    // would throw.
    CsAssign(ext, rest.substr(dot == std::string_view::npos ? rest.size() : dot));
}

CountedString<255> SysGetDir(std::uint8_t drive) {
    int d = DosDriveOfNumber(drive);
    if (d < 0) d = DosCurrentDrive;
    DosPath path;
    path.Drive = d;
    // The result can be ignored: on failure the parts are empty, so the root is reported.
    DosCwdView(d, path.Parts);
    return CsMake<255>(DosPathText(path));
}
