/*
 * Saves the variables that are set for A to Z, then works on the process environment itself until
 * the destructor restores them.
 */
#include "support/drive_variables.h"

#include <stdlib.h>

namespace {

std::string VariableName(char letter) { return std::string("DOSFM_DRIVE_") + letter; }

}  // namespace

DriveVariables::DriveVariables() {
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (const char* v = getenv(VariableName(c).c_str())) saved_.emplace_back(VariableName(c), v);
    }
    Clear();
}

DriveVariables::~DriveVariables() {
    // Clearing first removes variables the test added that the caller never had.
    Clear();
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
}

void DriveVariables::Clear() {
    for (char c = 'A'; c <= 'Z'; ++c) unsetenv(VariableName(c).c_str());
}

void DriveVariables::Set(char letter, const std::string& value) {
    setenv(VariableName(letter).c_str(), value.c_str(), 1);
}
