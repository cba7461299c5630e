// Every case of the mode-8 conformance vectors, replayed end to end.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"

namespace tktest {
namespace {

void ReplayAll(const std::string &file) {
    const auto cases = LoadVectors(file);
    ASSERT_FALSE(cases.empty());
    size_t failures = 0;
    for (const Json &c : cases) {
        const std::string result = ReplayHalftoneCase(c);
        if (!result.empty()) {
            ++failures;
            ADD_FAILURE() << result;
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << cases.size() << " cases in " << file;
}

TEST(Mode8Vectors, Monochrome) { ReplayAll("mode8-mono.jsonl.gz"); }
TEST(Mode8Vectors, Colour) { ReplayAll("mode8-colour.jsonl.gz"); }

}  // namespace
}  // namespace tktest
