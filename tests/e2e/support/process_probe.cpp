#include "e2e/support/process_probe.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Proc(pid_t pid, const std::string& file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

}  // namespace

long long CpuNanoseconds(pid_t pid) {
    std::FILE* file = std::fopen(Proc(pid, "schedstat").c_str(), "r");
    if (file == nullptr) return -1;
    long long ns = -1;
    if (std::fscanf(file, "%lld", &ns) != 1) ns = -1;
    std::fclose(file);
    return ns;
}

pid_t FirstChild(pid_t pid) {
    std::string children = ReadAll(Proc(pid, "task/" + std::to_string(pid) + "/children"));
    if (children.empty()) return -1;
    return static_cast<pid_t>(std::stol(children.substr(0, children.find(' '))));
}

std::string ChildCommand(pid_t pid) {
    pid_t child = FirstChild(pid);
    if (child < 0) return "";
    std::string comm = ReadAll(Proc(child, "comm"));
    return comm.substr(0, comm.find('\n'));
}

char ProcessState(pid_t pid) {
    // "pid (comm) S ...": the command may hold blanks and parentheses, the
    // state follows the last ')'.
    std::string stat = ReadAll(Proc(pid, "stat"));
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}
