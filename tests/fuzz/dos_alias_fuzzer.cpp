// 8.3 names for a random set of host names (the input split at "/" and NUL,
// the bytes a host name cannot hold).
//
// Every entry gets one name; the names are valid 8.3, upper case, without
// wildcards and all different; a host name that is valid 8.3 keeps its
// upper-cased self unless a name before it in byte order took it; every
// other gets an alias with "~"; and a directory always gets the same names.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_aliases.h"
#include "platform/host/names_83.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::set<std::string> unique;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty() && unique.size() < 4000) {
        std::size_t end = input.find_first_of(std::string_view("/\0", 2));
        std::string name(input.substr(0, end));
        if (!name.empty() && name != "." && name != "..") unique.insert(name);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    std::vector<std::string> hosts(unique.begin(), unique.end());  // byte order
    std::vector<std::string_view> views(hosts.begin(), hosts.end());

    std::vector<std::string> names = HostNamesOf(views);
    Check(names.size() == hosts.size());
    std::set<std::string> given;
    std::set<std::string> validBefore;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& dos = names[i];
        Check(HostValid83(dos));
        Check(HostUpper(dos) == dos);
        Check(dos.find_first_of("*?") == std::string::npos);
        Check(given.insert(dos).second);
        if (HostValid83(hosts[i])) {
            bool takenBefore = !validBefore.insert(HostUpper(hosts[i])).second;
            Check(takenBefore == (dos != HostUpper(hosts[i])));
        }
        if (dos != HostUpper(hosts[i])) Check(dos.find('~') != std::string::npos);
    }
    Check(HostNamesOf(views) == names);
    return 0;
}
