#pragma once
// Only the commands' own files use this.
//
// The one buffer through which copy and type move their data, taken from the
// heap for the length of the call and given back before the files close.

#include <cstdint>

struct TransferBuffer {
    std::uint8_t* Bytes = nullptr;
    std::uint16_t Size = 0;
};

// The size of the transfer buffer for a largest free heap block of the given
// size; 0 when there is too little memory for one.
std::uint16_t TransferBufferSize(std::int32_t largestFree);

// Takes a buffer sized by TransferBufferSize from the largest free block
// (read once); false, with nothing taken, when memory is too short.
bool TakeTransferBuffer(TransferBuffer& buffer);
void FreeTransferBuffer(TransferBuffer& buffer);
