// Replays every two-bit monochrome case end to end: HalftoneNew, the resource
// series and each Halftone call, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"

namespace {

TEST(Mode36Vectors, EveryCaseReplays) {
    const auto cases = tktest::LoadVectors("mode3-6.jsonl.gz");
    ASSERT_FALSE(cases.empty());
    int passed = 0;
    for (const tktest::Json &c : cases) {
        const std::string failure = tktest::ReplayHalftoneCase(c);
        EXPECT_TRUE(failure.empty()) << failure;
        if (failure.empty()) ++passed;
    }
    EXPECT_EQ(passed, static_cast<int>(cases.size()));
}

}  // namespace
