#pragma once
// Clears every DOSFM_DRIVE_x variable for the length of a test and puts the
// caller's values back afterwards, so a test sets only the drives it names.

#include <string>
#include <utility>
#include <vector>

class DriveVariables {
public:
    DriveVariables();
    ~DriveVariables();
    DriveVariables(const DriveVariables&) = delete;
    DriveVariables& operator=(const DriveVariables&) = delete;

    // Unsets every drive variable again.
    static void Clear();
    static void Set(char letter, const std::string& value);

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};
