// Replays the colour conformance cases through the entry points.
#include <gtest/gtest.h>

#include "frame/memblock.h"
#include "support/vectors.h"

namespace {

TEST(ColourVectors, PlainCasesMatch) {
    const auto cases = tktest::LoadVectors("colour-plain.jsonl.gz");
    ASSERT_FALSE(cases.empty());
    const int64_t liveBefore = tk::testing::LiveBlocks();
    for (const auto &c : cases) {
        EXPECT_EQ(tktest::ReplayColourCase(c), "") << "seed " << c["seed"];
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), liveBefore);
}

}  // namespace
