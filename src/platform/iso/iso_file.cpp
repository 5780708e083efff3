/*
 * Turns a byte range of an open file into block reads. The extents laid end to end form the file,
 * and Read goes through them in order, keeping the file offset at which the current one starts.
 * Whole blocks go straight into the caller's buffer; partial ones pass through a one-block buffer
 * on the stack.
 */
#include <algorithm>
#include <cstring>

#include "platform/iso/iso_blocks.h"
#include "platform/iso/iso_volume.h"

namespace {

// Whole blocks read straight into the caller's buffer at one call at most.
constexpr std::uint32_t kIsoBlocksPerRead = 256;

}  // namespace

IsoStatus IsoFile::Read(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) const {
    done = 0;
    if (blocks_ == nullptr) return IsoStatus::ReadFault;
    if (offset >= size_) return IsoStatus::Ok;
    // The check above keeps this subtraction from wrapping.
    std::uint64_t want = std::min<std::uint64_t>(count, size_ - offset);
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint64_t extentStart = 0;
    unsigned char block[kIsoBlockBytes];
    for (const IsoExtent& extent : extents_) {
        if (done == want) break;
        std::uint64_t extentEnd = extentStart + extent.Bytes;
        std::uint64_t at = offset + done;
        if (at >= extentEnd) {
            extentStart = extentEnd;
            continue;
        }
        // Within this extent, from at on, in whole blocks where the span allows.
        while (done < want && at < extentEnd) {
            std::uint64_t within = at - extentStart;
            std::uint64_t blockNo = extent.Block + within / kIsoBlockBytes;
            // Summed in 64 bits, as a start block near the top of the range plus the offset can
            // pass 32 bits, and the casts below would then wrap to a wrong block.
            if (blockNo > UINT32_MAX) return IsoStatus::ReadFault;
            std::uint32_t skip = static_cast<std::uint32_t>(within % kIsoBlockBytes);
            std::uint64_t span = std::min<std::uint64_t>(want - done, extentEnd - at);
            if (skip == 0 && span >= kIsoBlockBytes) {
                std::uint32_t blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(span / kIsoBlockBytes, kIsoBlocksPerRead));
                if (!blocks_->Read(static_cast<std::uint32_t>(blockNo), blocks, out + done)) return IsoStatus::ReadFault;
                done += std::size_t(blocks) * kIsoBlockBytes;
                at += std::uint64_t(blocks) * kIsoBlockBytes;
                continue;
            }
            if (!blocks_->Read(static_cast<std::uint32_t>(blockNo), 1, block)) return IsoStatus::ReadFault;
            // With one extent, 3000 bytes from offset 5000 give a skip of 904 and a part of 1144;
            // the next round starts on a block boundary with 1856 left, too few for the direct
            // read.
            std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(span, kIsoBlockBytes - skip));
            std::memcpy(out + done, block + skip, part);
            done += part;
            at += part;
        }
        extentStart = extentEnd;
    }
    return IsoStatus::Ok;
}
