#pragma once
// Only the host library's own files use this.
//
// A growable block of memory mapped from the system for the work of one
// directory (its names, the arrays that order them). Growing moves the pages
// rather than copying them, so a large directory never needs its memory twice
// over, and the pages go back to the system as soon as the block is released
// instead of staying behind in the heap.

#include <cstddef>
#include <cstring>

class HostArena {
public:
    HostArena() = default;
    ~HostArena() { Release(); }
    HostArena(const HostArena&) = delete;
    HostArena& operator=(const HostArena&) = delete;
    HostArena(HostArena&& other) noexcept { *this = static_cast<HostArena&&>(other); }
    HostArena& operator=(HostArena&& other) noexcept;

    // Adds bytes at the end and returns the offset of the first; false when
    // the system has no memory left (nothing is added then).
    bool Grow(std::size_t bytes, std::size_t& offset);

    unsigned char* Data() { return base_; }
    const unsigned char* Data() const { return base_; }
    std::size_t Size() const { return size_; }

    // Forgets the contents but keeps the pages for reuse.
    void Clear() { size_ = 0; }
    // Gives every page back.
    void Release();

private:
    unsigned char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

// An array of trivially copyable records in an arena.
template <typename T>
class HostArray {
public:
    bool Push(const T& value) {
        std::size_t at = 0;
        if (!arena_.Grow(sizeof(T), at)) return false;
        std::memcpy(arena_.Data() + at, &value, sizeof(T));
        return true;
    }
    T* begin() { return reinterpret_cast<T*>(arena_.Data()); }
    T* end() { return begin() + size(); }
    const T* begin() const { return reinterpret_cast<const T*>(arena_.Data()); }
    const T* end() const { return begin() + size(); }
    T& operator[](std::size_t i) { return begin()[i]; }
    const T& operator[](std::size_t i) const { return begin()[i]; }
    std::size_t size() const { return arena_.Size() / sizeof(T); }
    bool empty() const { return arena_.Size() == 0; }
    void Clear() { arena_.Clear(); }
    void Release() { arena_.Release(); }

private:
    HostArena arena_;
};
