/*
 * Reads host files whole through a string stream and builds sparse files by writing only their two
 * ends. FarSparseFile keeps such a file in a fresh directory under /dev/shm and puts a symbolic
 * link to it at the path it is given. Its constructor leaves the reason for a failure in why_,
 * while dir_ tells the destructor what to remove.
 */
#include "e2e/support/host_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeSparseFile(const std::string& path, off_t size, const std::string& head, const std::string& tail) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The tail starts at size less its own length: with size 1000 and a 4-byte tail it fills bytes
    // 996 to 999, so the file ends exactly at size. The size must be at least the tail's length,
    // or the offset turns negative and pwrite fails.
    bool made = pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) ==
                    static_cast<ssize_t>(tail.size());
    // close comes first in the test so that the descriptor is released even when a write fell
    // short.
    return close(fd) == 0 && made;
}

FarSparseFile::FarSparseFile(const std::string& linkPath, off_t size, const std::string& head,
                             const std::string& tail) {
    std::string drive = linkPath.substr(0, linkPath.rfind('/'));
    struct stat near {};
    struct stat far {};
    if (stat(drive.c_str(), &near) != 0 || stat("/dev/shm", &far) != 0 || near.st_dev == far.st_dev) {
        why_ = "no /dev/shm on another file system than " + drive;
        return;
    }
    std::string pattern = "/dev/shm/dosfm-far-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        why_ = "no directory of its own in /dev/shm";
        return;
    }
    // Set before the file is made, so the destructor removes the directory even when the next step
    // fails.
    dir_ = name.data();
    std::string file = dir_ + "/large.bin";
    if (!MakeSparseFile(file, size, head, tail) || symlink(file.c_str(), linkPath.c_str()) != 0) {
        why_ = "no sparse file in /dev/shm";
    }
}

FarSparseFile::~FarSparseFile() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}
