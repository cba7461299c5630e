// Replays the colour cases with adjustments, ink-space corrections and
// calibration through the entry points.
#include <gtest/gtest.h>

#include "frame/memblock.h"
#include "support/vectors.h"

namespace {

TEST(ColourVectors, FullCasesMatch) {
    const auto cases = tktest::LoadVectors("colour.jsonl.gz");
    ASSERT_FALSE(cases.empty());
    const int64_t liveBefore = tk::testing::LiveBlocks();
    for (const auto &c : cases) {
        EXPECT_EQ(tktest::ReplayColourCase(c), "") << "seed " << c["seed"];
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), liveBefore);
}

}  // namespace
