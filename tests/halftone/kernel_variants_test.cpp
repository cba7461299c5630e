// The switches between the fastest kernels, the scalar fast ones and the
// plain ones (the vector replay screens every halftone case with the plain
// and the fast kernels; support/kernels.h).
#include <gtest/gtest.h>

#include "tintkern/tintkern.h"

namespace {

TEST(KernelSwitches, RefuseANullHandle) {
    EXPECT_EQ(HalftonePlainKernels(nullptr, 1), TK_ERR_INPUT);
    EXPECT_EQ(HalftonePlainKernels(nullptr, 0), TK_ERR_INPUT);
    EXPECT_EQ(HalftoneScalarKernels(nullptr, 1), TK_ERR_INPUT);
    EXPECT_EQ(HalftoneScalarKernels(nullptr, 0), TK_ERR_INPUT);
}

}  // namespace
