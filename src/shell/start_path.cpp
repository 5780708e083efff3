#include "shell/start_path.h"

#include <string_view>

#include "platform/dos/dos.h"
#include "shell/quoted_text.h"

namespace {

// The longest answer the first question takes.
constexpr std::size_t LongestAnswer = 79;

bool IsDosPath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool Refuse(std::FILE* err, const char* given, const char* why) {
    std::fputs("dosfm: ", err);
    WriteQuoted(err, given);
    std::fputs(why, err);
    std::fflush(err);
    return false;
}

}  // namespace

bool StartPathAnswer(const char* given, std::FILE* err, std::string& answer) {
    if (IsDosPath(given)) {
        answer = given;
    } else if (SysDriveOfImage(given, answer)) {
        // A disk image that no drive held is a drive now, at its root.
    } else if (!SysDosPathOfHost(given, answer)) {
        return Refuse(err, given, ": no drive holds this path\n");
    }
    if (answer.size() > LongestAnswer) return Refuse(err, given, ": its DOS path is longer than 79 characters\n");
    return true;
}
