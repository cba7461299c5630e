// Replays HalftoneNew and the resource series of every vector case, without
// the Halftone calls, and checks each status and identifier answered.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"

namespace {

class SeriesVectors : public ::testing::TestWithParam<const char *> {};

TEST_P(SeriesVectors, EverySeriesAnswersAsExpected) {
    const auto cases = tktest::LoadVectors(GetParam());
    ASSERT_FALSE(cases.empty());
    int checked = 0;
    for (tktest::Json c : cases) {
        c.erase("calls");
        const std::string failure = tktest::ReplayHalftoneCase(c);
        EXPECT_TRUE(failure.empty()) << failure;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(cases.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, SeriesVectors,
                         ::testing::Values("mode3-6.jsonl.gz", "mode8-mono.jsonl.gz",
                                           "mode8-colour.jsonl.gz"),
                         tktest::VectorFileName());

}  // namespace
