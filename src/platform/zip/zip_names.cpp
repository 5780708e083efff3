// Which stored names may stand in the tree. A "\" is refused with the
// control bytes: above this library it is a separator, and a name that held
// one would reach another entry.

#include "platform/zip/zip_names.h"

bool ZipNameAllowed(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

bool ZipSplitName(std::string_view raw, std::vector<std::string_view>& names, bool& directory) {
    names.clear();
    directory = !raw.empty() && raw.back() == '/';
    if (directory) raw.remove_suffix(1);
    if (raw.empty()) return false;
    for (;;) {
        std::size_t slash = raw.find('/');
        std::string_view name = raw.substr(0, slash);
        if (!ZipNameAllowed(name)) return false;
        names.push_back(name);
        if (slash == std::string_view::npos) return true;
        raw.remove_prefix(slash + 1);
    }
}
