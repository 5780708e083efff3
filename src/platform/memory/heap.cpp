#include "platform/memory/heap.h"

#include "platform/process/run_error.h"

// The arena is kept in 8-byte granules, one "taken" flag each. First fit looks
// for the lowest run of free granules long enough; freeing clears the flags, so
// neighbouring free space merges by itself. Each block's length is noted at its
// first granule, so a free that does not match a block exactly is refused.

namespace {

constexpr std::uint32_t Granule = 8;
constexpr std::uint32_t GranuleCount = HeapSize / Granule;
static_assert(HeapSize % Granule == 0);

constexpr std::uint16_t HeapOverflow = 203;
constexpr std::uint16_t InvalidPointer = 204;

alignas(16) std::uint8_t arena[HeapSize];
bool taken[GranuleCount];
std::uint16_t blockLength[GranuleCount];  // in granules, at the first granule of each block
std::uint32_t takenCount = 0;

std::uint32_t GranulesFor(std::uint16_t size) {
    return (static_cast<std::uint32_t>(size) + Granule - 1) / Granule;
}

}  // namespace

std::uint8_t* HeapArena() {
    return arena;
}

void* SysGetMem(std::uint16_t size, const std::source_location& where) {
    std::uint32_t need = GranulesFor(size);
    if (need == 0) return arena;
    std::uint32_t runStart = 0;
    std::uint32_t runLength = 0;
    for (std::uint32_t g = 0; g < GranuleCount; ++g) {
        if (taken[g]) {
            runLength = 0;
            continue;
        }
        if (runLength == 0) runStart = g;
        if (++runLength == need) {
            for (std::uint32_t k = runStart; k < runStart + need; ++k) taken[k] = true;
            blockLength[runStart] = static_cast<std::uint16_t>(need);
            takenCount += need;
            return arena + runStart * Granule;
        }
    }
    SysRunError(HeapOverflow, where);
}

void SysFreeMem(void* block, std::uint16_t size, const std::source_location& where) {
    std::uint32_t count = GranulesFor(size);
    if (count == 0) return;
    std::uint8_t* p = static_cast<std::uint8_t*>(block);
    if (p < arena || p >= arena + HeapSize || (p - arena) % Granule != 0) SysRunError(InvalidPointer, where);
    std::uint32_t first = static_cast<std::uint32_t>(p - arena) / Granule;
    if (!taken[first] || blockLength[first] != count) SysRunError(InvalidPointer, where);
    for (std::uint32_t g = first; g < first + count; ++g) taken[g] = false;
    blockLength[first] = 0;
    takenCount -= count;
}

std::int32_t SysMaxAvail() {
    std::uint32_t best = 0;
    std::uint32_t run = 0;
    for (std::uint32_t g = 0; g < GranuleCount; ++g) {
        run = taken[g] ? 0 : run + 1;
        if (run > best) best = run;
    }
    return static_cast<std::int32_t>(best * Granule);
}

std::uint32_t HeapBytesInUse() {
    return takenCount * Granule;
}

void HeapReset() {
    for (bool& t : taken) t = false;
    for (std::uint16_t& length : blockLength) length = 0;
    takenCount = 0;
}
