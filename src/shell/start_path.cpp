#include "shell/start_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "shell/quoted_text.h"

namespace {

// The longest DOS path a host path may become: the longest the DOS view names.
constexpr std::size_t LongestDosPath = 79;

bool Refuse(std::FILE* err, const char* given, const char* why) {
    std::fputs("dosfm: ", err);
    WriteQuoted(err, given);
    std::fputs(": ", err);
    std::fputs(why, err);
    std::fputc('\n', err);
    std::fflush(err);
    return false;
}

// The text as the question's line input takes it when typed: the bytes below
// a blank and DEL are not typed.
std::string AsTyped(std::string_view given) {
    std::string typed;
    for (char c : given) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) typed += c;
    }
    return typed;
}

// The directory of a host path's DOS form ("D:\\GAMES\\" for itself, "C:\\OTHER\\"
// for C:\\OTHER\\NOTES.TXT) becomes the default directory, its drive the
// current one, as if the user had changed to it before starting: programs run
// there and a copy to a bare name lands there. One deeper than a DOS
// directory may be gives way to the deepest directory above it that fits, as
// a deep working directory does.
void StartInDirectoryOf(std::string_view dosPath) {
    std::string dir(dosPath.substr(0, dosPath.rfind('\\') + 1));
    for (;;) {
        SysChDir(dir);
        if (SysIOResult() == 0 || dir.size() <= 3) return;
        dir.pop_back();
        dir.resize(dir.rfind('\\') + 1);
    }
}

}  // namespace

bool StartPathAnswer(const char* given, std::FILE* err, std::string& answer) {
    struct stat st;
    if (lstat(given, &st) == 0) {
        // A disk image that no drive held is a drive now, at its root.
        // A disk image that no drive held is a drive now, listed at its root.
        if (!SysDriveOfImage(given, answer)) {
            if (!SysDosPathOfHost(given, answer)) return Refuse(err, given, "no drive holds this path");
            if (answer.size() > LongestDosPath) return Refuse(err, given, "its DOS path is longer than 79 characters");
        }
        StartInDirectoryOf(answer);
        return true;
    }
    // An argument with a "/" is meant as a host path; one that names nothing
    // is a mistyped one, refused as ls refuses it, rather than listed as
    // whatever its DOS reading happens to name.
    if (std::strchr(given, '/') != nullptr) return Refuse(err, given, std::strerror(ENOENT));
    answer = AsTyped(given);
    if (answer.size() > static_cast<std::size_t>(ConLineMax)) {
        return Refuse(err, given, "longer than the 126 characters an answer holds");
    }
    return true;
}
