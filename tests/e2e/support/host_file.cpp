#include "e2e/support/host_file.h"

#include <fstream>
#include <sstream>

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
