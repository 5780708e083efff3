#pragma once
// A temporary host directory for one end-to-end test, mapped as drive D: and
// used as the program's working directory; removed with everything in it.

#include <string>

#include "e2e/support/pty_session.h"

class DriveDir {
public:
    explicit DriveDir(const std::string& tag);  // /tmp/dosfm-<tag>-XXXXXX
    ~DriveDir();
    DriveDir(const DriveDir&) = delete;
    DriveDir& operator=(const DriveDir&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    void File(const std::string& rel, const std::string& content = "") const;
    void Dir(const std::string& rel) const;
    // An entry of any kind there (a dangling link counts as none).
    bool Exists(const std::string& rel) const;
    // A file's bytes, "" when it cannot be read.
    std::string Read(const std::string& rel) const;

    // The program's options: D: is this directory, and it starts there.
    PtyOptions Options() const;

private:
    std::string path_;
};
