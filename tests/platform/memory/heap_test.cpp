#include "platform/memory/heap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/headless_fixture.h"

class Heap : public HeadlessTest {};

TEST_F(Heap, FirstFitReusesTheLowestHoleThatIsLargeEnough) {
    auto* a = static_cast<std::uint8_t*>(SysGetMem(100));
    auto* b = static_cast<std::uint8_t*>(SysGetMem(40));
    auto* c = static_cast<std::uint8_t*>(SysGetMem(100));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    SysFreeMem(b, 40);
    EXPECT_EQ(SysGetMem(200), c + 104);  // the 40-byte hole is too small
    EXPECT_EQ(SysGetMem(30), b);         // ...but takes a 30-byte block
}

TEST_F(Heap, AdjacentFreeBlocksMergeIntoOne) {
    void* a = SysGetMem(1000);
    void* b = SysGetMem(1000);
    void* c = SysGetMem(1000);
    SysFreeMem(a, 1000);
    SysFreeMem(c, 1000);
    EXPECT_EQ(SysMaxAvail(), static_cast<std::int32_t>(HeapSize - 2000));  // c merged with the free tail
    SysFreeMem(b, 1000);
    EXPECT_EQ(SysMaxAvail(), static_cast<std::int32_t>(HeapSize));
    EXPECT_EQ(HeapBytesInUse(), 0u);
    EXPECT_EQ(SysGetMem(HeapSize - 8), a);
}

TEST_F(Heap, NoMemoryIsRuntimeError203) {
    SysGetMem(30000);
    try {
        SysGetMem(10000);
        FAIL() << "allocation beyond the heap returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Code, 203);
    }
}

TEST_F(Heap, FreeingWhatWasNotTakenIsRuntimeError204) {
    int local = 0;
    auto* a = static_cast<std::uint8_t*>(SysGetMem(64));
    SysGetMem(16);  // a neighbour that a too-long free of a would take with it
    struct Case {
        void* block;
        std::uint16_t size;
    } cases[] = {
        {&local, 4},  // outside the heap
        {a + 3, 8},   // not where a block can start
        {a + 88, 8},  // free space
        {a + 8, 8},   // inside a block
        {a, 32},      // shorter than the block
        {a, 80},      // longer than the block, into its neighbour
    };
    for (const Case& c : cases) {
        try {
            SysFreeMem(c.block, c.size);
            ADD_FAILURE() << "bad block accepted";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.Code, 204);
        }
    }
    EXPECT_EQ(HeapBytesInUse(), 80u);  // the refused frees changed nothing
    SysFreeMem(a, 64);
    EXPECT_EQ(HeapBytesInUse(), 16u);
}
