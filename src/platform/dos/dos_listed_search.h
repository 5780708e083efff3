#pragma once
// Only the DOS view's own files use this.
//
// A search whose matches a volume found in one pass over a directory it
// read whole (an image's directory): the matches are handed out in order,
// each filled into the record by the volume's own function from its index,
// so a volume keeps them in whatever form costs it least.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/dos/dos_volume.h"

template <typename Fill>
class DosListedSearch final : public DosSearch {
public:
    DosListedSearch(std::size_t count, Fill fill) : count_(count), fill_(std::move(fill)) {}

    bool Next(SysSearchRec& rec) override {
        if (next_ == count_) return false;
        fill_(next_++, rec);
        return true;
    }
    std::int64_t MatchCount() override { return static_cast<std::int64_t>(count_); }

private:
    std::size_t count_;
    Fill fill_;
    std::size_t next_ = 0;
};

template <typename Fill>
std::unique_ptr<DosSearch> DosMakeListedSearch(std::size_t count, Fill fill) {
    return std::make_unique<DosListedSearch<Fill>>(count, std::move(fill));
}
