#include "commands/transfer_buffer.h"

#include "platform/memory/heap.h"

namespace {

constexpr std::int32_t SmallestBlock = 1024;
constexpr std::int32_t LargestBuffer = 32768;

}  // namespace

// One byte under the largest free block up to 32 KiB; from 32768 on exactly
// 32768, the most one 16-bit block count can move.
std::uint16_t TransferBufferSize(std::int32_t largestFree) {
    if (largestFree <= SmallestBlock) return 0;
    if (largestFree < LargestBuffer) return static_cast<std::uint16_t>(largestFree - 1);
    return static_cast<std::uint16_t>(LargestBuffer);
}

bool TakeTransferBuffer(TransferBuffer& buffer) {
    buffer.Size = TransferBufferSize(SysMaxAvail());
    if (buffer.Size == 0) return false;
    buffer.Bytes = static_cast<std::uint8_t*>(SysGetMem(buffer.Size));
    return true;
}

void FreeTransferBuffer(TransferBuffer& buffer) {
    SysFreeMem(buffer.Bytes, buffer.Size);
    buffer.Bytes = nullptr;
    buffer.Size = 0;
}
