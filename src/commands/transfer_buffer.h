#pragma once
// The one buffer through which copy and type move their data, taken from the
// heap for the length of the call and given back before the files close.

#include <cstdint>

struct TransferBuffer {
    std::uint8_t* Bytes = nullptr;
    std::uint16_t Size = 0;
};

// Takes a buffer sized by TransferBufferSize from the largest free block
// (read once); false, with nothing taken, when memory is too short.
bool TakeTransferBuffer(TransferBuffer& buffer);
void FreeTransferBuffer(TransferBuffer& buffer);
