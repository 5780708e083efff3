#pragma once
// What /proc tells of a process under test: the CPU time it used, its
// memory, its children, whether it is stopped.

#include <sys/types.h>

#include <string>
#include <vector>

// A field of one of the process's /proc files given in kB ("VmHWM:" of
// status, say), or -1 when it is not there.
double ProcessKiB(pid_t pid, const std::string& file, const char* key);

// Nanoseconds the process has run on a CPU, or -1 when it cannot be read.
long long CpuNanoseconds(pid_t pid);

// The first child of a process, -1 when it has none.
pid_t FirstChild(pid_t pid);

// Every process below pid, children before their own children.
std::vector<pid_t> Descendants(pid_t pid);

// The command name of a process, "" when it is gone.
std::string CommandName(pid_t pid);

// The command name of the first child of a process, "" when it has none.
std::string ChildCommand(pid_t pid);

// The one-letter state of a process ('S' sleeping, 'T' stopped, ...), or 0
// when it is gone.
char ProcessState(pid_t pid);

// The bytes the process has read so far (from files and terminals alike),
// or -1 when it cannot be read.
long long BytesRead(pid_t pid);

// Whether the process sleeps in a wait for input that has no time limit
// (poll or ppoll without a timeout): it has done all it can do until a key
// or a signal comes.
bool WaitsWithoutLimit(pid_t pid);
