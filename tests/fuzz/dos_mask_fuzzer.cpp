// Mask matching over a random mask and name (the input split at its first
// NUL byte, or at its middle when there is none).
//
// A name matches its own FCB form and "*.*"; a mask without wildcards
// matches exactly the names with its FCB form; a name's FCB form with any
// positions turned to "?" still matches it; and a valid 8.3 name is its FCB
// form with the blanks taken out.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/names_83.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string FromFcb(const FcbName& fcb) {
    std::string base(fcb.data(), 8);
    std::string ext(fcb.data() + 8, 3);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    if (cut == std::string_view::npos) cut = size / 2;
    std::string mask = HostUpper(input.substr(0, cut));
    std::string name = HostUpper(input.substr(cut < size ? cut + 1 : size));

    FcbName maskForm = HostFcbForm(mask);
    FcbName nameForm = HostFcbForm(name);
    Check(HostMaskMatches(nameForm, nameForm));
    Check(HostMaskMatches(HostFcbForm("*.*"), nameForm));

    bool wildcardForm = false;
    for (char c : maskForm) wildcardForm = wildcardForm || c == '?';
    if (mask.find_first_of("*?") == std::string::npos) Check(!wildcardForm);
    if (!wildcardForm) Check(HostMaskMatches(maskForm, nameForm) == (maskForm == nameForm));

    // The mask's bytes pick positions of the name to leave open.
    FcbName open = nameForm;
    for (std::size_t i = 0; i < mask.size() && i < open.size(); ++i) {
        if (static_cast<unsigned char>(mask[i]) & 1) open[i] = '?';
    }
    Check(HostMaskMatches(open, nameForm));

    if (HostValid83(name)) Check(FromFcb(nameForm) == name);
    return 0;
}
