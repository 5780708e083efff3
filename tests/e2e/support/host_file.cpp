/*
 * Reads a whole host file into a string, and builds large files by writing just their two ends.
 */
#include "e2e/support/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeSparseFile(const std::string& path, off_t size, const std::string& head, const std::string& tail) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The tail is placed by its offset from the end: size 1000 with a 4-byte tail writes at 996,
    // which also fixes the file's length.
    bool made = pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) ==
                    static_cast<ssize_t>(tail.size());
    return close(fd) == 0 && made;
}
