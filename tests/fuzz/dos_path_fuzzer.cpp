// Path expansion and splitting over random typed text, on a small host tree
// mapped as drives C: and D:, started in a directory below D:'s root.
//
// Expansion gives a full path or refuses, leaving nothing: drive, colon and
// backslash, at most 79 characters, upper case, backslashes only, no "." or
// ".." component, no empty one; and a full path expands to itself. Splitting
// gives back the pieces of the text: a directory ending in a backslash or a
// colon, a name and an extension holding neither, which joined are the text.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "platform/dos/dos.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void MakeTree() {
    char pattern[] = "/tmp/dosfm-fuzz-path-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    std::string root = pattern;
    std::filesystem::create_directories(root + "/sub/Long Directory Name/deeper");
    std::filesystem::create_directories(root + "/sub/DOCS");
    std::string cwd = root + "/sub/Long Directory Name";
    DosInitFrom({{'C', root}, {'D', root + "/sub"}}, cwd);
    // The tree is only looked at: it may go as soon as the fuzzer ends.
    static std::string removeAtExit = root;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
}

void CheckFullPath(std::string_view full) {
    Check(full.size() >= 3 && full.size() <= 79);
    Check(full[0] >= 'A' && full[0] <= 'Z' && full[1] == ':' && full[2] == '\\');
    for (char c : full) Check(c != '/' && !(c >= 'a' && c <= 'z'));
    std::string_view rest = full.substr(3);
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        std::string_view part = rest.substr(0, end);
        Check(!part.empty() && part != "." && part != "..");
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

void CheckSplit(std::string_view text) {
    CountedString<67> dir;
    CountedString<8> name;
    CountedString<4> ext;
    SysSplitPath(text, dir, name, ext);
    std::string_view d = CsView(dir), n = CsView(name), e = CsView(ext);
    // A directory longer than 67 characters is cut anywhere.
    if (d.size() < 67) Check(d.empty() || d.back() == '\\' || d.back() == ':');
    Check(n.find_first_of("\\:") == std::string_view::npos);
    Check(e.find_first_of("\\:") == std::string_view::npos);
    Check(e.empty() || e[0] == '.');
    if (d.size() < 67 && n.size() < 8 && e.size() < 4) {
        Check(std::string(d) + std::string(n) + std::string(e) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (MakeTree(), true);
    (void)ready;
    std::string_view typed(reinterpret_cast<const char*>(data), size);

    CountedString<79> full;
    if (SysExpandPath(typed, full)) {
        std::string_view expanded = CsView(full);
        CheckFullPath(expanded);
        CountedString<79> again;
        Check(SysExpandPath(expanded, again) && CsView(again) == expanded);
    } else {
        Check(full.Len == 0);
    }
    CheckSplit(typed);
    CheckSplit(CsView(full));
    return 0;
}
