/*
 * Pins how a block is allocated, zero-filled and released, how a forced allocation failure is
 * reported, and what the 32-bit integer helpers give at their edges. A block is released through
 * its handle, which the release sets to null.
 */
#include "frame/memblock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/arith.h"

namespace tk {
namespace {

TEST(MemBlock, AllocZeroFillsAndReleases) {
    MemBlock b{};
    ASSERT_EQ(MemBlockAlloc(b, 100, true), TK_OK);
    EXPECT_EQ(b.size, 100u);
    EXPECT_EQ(b.data, b.handle);
    const auto *bytes = static_cast<const uint8_t *>(b.data);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(ReleaseLocked(b.handle), TK_OK);
    EXPECT_EQ(b.handle, nullptr);
}

TEST(MemBlock, FailedAllocShowsOneNoticeAndLeavesDescriptor) {
    ASSERT_TRUE(testing::FailAllocationAt(1));
    const uint64_t notices = testing::NoticeCount();
    MemBlock b{7, nullptr, nullptr};
    // The size 7 put in beforehand must survive, so a failed call is seen to leave the old
    // descriptor alone.
    EXPECT_EQ(MemBlockAlloc(b, 4242, false), TK_ERR_ALLOC);
    EXPECT_EQ(testing::NoticeCount(), notices + 1);
    EXPECT_STREQ(testing::LastNotice(), "size = 4242");
    EXPECT_EQ(b.handle, nullptr);
    EXPECT_EQ(b.size, 7u);
    // The seam fires once: the next allocation succeeds.
    EXPECT_EQ(MemBlockAlloc(b, 16, false), TK_OK);
    EXPECT_EQ(ReleaseLocked(b.handle), TK_OK);
}

TEST(Arith, WrapsAndRoundsAsThe32BitMachineDoes) {
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapMul(65536, 65536), 0);
    EXPECT_EQ(DivTrunc(-7, 2), -3);
    EXPECT_EQ(DivFloor(-7, 2), -4);
    EXPECT_EQ(Asr(-7, 1), -4);
    // The true quotient, 2147483648, does not fit in int32_t, and plain C++ division would be
    // undefined here.
    EXPECT_EQ(DivTrunc(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(Shl(-1, 31), INT32_MIN);
}

}  // namespace
}  // namespace tk
