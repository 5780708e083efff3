/*
 * Answers questions about a process by reading its text files under /proc afresh on each call, so
 * every answer holds only for the moment of the read. A file that cannot be opened reads as empty,
 * which the functions turn into -1, 0, an empty text or false. WaitsWithoutLimit combines two such
 * reads, and Descendants walks the tree through the children lists of each thread.
 */
#include "e2e/support/process_probe.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "e2e/support/host_file.h"

namespace {

std::string Proc(pid_t pid, const std::string& file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

}  // namespace

double ProcessKiB(pid_t pid, const std::string& file, const char* key) {
    std::ifstream in(Proc(pid, file));
    std::string line;
    std::size_t length = std::strlen(key);
    while (std::getline(in, line)) {
        // atof skips the blanks after the key and stops at the unit: "VmHWM:    5120 kB" gives
        // 5120.
        if (line.compare(0, length, key) == 0) return std::atof(line.c_str() + length);
    }
    return -1;
}

long long CpuNanoseconds(pid_t pid) {
    std::FILE* file = std::fopen(Proc(pid, "schedstat").c_str(), "r");
    if (file == nullptr) return -1;
    long long ns = -1;
    // The first number in schedstat is the time spent on the CPU.
    if (std::fscanf(file, "%lld", &ns) != 1) ns = -1;
    std::fclose(file);
    return ns;
}

pid_t FirstChild(pid_t pid) {
    std::string children = ReadHostFile(Proc(pid, "task/" + std::to_string(pid) + "/children"));
    if (children.empty()) return -1;
    // The list is separated by blanks, so "412 415 " gives 412; only the main thread's list is
    // read here.
    return static_cast<pid_t>(std::stol(children.substr(0, children.find(' '))));
}

std::vector<pid_t> Descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents{pid};
    // parents grows during the walk and serves as a queue, hence the index. If 10 started 11 and
    // 12, and 11 started 13, the result is 11, 12, 13.
    for (std::size_t next = 0; next < parents.size(); ++next) {
        // Each thread has its own list of the children it started.
        std::string tasks = "/proc/" + std::to_string(parents[next]) + "/task";
        DIR* dir = opendir(tasks.c_str());
        // A process that ended since it was listed is passed over, but stays in the result.
        if (dir == nullptr) continue;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::string children = ReadHostFile(tasks + "/" + e->d_name + "/children");
            std::size_t at = 0;
            while (at < children.size()) {
                std::size_t end = children.find(' ', at);
                if (end == std::string::npos) end = children.size();
                // Skips empty pieces, on which stol would throw.
                if (end > at) {
                    pid_t child = static_cast<pid_t>(std::stol(children.substr(at, end - at)));
                    found.push_back(child);
                    parents.push_back(child);
                }
                at = end + 1;
            }
        }
        closedir(dir);
    }
    return found;
}

std::string CommandName(pid_t pid) {
    std::string comm = ReadHostFile(Proc(pid, "comm"));
    return comm.substr(0, comm.find('\n'));
}

std::string ChildCommand(pid_t pid) {
    pid_t child = FirstChild(pid);
    return child < 0 ? "" : CommandName(child);
}

char ProcessState(pid_t pid) {
    // "pid (comm) S ...": the command may hold blanks and parentheses, the
    // state follows the last ')'.
    std::string stat = ReadHostFile(Proc(pid, "stat"));
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    // One blank stands between the parenthesis and the state: "7 (a) b) S 1" gives S.
    return stat[close + 2];
}

bool WaitsWithoutLimit(pid_t pid) {
    // The system call the process sleeps in and its arguments, in hex.
    std::ifstream in(Proc(pid, "syscall"));
    long long number = -1;
    std::string fds;
    std::string count;
    std::string timeout;
    // A process that is not blocked shows the word "running" here, which fails to read as a number
    // and so gives false.
    if (!(in >> number >> fds >> count >> timeout)) return false;
    if (ProcessState(pid) != 'S') return false;
#ifdef SYS_poll
    // The timeout is an int: -1 is no limit.
    if (number == SYS_poll) return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
#endif
    // ppoll takes a pointer to its timeout as third argument, and a null one means no limit.
    return number == SYS_ppoll && timeout == "0x0";
}

long long BytesRead(pid_t pid) {
    // rchar is a plain byte count; ProcessKiB hands back the number as written, without scaling
    // it.
    return static_cast<long long>(ProcessKiB(pid, "io", "rchar:"));
}
