/*
 * Maps anonymous pages on the first Grow and remaps them at doubled sizes later; a remap may move
 * the block, so keep offsets, not pointers, across Grow.
 */
#include "platform/host/host_arena.h"

#include <sys/mman.h>

namespace {

constexpr std::size_t FirstMapping = 64 * 1024;

}  // namespace

HostArena& HostArena::operator=(HostArena&& other) noexcept {
    if (this != &other) {
        // The move constructor arrives here with base_ still null, so nothing is unmapped then.
        Release();
        base_ = other.base_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.base_ = nullptr;
        other.size_ = 0;
        other.mapped_ = 0;
    }
    return *this;
}

bool HostArena::Grow(std::size_t bytes, std::size_t& offset) {
    if (bytes > mapped_ - size_) {
        // With 64 KiB mapped and 60 used, 100 more doubles want to 256.
        std::size_t want = mapped_ == 0 ? FirstMapping : mapped_;
        while (want - size_ < bytes) want *= 2;
        void* at = mapped_ == 0 ? mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : mremap(base_, mapped_, want, MREMAP_MAYMOVE);
        // A failed mremap leaves the old mapping and its contents valid.
        if (at == MAP_FAILED) return false;
        base_ = static_cast<unsigned char*>(at);
        mapped_ = want;
    }
    offset = size_;
    size_ += bytes;
    return true;
}

void HostArena::Release() {
    if (base_ != nullptr) munmap(base_, mapped_);
    base_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}
