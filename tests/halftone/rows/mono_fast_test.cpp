// The fast one-bit monochrome kernels against the plain ones: random tone
// curve (signed levels, zeros), thresholds, dot values, band limits and
// matrix; every output byte and error-row entry must agree after each call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "halftone/rows/mono_kernel.h"
#include "one_bit_fixture.h"
#include "sibling_calls.h"

namespace {

using tktest::OneBitContext;

// Runs each fast kernel beside its plain counterpart on two contexts filled from one seed, through
// the same list of calls. Both contexts live through the whole list, so the errors left by one
// call feed the next and a late call also tests the state built up before it. Output and error row
// are compared after each call, which stops the test at the first difference. The fast kernel's
// refusals are checked at the end of each round.
constexpr uint32_t kWidth = tktest::kSiblingRowPixels;

// The same seed gives the same draws in the same order, so two contexts filled with equal
// arguments hold equal tables.
void FillTables(OneBitContext &f, uint32_t seed, uint32_t matrixWidth, int32_t xExpand) {
    std::mt19937 rng(seed);
    f.ctx.xExpand = xExpand;
    for (int k = 0; k < 256; ++k) {
        f.Thresholds()[k] = static_cast<int16_t>(k / 2 + rng() % 100);
        f.DotValue()[k] = static_cast<uint16_t>(200 + rng() % 80);
    }
    // Built from the lowest limit upwards so that T1 >= T2 >= T3 >= T4 holds for any draw;
    // neighbours may be equal when a draw is 0.
    const uint32_t t4 = rng() % 40;
    const uint32_t t3 = t4 + rng() % 40;
    const uint32_t t2 = t3 + rng() % 60;
    f.SetTuning(t2 + rng() % 80, t2, t3, t4);
    // Levels of 0, below 0, beyond 255 and exactly on a band limit among
    // the ordinary ones.
    for (int v = 0; v < 256; ++v) {
        const uint32_t pick = rng() % 16;
        int32_t level = v + static_cast<int32_t>(rng() % 9);
        if (pick == 0) level = 0;
        if (pick == 1) level = -static_cast<int32_t>(rng() % 300);
        if (pick == 2) level = 256 + static_cast<int32_t>(rng() % 300);
        // Reads the limits back from the context, so SetTuning has to come before this loop.
        if (pick == 3) level = static_cast<int32_t>(f.ctx.screenTuning[rng() % 4]);
        f.Tone()[v] = static_cast<int16_t>(level);
    }
    std::vector<uint16_t> matrix(matrixWidth * 3);
    for (uint16_t &m : matrix) m = static_cast<uint16_t>(rng());
    // Comes last because it calls Bind, which then sees the final xExpand and tables.
    f.SetMatrix(matrixWidth, 3, matrix);
}

TEST(MonoFastKernels, ScreenAsThePlainOnesCallAfterCall) {
    struct Pair {
        const char *name;
        tk::RowKernel plain;
        tk::RowKernel fast;
    };
    const Pair pairs[] = {{"single", tk::MonoKernel, tk::MonoKernelFast},
                          {"double", tk::MonoKernelDouble, tk::MonoKernelDoubleFast}};
    for (const Pair &pair : pairs) {
        for (const int32_t xExpand : {0, 1, 2}) {
            for (const uint32_t matrixWidth : {8u, 256u, 18u, 1u}) {
                SCOPED_TRACE(std::string(pair.name) + " xExpand " + std::to_string(xExpand) + " matrix width " +
                             std::to_string(matrixWidth));
                OneBitContext plain(0, kWidth);
                OneBitContext fast(0, kWidth);
                // One seed serves both contexts of a round: single kernel, xExpand 2 and matrix
                // width 8 give 24 + 2 + 1 = 27.
                const uint32_t seed = matrixWidth * 3 + static_cast<uint32_t>(xExpand) + (pair.fast == tk::MonoKernelFast);
                FillTables(plain, seed, matrixWidth, xExpand);
                FillTables(fast, seed, matrixWidth, xExpand);
                std::mt19937 rng(seed);
                for (const tktest::SiblingCall &call : tktest::kSiblingCalls) {
                    std::vector<uint8_t> input(kWidth);
                    for (uint8_t &b : input) b = static_cast<uint8_t>(rng());
                    std::vector<uint8_t> outPlain(kWidth / 8 + 2, static_cast<uint8_t>(rng()));
                    // Copied before either kernel runs, so bytes that a kernel should leave alone
                    // start out equal and a stray write shows up.
                    std::vector<uint8_t> outFast = outPlain;
                    ASSERT_EQ(pair.plain(&plain.ctx, input.data(), outPlain.data(), 0, call.dotOffset, call.count,
                                         call.first, 1, call.row, 0, 0),
                              TK_OK);
                    ASSERT_EQ(pair.fast(&fast.ctx, input.data(), outFast.data(), 0, call.dotOffset, call.count,
                                        call.first, 1, call.row, 0, 0),
                              TK_OK);
                    ASSERT_EQ(outFast, outPlain) << "row " << call.row << " from " << call.first;
                    ASSERT_EQ(fast.ErrorRow(0), plain.ErrorRow(0)) << "row " << call.row << " from " << call.first;
                }
                std::vector<uint8_t> in(kWidth, 0), out(kWidth / 8 + 2, 0);
                // Two pixels from the last column need one column more than the row has.
                EXPECT_EQ(pair.fast(&fast.ctx, in.data(), out.data(), 0, 0, 2, kWidth - 1, 1, 9, 0, 0), TK_ERR_RANGE);
                EXPECT_EQ(pair.fast(&fast.ctx, in.data(), out.data(), 0, 0, 2, 0, 1, 9, 0, 1), TK_ERR_OPTION);
            }
        }
    }
}

}  // namespace
