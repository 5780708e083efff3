// The run's files: a directory of its own under TMPDIR that holds the
// emulator's configuration, the batch file, the links and the caught output.

#include "platform/dos/dos_emulator_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Caught output kept for the run screen: its end, should a program write more.
constexpr std::size_t MaxOutput = 64 * 1024;

}  // namespace

// Under /tmp where TMPDIR holds a byte the emulator's configuration could not
// take in a quoted path.
std::string EmulatorFilesMakeDirectory() {
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (base.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-") !=
        std::string::npos) {
        base = "/tmp";
    }
    std::string pattern = base + "/dosfm-run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

bool EmulatorFilesWrite(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string EmulatorFilesCaught(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > MaxOutput) text.erase(0, text.size() - MaxOutput);
    return text;
}

void EmulatorFilesRemove(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
