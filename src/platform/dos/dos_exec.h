#pragma once
// Only the DOS view's own files use this.
//
// Running a program: how the parameter line becomes its arguments.

#include <string>
#include <string_view>
#include <vector>

// Arguments at blanks and tabs; double quotes group blanks into an argument
// and are dropped ("" is an empty argument). No shell sees the line.
std::vector<std::string> DosSplitParams(std::string_view params);
