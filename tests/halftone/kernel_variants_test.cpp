// The switch between the fastest kernels and the plain ones (the vector
// replay screens every halftone case with both).
#include <gtest/gtest.h>

#include "tintkern/tintkern.h"

namespace {

TEST(PlainKernelSwitch, RefusesANullHandle) {
    EXPECT_EQ(HalftonePlainKernels(nullptr, 1), TK_ERR_INPUT);
    EXPECT_EQ(HalftonePlainKernels(nullptr, 0), TK_ERR_INPUT);
}

}  // namespace
