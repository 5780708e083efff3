// Running a DOS program in the emulator: the run's directory (its
// configuration, batch file, links and caught output), the emulator started
// on it and waited for, and everything removed again. The rules are in
// dos_emulator.h.

#include "platform/dos/dos_emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/console/console.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_exec.h"
#include "platform/host/names_83.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"

namespace {

constexpr std::size_t MaxParams = 126;
// Caught output kept for the run screen: its end, should a program write more.
constexpr std::size_t MaxOutput = 64 * 1024;
constexpr const char* BatchName = "DOSFM.BAT";
constexpr const char* OutputName = "OUTPUT.TXT";
constexpr const char* LinkDir = "PROGRAM";
// The geometry a hard-disk image is given: DOSBox 0.74 cannot work it out
// from an MBR by itself. Only the cylinder count follows from the image.
constexpr long long HeadsTimesSectors = 16 * 63;

bool HasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool OnPath(const std::string& command) {
    if (command.find('/') != std::string::npos) return access(command.c_str(), X_OK) == 0;
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string full = dir;
        full += '/';
        full += command;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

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
};

// Everything a run needs, worked out before anything is made or handed over.
struct Setup {
    std::string Why;  // not empty: the program does not run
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
        s.Mounts.push_back({letter, DosEmulatorKind::HostDirectory, name.HostPath});
        name.Below.clear();
    }
    s.CwdLines = std::string(1, letter) + ":\r\nCD " + BatchText(name.Below.empty() ? "\\" : name.Below) + "\r\n";
    return true;
}

Setup Prepare(const std::string& dosPath, std::string_view params) {
    Setup s;
    std::string why;
    if (!EmulatorParams(params.substr(0, MaxParams), s.Params, why)) {
        s.Why = "Not run: " + why;
        return s;
    }
    std::string command = EmulatorCommand();
    if (!OnPath(command)) {
        // Cut so that the message stays one line of the screen.
        if (command.size() > 16) command.replace(13, std::string::npos, "...");
        s.Why = "Not run: no DOS emulator \"" + command + "\" here; install the package dosbox";
        return s;
    }
    std::vector<EmulatorDrive> drives = EmulatorDrives();
    DosPath path = DosExpand(dosPath);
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
        if (d.Kind != DosEmulatorKind::NotMountable) s.Mounts.push_back({d.Letter, d.Kind, d.HostPath});
    }
    s.RunLetter = FreeLetter(drives, s.Mounts);
    if (s.RunLetter != 0) s.Mounts.push_back({s.RunLetter, DosEmulatorKind::NotMountable, ""});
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

// The run's directory under TMPDIR, or /tmp where TMPDIR holds a byte the
// emulator's configuration could not take in a quoted path.
std::string MakeRunDirectory() {
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (base.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-") !=
        std::string::npos) {
        base = "/tmp";
    }
    std::string pattern = base + "/dosfm-run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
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
        return "imgmount " + letter + " \"" + link + "\" -t iso\r\n";
    case DosEmulatorKind::HostDirectory:
    case DosEmulatorKind::NotMountable:
        break;
    }
    return "mount " + letter + " \"" + link + "\"\r\n";
}

// The configuration, the batch file and the links; false when one cannot be made.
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
    return WriteFile(dir + "/dosbox.conf", conf) && WriteFile(run + "/" + BatchName, batch);
}

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

bool Reaped(pid_t child, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno == ECHILD)) return true;
        struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    return false;
}

// Until the emulator ends; true when Ctrl-C ended it: asked first, as
// closing its window would; killed when it does not go within two seconds.
bool WaitForEmulator(pid_t child) {
    struct sigaction onInt = {};
    onInt.sa_handler = OnInterrupt;
    sigemptyset(&onInt.sa_mask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt;
    struct sigaction oldQuit;
    interrupted = 0;
    sigaction(SIGINT, &onInt, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) break;
        if (interrupted != 0) {
            kill(child, SIGTERM);
            if (!Reaped(child, 2000)) {
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
            }
            break;
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return interrupted != 0;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartEmulator(const char* command, char* const* argv, char* const* envp, pid_t dosfm) {
    DosChildStart(SIGTERM, dosfm);
    // The emulator's own messages never reach dosfm's screen.
    int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvpe(command, argv, envp);
    _exit(127);
}

// dosfm's environment for the emulator; without a display, SDL's dummy video
// and sound.
std::vector<std::string> EmulatorEnvironment(bool headless) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (headless && (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)) continue;
        env.emplace_back(entry);
    }
    if (headless) {
        env.emplace_back("SDL_VIDEODRIVER=dummy");
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    }
    return env;
}

std::string ReadCaught(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > MaxOutput) text.erase(0, text.size() - MaxOutput);
    return text;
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

std::string EmulatorCommand() {
    const char* named = getenv("DOSFM_DOSBOX");
    return named != nullptr && *named != '\0' ? named : "dosbox";
}

EmulatorPlan EmulatorPlanRun(const std::string& dosPath, std::string_view params) {
    Setup s = Prepare(dosPath, params);
    if (!s.Why.empty()) return {false, s.Why};
    return {true, "Running " + dosPath + " in DOSBox"};
}

void EmulatorRun(const std::string& dosPath, std::string_view params, bool& caught, std::string& output) {
    caught = false;
    output.clear();
    Setup s = Prepare(dosPath, params);
    if (!s.Why.empty()) return;
    bool headless = !HasDisplay();
    std::string dir = MakeRunDirectory();
    if (dir.empty()) return;
    std::string command = EmulatorCommand();
    std::string conf = dir + "/dosbox.conf";
    if (MakeRun(dir, s, headless)) {
        // Made before the fork: the child allocates nothing.
        std::vector<std::string> env = EmulatorEnvironment(headless);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        EmulatorHandOverImages();
        ConsoleBackend* console = ConBackend();
        console->HandToChild();
        pid_t dosfm = getpid();
        pid_t child = fork();
        if (child == 0) {
            // Only pointers into what the parent made: nothing is allocated.
            char* argv[] = {command.data(), const_cast<char*>("-conf"), conf.data(), const_cast<char*>("-exit"),
                            nullptr};
            StartEmulator(command.c_str(), argv, envp.data(), dosfm);
        }
        bool interrupted = child > 0 && WaitForEmulator(child);
        console->TakeBackFromChild();
        EmulatorTakeBackImages();
        // After a Ctrl-C the listing comes straight back.
        if (headless && !interrupted) {
            caught = true;
            output = ReadCaught(dir + "/run/" + OutputName);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
