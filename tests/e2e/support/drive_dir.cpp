/*
 * Makes a fresh directory with mkdtemp and builds each path by joining a relative name to it. When
 * creation fails path_ stays empty, so callers check Made() before using the other methods. The
 * destructor removes the tree only if it was made, and ignores removal errors because it must not
 * throw.
 */
#include "e2e/support/drive_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "e2e/support/host_file.h"

DriveDir::DriveDir(const std::string& tag) {
    std::string pattern = "/tmp/dosfm-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

DriveDir::~DriveDir() {
    std::error_code ignored;
    if (Made()) std::filesystem::remove_all(path_, ignored);
}

void DriveDir::File(const std::string& rel, const std::string& content) const {
    std::ofstream(path_ + "/" + rel, std::ios::binary) << content;
}

void DriveDir::Dir(const std::string& rel) const {
    std::filesystem::create_directories(path_ + "/" + rel);
}

bool DriveDir::Exists(const std::string& rel) const {
    return std::filesystem::exists(path_ + "/" + rel);
}

std::string DriveDir::Read(const std::string& rel) const {
    return ReadHostFile(path_ + "/" + rel);
}

PtyOptions DriveDir::Options() const {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", path_}};
    options.WorkDir = path_;
    return options;
}
