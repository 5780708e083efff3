// Running a DOS program in the emulator: what the run is given (the drives,
// the program, the current directory and the parameter line, written into
// its configuration and batch file), the images handed over around it, and
// the output caught. The rules are in dos_emulator.h; the run's files and its
// process are dos_emulator_files.h and dos_emulator_process.h.

#include "platform/dos/dos_emulator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_emulator_files.h"
#include "platform/dos/dos_emulator_process.h"
#include "platform/dos/dos_export.h"
#include "platform/dos/dos_exec.h"
#include "platform/host/names_83.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"

namespace {

constexpr const char* BatchName = "DOSFM.BAT";
constexpr const char* OutputName = "OUTPUT.TXT";
constexpr const char* LinkDir = "PROGRAM";
// The geometry a hard-disk image is given: DOSBox 0.74 cannot work it out
// from an MBR by itself. Only the cylinder count follows from the image.
constexpr long long HeadsTimesSectors = 16 * 63;

// Text for the batch file: "%" would be expanded there.
std::string BatchText(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

struct Mount {
    char Letter;
    DosEmulatorKind Kind;
    std::string Target;  // host directory or image the run's link points to
    bool Served = false;  // a drive of the served DOS view: its directory there, once it is served
    std::string Label;    // of a CD drive
};

// Everything a run needs, worked out before anything is made or handed over.
struct Setup {
    std::string Why;  // not empty: the program does not run
    bool Served = false;  // the drives go through the served DOS view
    std::string Note;     // the line that says names may differ, without it
    std::vector<Mount> Mounts;
    char RunLetter = 0;       // the run's own directory
    std::string LinkTarget;   // the program's host path when it goes through a link
    std::string LinkName;     // then its 8.3 name there
    std::string ProgramPath;  // as the emulator names it
    bool Batch = false;
    std::string CwdLines;     // drive and directory made current
    std::string Params;       // as the batch file holds them
};

const EmulatorDrive* DriveOf(const std::vector<EmulatorDrive>& drives, int drive) {
    for (const EmulatorDrive& d : drives) {
        if (d.Letter == 'A' + drive) return &d;
    }
    return nullptr;
}

char FreeLetter(const std::vector<EmulatorDrive>& drives, const std::vector<Mount>& mounts) {
    for (char letter = 'Y'; letter >= 'C'; --letter) {
        bool used = false;
        for (const EmulatorDrive& d : drives) used = used || d.Letter == letter;
        for (const Mount& m : mounts) used = used || m.Letter == letter;
        if (!used) return letter;
    }
    return 0;
}

std::string Extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : HostUpper(name.substr(dot + 1));
}

// The current drive and directory in the emulator: the default directory,
// or the program's own when the default one is on a drive it cannot mount
// or has no name there. A host directory the emulator would name otherwise
// is mounted under a free letter and made current there.
bool CurrentDirectory(const std::vector<EmulatorDrive>& drives, const DosPath& program, Setup& s) {
    DosPath dir;
    dir.Drive = DosCurrentDrive;
    DosCwdView(dir.Drive, dir.Parts);
    const EmulatorDrive* d = DriveOf(drives, dir.Drive);
    DosEmulatorName name;
    if (d != nullptr && d->Kind != DosEmulatorKind::NotMountable) name = DosVolumeOf(dir.Drive).EmulatorName(dir);
    if (!name.Plain && name.HostPath.empty()) {
        dir = DosDirectoryOf(program);
        name = DosVolumeOf(dir.Drive).EmulatorName(dir);
    }
    char letter = static_cast<char>('A' + dir.Drive);
    if (!name.Plain) {
        letter = FreeLetter(drives, s.Mounts);
        if (letter == 0 || name.HostPath.empty()) return false;
        s.Mounts.push_back({letter, DosEmulatorKind::HostDirectory, name.HostPath, false, ""});
        name.Below.clear();
    }
    s.CwdLines = std::string(1, letter) + ":\r\nCD " + BatchText(name.Below.empty() ? "\\" : name.Below) + "\r\n";
    return true;
}

// A letter for the run's own directory: none of dosfm's drives, nor Z:.
char FreeServedLetter(const std::vector<Mount>& mounts) {
    for (char letter = 'Y'; letter >= 'C'; --letter) {
        bool used = DosDriveValid(letter - 'A');
        for (const Mount& m : mounts) used = used || m.Letter == letter;
        if (!used) return letter;
    }
    return 0;
}

// A volume label as the emulator's command line takes it: one word.
std::string LabelWord(const std::string& label) {
    std::string word;
    for (char c : HostUpper(label)) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') word += c;
    }
    return word.substr(0, 11);
}

// Through the served view every drive is a directory whose names are
// dosfm's own: the program and the current directory are named by their
// DOS paths. Only Z:, the emulator's own drive, stays out.
void PrepareServed(const DosPath& path, Setup& s) {
    constexpr int Own = 'Z' - 'A';
    s.Served = true;
    if (!DosDriveValid(path.Drive) || path.Parts.empty()) {
        s.Why = "Not run: no such program";
        return;
    }
    if (path.Drive == Own) {
        s.Why = "Not run: Z: is the emulator's own drive";
        return;
    }
    for (int drive = 0; drive < Own; ++drive) {
        if (!DosDriveValid(drive)) continue;
        DosVolume& volume = DosVolumeOf(drive);
        bool cd = volume.EmulatorMount().Kind == DosEmulatorKind::CdImage;
        Mount m{static_cast<char>('A' + drive), cd ? DosEmulatorKind::CdImage : DosEmulatorKind::HostDirectory, "",
                true, cd ? LabelWord(volume.Label()) : ""};
        s.Mounts.push_back(m);
    }
    s.RunLetter = FreeServedLetter(s.Mounts);
    if (s.RunLetter == 0) {
        s.Why = "Not run: no drive letter is left for the emulator's own use";
        return;
    }
    s.Mounts.push_back({s.RunLetter, DosEmulatorKind::NotMountable, "", false, ""});
    s.Batch = Extension(path.Parts.back().Name) == "BAT";
    s.ProgramPath = DosPathText(path);
    DosPath dir;
    dir.Drive = DosCurrentDrive;
    if (dir.Drive == Own || !DosDriveValid(dir.Drive) || !DosCwdView(dir.Drive, dir.Parts)) dir = DosDirectoryOf(path);
    std::string text = DosPathText(dir);
    s.CwdLines = text.substr(0, 2) + "\r\nCD " + BatchText(text.substr(2)) + "\r\n";
}

// The line of a run whose drives are handed over directly.
std::string NamesMayDiffer(const std::string& why) {
    std::string line = "Without FUSE (" + why + ") DOSBox's names may differ from dosfm's";
    return line.size() > 79 ? line.substr(0, 76) + "..." : line;
}

Setup Prepare(const std::string& dosPath, std::string_view params, bool serve = true) {
    Setup s;
    std::string why;
    if (!EmulatorParams(params.substr(0, DosParamsMax), s.Params, why)) {
        s.Why = "Not run: " + why;
        return s;
    }
    if (!EmulatorFound(s.Why)) return s;
    DosPath path = DosExpand(dosPath);
    std::string noView = "it was refused";
    if (serve && DosExportUsable(EmulatorFilesBase(), noView)) {
        PrepareServed(path, s);
        return s;
    }
    s.Note = NamesMayDiffer(noView);
    std::vector<EmulatorDrive> drives = EmulatorDrives();
    const EmulatorDrive* own = DriveOf(drives, path.Drive);
    if (own == nullptr || path.Parts.empty()) {
        s.Why = "Not run: no such program";
        return s;
    }
    if (own->Kind == DosEmulatorKind::NotMountable) {
        s.Why = std::string("Not run: ") + own->Letter + ": is " + own->Why;
        return s;
    }
    for (const EmulatorDrive& d : drives) {
        if (d.Kind != DosEmulatorKind::NotMountable) s.Mounts.push_back({d.Letter, d.Kind, d.HostPath, false, ""});
    }
    s.RunLetter = FreeLetter(drives, s.Mounts);
    if (s.RunLetter != 0) s.Mounts.push_back({s.RunLetter, DosEmulatorKind::NotMountable, "", false, ""});
    s.Batch = Extension(path.Parts.back().Name) == "BAT";
    DosEmulatorName name = DosVolumeOf(path.Drive).EmulatorName(path);
    if (name.Plain) {
        s.ProgramPath = std::string(1, own->Letter) + ":" + name.Below;
    } else if (!name.HostPath.empty()) {
        s.LinkTarget = name.HostPath;
        s.LinkName = path.Parts.back().Name;
        s.ProgramPath = std::string(1, s.RunLetter) + ":\\" + LinkDir + "\\" + s.LinkName;
    } else {
        // The emulator cuts every name it is given to 8.3 before it looks,
        // so an image name that is longer is out of its reach.
        s.Why = "Not run: DOSBox 0.74 cannot reach a CD name on the way that is not 8.3";
        return s;
    }
    if (s.RunLetter == 0 || !CurrentDirectory(drives, path, s)) {
        s.Why = "Not run: no drive letter is left for the emulator's own use";
    }
    return s;
}

std::string MountLine(const Mount& m, const std::string& link) {
    std::string letter(1, m.Letter);
    switch (m.Kind) {
    case DosEmulatorKind::FloppyImage:
        return "imgmount " + letter + " \"" + link + "\" -t floppy\r\n";
    case DosEmulatorKind::HardDiskImage: {
        struct stat st;
        long long bytes = stat(m.Target.c_str(), &st) == 0 ? st.st_size : 0;
        long long cylinders = (bytes + HeadsTimesSectors * 512 - 1) / (HeadsTimesSectors * 512);
        return "imgmount " + letter + " \"" + link + "\" -t hdd -size 512,63,16," + std::to_string(cylinders) +
               "\r\n";
    }
    case DosEmulatorKind::CdImage:
        if (m.Served) {
            return "mount " + letter + " \"" + link + "\" -t cdrom" + (m.Label.empty() ? "" : " -label " + m.Label) +
                   "\r\n";
        }
        return "imgmount " + letter + " \"" + link + "\" -t iso\r\n";
    case DosEmulatorKind::HostDirectory:
    case DosEmulatorKind::NotMountable:
        break;
    }
    return "mount " + letter + " \"" + link + "\"\r\n";
}

// The configuration, the batch file and the links; false when one cannot be
// made, with the errno of the call that failed.
bool MakeRun(const std::string& dir, const Setup& s, bool headless) {
    std::string run = dir + "/run";
    std::string drives = dir + "/drives";
    if (mkdir(run.c_str(), 0700) != 0 || mkdir(drives.c_str(), 0700) != 0) return false;
    std::string conf = "[sdl]\r\nfullscreen=false\r\n";
    if (headless) conf += "[mixer]\r\nnosound=true\r\n";
    conf += "[autoexec]\r\n@echo off\r\n";
    for (const Mount& m : s.Mounts) {
        std::string link = m.Letter == s.RunLetter ? run : drives;
        if (m.Letter != s.RunLetter) {
            link += '/';
            link += m.Letter;
            if (symlink(m.Target.c_str(), link.c_str()) != 0) return false;
        }
        conf += MountLine(m, link);
    }
    conf += std::string("call ") + s.RunLetter + ":\\" + BatchName + "\r\nexit\r\n";
    if (!s.LinkTarget.empty()) {
        std::string links = run + "/" + LinkDir;
        if (mkdir(links.c_str(), 0700) != 0 || symlink(s.LinkTarget.c_str(), (links + "/" + s.LinkName).c_str()) != 0) {
            return false;
        }
    }
    std::string line = BatchText(s.ProgramPath) + (s.Params.empty() ? "" : " " + s.Params);
    if (s.Batch) line = (headless ? "COMMAND /C " : "CALL ") + line;
    if (headless) line = std::string(">") + s.RunLetter + ":\\" + OutputName + " " + line;
    std::string batch = "@echo off\r\n" + s.CwdLines + line + "\r\n";
    return EmulatorFilesWrite(dir + "/dosbox.conf", conf) && EmulatorFilesWrite(run + "/" + BatchName, batch);
}

}  // namespace

bool DosIsDosProgram(std::string_view name, std::string_view firstBytes) {
    std::string ext = Extension(name);
    if (ext != "COM" && ext != "EXE" && ext != "BAT") return false;
    if (firstBytes.substr(0, 4) == "\x7F" "ELF") return false;
    return firstBytes.substr(0, 2) != "#!";
}

bool EmulatorParams(std::string_view typed, std::string& line, std::string& why) {
    line.clear();
    bool quoted = false;
    for (char c : typed) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            why = "the parameter line holds a control character";
            return false;
        }
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '<' || c == '>' || c == '|')) {
            why = "DOSBox takes < > | outside quotes as a redirection";
            return false;
        }
    }
    // Blanks at the end would not reach the program in any case.
    std::size_t end = typed.find_last_not_of(" \t");
    line = BatchText(end == std::string_view::npos ? std::string_view() : typed.substr(0, end + 1));
    return true;
}

EmulatorPlan EmulatorPlanRun(const std::string& dosPath, std::string_view params) {
    Setup s = Prepare(dosPath, params);
    if (!s.Why.empty()) return {false, s.Why, ""};
    std::string note = s.Note;
    std::string headless = EmulatorRunNote();
    if (!headless.empty()) note += (note.empty() ? "" : "\n") + headless;
    return {true, "Running " + dosPath + " in DOSBox", note};
}

SysExecResult EmulatorRun(const std::string& dosPath, std::string_view params) {
    SysExecResult result;
    Setup s = Prepare(dosPath, params);
    if (!s.Why.empty()) return result;
    bool headless = !EmulatorHasDisplay();
    std::string dir = EmulatorFilesMakeDirectory(result.Why);
    if (dir.empty()) return result;
    std::string root;
    std::string refused;
    if (s.Served && !DosExportStart(EmulatorFilesBase(), root, refused)) {
        // Refused after all: the drives are handed over directly.
        s = Prepare(dosPath, params, false);
        if (!s.Why.empty()) {
            EmulatorFilesRemove(dir.c_str());
            return result;
        }
    }
    for (Mount& m : s.Mounts) {
        if (m.Served) m.Target = root + "/" + m.Letter;
    }
    if (!MakeRun(dir, s, headless)) {
        result.Why = EmulatorFilesWhy(errno);
        if (s.Served) DosExportStop();
    } else {
        // Served, every image stays dosfm's own, locked, through the run.
        // Handed over directly, an image keeps its lock too, and is read
        // afresh after.
        if (!s.Served) EmulatorHandOverImages();
        EmulatorEnd end = EmulatorStartAndWait({EmulatorCommand(), dir + "/dosbox.conf", dir, headless});
        if (s.Served) {
            DosExportStop();
        } else {
            EmulatorTakeBackImages();
        }
        result.Why = end.Why;
        // What the program wrote, also up to a Ctrl-C: it could not be watched.
        if (headless && end.Why.empty()) {
            result.Caught = true;
            result.Output = EmulatorFilesCaught(dir + "/run/" + OutputName);
        }
    }
    EmulatorFilesRemove(dir.c_str());
    return result;
}
