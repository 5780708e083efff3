#pragma once
// The search of one host directory by an 8.3 mask and an attribute set, for
// directories of any size (host_search.cpp says how it stays fast and
// small).

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "common/counted_string.h"

// One entry as the search hands it out.
struct HostMatch {
    std::uint8_t Attr = 0;
    std::uint32_t Time = 0;  // DOS packed date (high word) and time (low word)
    std::int64_t Size = 0;
    CountedString<12> Name;  // its DOS name, kept for its entry from now on
};

class HostSearch {
public:
    HostSearch();
    ~HostSearch();
    HostSearch(const HostSearch&) = delete;
    HostSearch& operator=(const HostSearch&) = delete;

    // Reads the directory for the mask (an upper-case 8.3 name, wildcards
    // allowed) and the attribute set: directories, system and hidden entries
    // only when the set names them. dots: "." and "..", when the mask and the
    // set let them through, come first (a subdirectory's). 0 or a DOS error
    // code.
    std::uint16_t Start(const std::string& hostDir, std::string_view mask, std::uint8_t attr, bool dots);
    // Fills the match from the next entry in DOS-name order; false when none
    // is left.
    bool Next(HostMatch& match);
    // How many entries match in all, those handed out included, counted in
    // the pass that finds the first entries.
    std::int64_t MatchCount();

    struct Search;  // its state, known to host_search.cpp alone

private:
    std::unique_ptr<Search> s_;
};
