// The plain kernels beside the fastest: every halftone vector replayed with
// the plain kernels forced (the other suites replay them with the fastest,
// the library's default), and the switch itself.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace {

class PlainKernelVectors : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainKernelVectors, EveryCaseReplaysByteForByte) {
    const auto cases = tktest::LoadVectors(GetParam());
    ASSERT_FALSE(cases.empty());
    for (const tktest::Json &c : cases) {
        const std::string failure =
            tktest::ReplayHalftoneCase(c, tktest::ResourceCalls::Plain, tktest::Kernels::Plain);
        EXPECT_TRUE(failure.empty()) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PlainKernelVectors,
                         ::testing::Values("mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
                                           "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"),
                         tktest::VectorFileName());

TEST(PlainKernelSwitch, RefusesANullHandle) {
    EXPECT_EQ(HalftonePlainKernels(nullptr, 1), TK_ERR_INPUT);
    EXPECT_EQ(HalftonePlainKernels(nullptr, 0), TK_ERR_INPUT);
}

}  // namespace
