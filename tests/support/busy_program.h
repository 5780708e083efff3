#pragma once
// A program running from a file of the test's own, so that the host refuses
// to open that file for writing (ETXTBSY), as it does for every program that
// runs. Header-only, so that the end-to-end tests can use it beside the unit
// tests.
//
//   BusyProgram program(tree.Path("d/prog"));
//   ASSERT_TRUE(program.Busy()) << program.Why();

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class BusyProgram {
public:
    // Copies the host's sleep to path and runs it from there until the
    // object goes.
    explicit BusyProgram(const std::string& path) {
        std::error_code error;
        std::filesystem::copy_file(Sleep(), path, std::filesystem::copy_options::overwrite_existing, error);
        struct stat file;
        if (error || chmod(path.c_str(), 0755) != 0 || stat(path.c_str(), &file) != 0) {
            why_ = "cannot copy " + Sleep() + " to " + path;
            return;
        }
        dev_ = file.st_dev;
        ino_ = file.st_ino;
        pid_ = fork();
        if (pid_ == 0) {
            execl(path.c_str(), "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            why_ = "cannot fork";
            return;
        }
        // Asking for a writer only once the program runs: a writer that held
        // the file while it was started would make the start fail instead.
        for (int tries = 0; tries < 500 && !Running(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!Running()) {
            why_ = path + " did not start";
            return;
        }
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            why_ = "the host lets " + path + " be written while it runs";
        } else if (errno != ETXTBSY) {
            why_ = "opening " + path + " for writing failed otherwise than as busy";
        }
    }

    ~BusyProgram() {
        if (pid_ <= 0 || ended_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    BusyProgram(const BusyProgram&) = delete;
    BusyProgram& operator=(const BusyProgram&) = delete;

    // True while the program runs and the host refuses its file to writers.
    bool Busy() const { return why_.empty(); }
    // Why not, for a skip or failure message.
    const std::string& Why() const { return why_; }
    pid_t Pid() const { return pid_; }

    // The program still runs the file it was started from (which may have
    // been erased since).
    bool Running() const {
        if (pid_ <= 0 || ended_) return false;
        if (waitpid(pid_, nullptr, WNOHANG) != 0) {
            ended_ = true;
            return false;
        }
        struct stat image;
        std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        return stat(exe.c_str(), &image) == 0 && image.st_dev == dev_ && image.st_ino == ino_;
    }

private:
    static std::string Sleep() { return access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep"; }

    pid_t pid_ = -1;
    mutable bool ended_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string why_;
};
