#pragma once
// Runs a stop-on-error DOS call without ending the test: the terminate handler
// throws, and the code and the report written to standard error are caught.

#include <functional>
#include <string>

struct DosStop {
    int Code = 0;        // 0: the call did not stop the program
    std::string Report;  // what it wrote to standard error
};

DosStop DosRunStopping(const std::function<void()>& call);
