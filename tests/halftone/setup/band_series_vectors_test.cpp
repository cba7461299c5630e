// Replays HalftoneNew and the mode-7 resource series of every band vector
// case, without the Halftone calls.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"

namespace {

TEST(BandSeriesVectors, EverySeriesAnswersAsExpected) {
    for (const char *file : {"mode7-square.jsonl.gz", "mode7-other.jsonl.gz"}) {
        const auto cases = tktest::LoadVectors(file);
        ASSERT_FALSE(cases.empty()) << file;
        for (tktest::Json c : cases) {
            c.erase("calls");
            const std::string failure = tktest::ReplayHalftoneCase(c);
            EXPECT_TRUE(failure.empty()) << file << ": " << failure;
        }
    }
}

}  // namespace
