#pragma once
// A host file's bytes as they stand, read whole, for tests that check what a
// run wrote or left (and for /proc's small files).

#include <string>

// Every byte of the file; "" when it cannot be opened.
std::string ReadHostFile(const std::string& path);
