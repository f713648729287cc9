/*
 * Tests a registry that tells an object under construction whether it is a single heap object, an
 * array element or neither. RecordBlock makes a block pending, Claim matches an object's address
 * and size against the pending blocks and uses them up, and ForgetBlock drops a block that was not
 * fully claimed. The origin found this way then decides in DropReference whether the last release
 * may delete the object.
 */
#include "platform/HeapOrigin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using platform::CHeapOriginRegistry;
using platform::HeapOrigin;

namespace {

// A block laid out as the array new-expression lays out count elements after a header whose
// last size_t holds the count.
struct alignas(64) FakeArray {
    // Equal to the alignment of the struct, as for elements aligned to 64 bytes; the count sits at
    // the very end of this space.
    static constexpr std::size_t kHeader = 64;
    static constexpr std::size_t kElement = 32;
    std::byte bytes[kHeader + 4 * kElement] = {};

    // Writes only into the header, so a count larger than the four elements there is room for does
    // no harm.
    explicit FakeArray(std::size_t count) { std::memcpy(bytes + kHeader - sizeof count, &count, sizeof count); }
    std::size_t Size(std::size_t count) const { return kHeader + count * kElement; }
    const void* Element(std::size_t i, std::size_t offset = 0) const { return bytes + kHeader + i * kElement + offset; }
};

}  // namespace

TEST(HeapOrigin, FirstObjectInASingleBlockIsTheHeapObjectAndTheRestAreMembers)
{
    CHeapOriginRegistry registry;
    std::byte block[48] = {};
    registry.RecordBlock(block, sizeof block, false);
    EXPECT_EQ(registry.GetPendingCount(), 1u);
    EXPECT_EQ(registry.Claim(block, 8), HeapOrigin::HeapObject);
    EXPECT_EQ(registry.GetPendingCount(), 0u);
    // The first claim used up the block, so a later object inside it counts as a member.
    EXPECT_EQ(registry.Claim(block + 16, 8), HeapOrigin::NotFromHeap);

    std::byte elsewhere[8] = {};
    EXPECT_EQ(registry.Claim(elsewhere, 8), HeapOrigin::NotFromHeap);
}

TEST(HeapOrigin, ArrayElementsAreClaimedInOrderBehindAnOverAlignedHeader)
{
    CHeapOriginRegistry registry;
    const FakeArray array(3);
    // The body has 3 * 32 = 96 bytes, and 96 divided by the stored count 3 gives the element size
    // of 32.
    registry.RecordBlock(array.bytes, array.Size(3), true);
    EXPECT_EQ(registry.Claim(array.Element(0), 8), HeapOrigin::ArrayElement);
    EXPECT_EQ(registry.Claim(array.Element(0, 16), 8), HeapOrigin::NotFromHeap);   // a member of element 0
    EXPECT_EQ(registry.Claim(array.Element(1), 8), HeapOrigin::ArrayElement);
    const auto pending = registry.GetPendingBlocks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(pending[0].layoutKnown);
    EXPECT_EQ(pending[0].elements, 3u);
    EXPECT_EQ(pending[0].elementSize, FakeArray::kElement);
    EXPECT_EQ(pending[0].claimed, 2u);
    EXPECT_EQ(registry.Claim(array.Element(2), 8), HeapOrigin::ArrayElement);
    EXPECT_EQ(registry.GetPendingCount(), 0u);
}

TEST(HeapOrigin, ArrayCountThatDoesNotFitTheBlockIsNotBelieved)
{
    struct Case { std::size_t storedCount; std::size_t objectSize; };
    // The block is recorded with a body of 96 bytes in each case. A count of 5 leaves a remainder,
    // and a count of 3 gives 32-byte elements, too small for an object of 64.
    const Case cases[] = {
        {0, 8},    // no elements
        {5, 8},    // does not divide the body
        {3, 64},   // elements smaller than the object
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedCount);
        CHeapOriginRegistry registry;
        const FakeArray array(c.storedCount);
        registry.RecordBlock(array.bytes, array.Size(3), true);
        EXPECT_EQ(registry.Claim(array.Element(0), c.objectSize), HeapOrigin::NotFromHeap);
        registry.ForgetBlock(array.bytes);
        EXPECT_EQ(registry.GetPendingCount(), 0u);
    }
}

TEST(HeapOrigin, NewestBlockAtAReusedAddressWins)
{
    CHeapOriginRegistry registry;
    const FakeArray array(2);
    registry.RecordBlock(array.bytes, array.Size(2), true);   // left behind by a throwing constructor
    registry.RecordBlock(array.bytes, 16, false);             // the address handed out again
    // If the old array record were still used, the address would lie in its header and the claim
    // would fail.
    EXPECT_EQ(registry.Claim(array.bytes, 8), HeapOrigin::HeapObject);
    registry.ForgetBlock(array.bytes);
    // Zero shows that the older record at this address is gone too.
    EXPECT_EQ(registry.GetPendingCount(), 0u);
}

TEST(HeapOrigin, ReleaseRuleDeletesOnlyASingleHeapObjectAtItsLastReference)
{
    struct Case {
        int count;
        HeapOrigin origin;
        int keep;
        bool deletes;
        int countAfter;   // when it does not delete
    };
    const Case cases[] = {
        {2, HeapOrigin::HeapObject, 0, false, 1},
        {1, HeapOrigin::HeapObject, 0, true, 0},
        {0, HeapOrigin::HeapObject, 0, true, 0},
        {1, HeapOrigin::HeapObject, 1, false, 0},
        {0, HeapOrigin::HeapObject, 1, false, -1},   // keep lets the count go below 0
        {1, HeapOrigin::ArrayElement, 0, false, 0},  // an element goes only with its array
        {1, HeapOrigin::NotFromHeap, 0, false, 0},
        {0, HeapOrigin::NotFromHeap, 0, false, 0},   // never below 0 with keep 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", origin " << static_cast<int>(c.origin) << ", keep " << c.keep);
        int count = c.count;
        // The count is changed in place, and the result says whether to delete: a heap object with
        // keep 0 goes from 2 to 1 and stays, and at 1 it is to be deleted.
        EXPECT_EQ(platform::DropReference(count, c.origin, c.keep), c.deletes);
        if (!c.deletes) {
            EXPECT_EQ(count, c.countAfter);
        }
    }
}

TEST(HeapOrigin, RecordedBlocksAreRecordedUntilClaimedAndFreedWithTheirRecord)
{
    CHeapOriginRegistry registry;
    void* single = platform::AllocateRecordedBlock(registry, 24, false);
    void* array = platform::AllocateRecordedBlock(registry, 64, true);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(registry.GetPendingCount(), 2u);
    // Claiming removes the record but not the memory, so the block still has to be freed below.
    EXPECT_EQ(registry.Claim(single, 8), HeapOrigin::HeapObject);
    EXPECT_EQ(registry.GetPendingCount(), 1u);
    platform::FreeRecordedBlock(registry, array, true);   // as after a constructor that threw
    EXPECT_EQ(registry.GetPendingCount(), 0u);
    platform::FreeRecordedBlock(registry, single, false);
    // Null is accepted, as with delete.
    platform::FreeRecordedBlock(registry, nullptr, false);
}
