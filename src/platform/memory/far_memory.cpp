/*
 * Translates between segment:offset pairs and host pointers for the video memory and the heap
 * arena.
 */
#include "platform/memory/far_memory.h"

#include "platform/memory/heap.h"
#include "platform/memory/video.h"

std::uint8_t* SysFarPointer(std::uint16_t seg, std::uint16_t ofs) {
    // Both video segments lead to the same buffer.
    if (seg == MonoSegment || seg == ColorSegment) return VideoMemory + ofs;
    if (seg == HeapSegment) return HeapArena() + ofs;
    return nullptr;
}

bool SysFarAddress(const void* p, std::uint16_t& seg, std::uint16_t& ofs) {
    const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
    const std::uint8_t* heap = HeapArena();
    if (b >= heap && b < heap + HeapSize) {
        seg = HeapSegment;
        ofs = static_cast<std::uint16_t>(b - heap);
        return true;
    }
    if (b >= VideoMemory && b < VideoMemory + ScreenBytes) {
        // The pointer can't tell which video segment it came from, so the one VideoSegment()
        // reports is given.
        seg = VideoSegment();
        ofs = static_cast<std::uint16_t>(b - VideoMemory);
        return true;
    }
    return false;
}
