#pragma once
// A FUSE file system mounted for one test, for the host file systems that
// lack the newest calls: bindfs over a directory (no O_TMPFILE, no
// RENAME_NOREPLACE, hard links) and fusefat over a FAT image (none of the
// three). It is mounted in a mount namespace of the test process's own and
// its daemon runs in the foreground as a child that dies with the test
// process, so nothing stays mounted when a test is cut off.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/shell_command.h"

class FuseMount {
public:
    enum class Kind { Bindfs, Fusefat };

    // Mounts a file system of that kind at mountPoint, which it makes; its
    // data lie in work: the directory that bindfs shows, or the 128 MiB FAT
    // image that it makes there for fusefat. Why() is empty once mounted.
    FuseMount(Kind kind, const std::string& work, const std::string& mountPoint) : path_(mountPoint) {
        why_ = Mount(kind, work);
    }
    ~FuseMount() {
        if (daemon_ <= 0) return;
        umount2(path_.c_str(), 0);
        for (int tries = 0; tries < 500; ++tries) {
            if (waitpid(daemon_, nullptr, WNOHANG) == daemon_) return;
            Pause();
        }
        kill(daemon_, SIGKILL);
        umount2(path_.c_str(), MNT_DETACH);
        waitpid(daemon_, nullptr, 0);
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Empty when mounted, else why not, for the skip message.
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }

    static const char* Name(Kind kind) { return kind == Kind::Bindfs ? "bindfs" : "fusefat"; }

private:
    static void Pause() {
        timespec tick{0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }

    static std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

    static bool Mounted(const std::string& path) {
        struct stat at {};
        struct stat above {};
        return stat(path.c_str(), &at) == 0 && stat((path + "/..").c_str(), &above) == 0 && at.st_dev != above.st_dev;
    }

    std::string Mount(Kind kind, const std::string& work) {
        if (geteuid() != 0) return "mounting a FUSE file system here needs root";
        if (access("/dev/fuse", R_OK | W_OK) != 0) return Failure("no FUSE device");
        static bool ownNamespace = false;
        if (!ownNamespace) {
            if (unshare(CLONE_NEWNS) != 0) return Failure("no mount namespace of its own (unshare)");
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failure("mounts stay shared");
            ownNamespace = true;
        }
        if (mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST) return Failure("mkdir " + path_);
        std::vector<std::string> args;
        if (kind == Kind::Bindfs) {
            args = {"bindfs", "-f", work, path_};
        } else {
            std::string image = work + "/fat.img";
            std::string output;
            if (ShellStatus("mkfs.fat -C " + ShellQuote(image) + " 131072", output) != 0) {
                return "mkfs.fat cannot make the image: " + output;
            }
            args = {"fusefat", "-f", "-o", "rw+", image, path_};
        }
        daemon_ = fork();
        if (daemon_ < 0) return Failure("fork");
        if (daemon_ == 0) Exec(args);
        for (int tries = 0; tries < 1000; ++tries) {
            if (Mounted(path_)) return "";
            int status = 0;
            if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
                daemon_ = -1;
                bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
                return std::string(Name(kind)) + (missing ? " is not installed" : " refused to mount");
            }
            Pause();
        }
        return std::string(Name(kind)) + " did not mount within ten seconds";
    }

    [[noreturn]] static void Exec(const std::vector<std::string>& args) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    std::string path_;
    std::string why_;
    pid_t daemon_ = -1;
};
