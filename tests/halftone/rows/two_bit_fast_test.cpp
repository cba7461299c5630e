// The fast two-bit kernels against the plain ones: random tables, rows with
// blank runs, segments, gaps and every input stepping; every output byte and
// every error-row entry must agree after each call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "halftone/rows/two_bit_kernels.h"
#include "row_fixture.h"
#include "sibling_calls.h"

namespace tk {
namespace {

using rowtest::RowContext;

constexpr uint32_t kWidth = tktest::kSiblingRowPixels;
// A two-bit dotOffset is 0 to 3.
constexpr uint32_t kTwoBitDotsPerByte = 4;

struct KernelPair {
    const char *name;
    RowKernel plain;
    RowKernel fast;
    uint32_t x;
    uint32_t y;
};

const KernelPair kPairs[] = {
    {"square", RowKernelSquare, RowKernelSquareFast, 720, 720},
    {"double", RowKernelDouble, RowKernelDoubleFast, 1440, 720},
    {"half", RowKernelHalf, RowKernelHalfFast, 360, 720},
    {"720x360", RowKernel720x360, RowKernel720x360Fast, 720, 360},
    {"2880", RowKernel2880, RowKernel2880Fast, 2880, 720},
};

// The same random tables in both contexts: a tone table of spread n (drawn
// when `spread` is 0), a matrix of full 16-bit values, amounts that reach
// every band, thresholds near the amounts.
void FillTables(RowContext &rc, uint32_t seed, uint32_t matrixWidth, uint16_t spread) {
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::array<uint8_t, 256> tone{};
    for (int v = 0; v < 256; ++v) tone[v] = static_cast<uint8_t>(255 - v);
    const auto drawn = static_cast<uint16_t>(1 + below(12));
    rc.SetTone(spread != 0 ? spread : drawn, tone);
    const uint32_t height = 3;
    std::vector<uint16_t> matrix(matrixWidth * height);
    for (uint16_t &m : matrix) m = static_cast<uint16_t>(rng());
    rc.SetMatrix(matrixWidth, height, matrix);
    for (uint32_t level = 0; level < 256; ++level) {
        const uint32_t large = level > 120 ? below(level) : (below(4) == 0 ? below(20) : 0);
        const uint32_t medium = below(256 - large);
        const uint32_t small = below(256 - large - medium) / (1 + below(3));
        rc.SetSplit(level, static_cast<uint16_t>(small), static_cast<uint16_t>(medium), static_cast<uint16_t>(large));
    }
    for (uint32_t d = 0; d < 256; ++d) rc.SetThreshold(d, static_cast<int16_t>(d / 2 + below(120)));
    rc.ctx.screenTuning[0] = 40 + below(60);
    rc.ctx.screenTuning[1] = 8 + below(30);
    rc.ctx.screenTuning[2] = below(8);
}

std::vector<uint8_t> RandomInput(std::mt19937 &rng, size_t bytes) {
    std::vector<uint8_t> in(bytes);
    uint32_t v = rng() % 256;
    for (size_t i = 0; i < in.size(); ++i) {
        if (rng() % 40 == 0) v = rng() % 256;                       // an edge
        const uint32_t grain = rng() % 9;
        in[i] = static_cast<uint8_t>(std::min<uint32_t>(255, v + grain));
        if (rng() % 50 == 0) in[i] = static_cast<uint8_t>(~in[i - (i > 0 ? 1 : 0)]);  // a complement pair
    }
    // A blank run.
    const size_t start = rng() % in.size();
    for (size_t i = start; i < std::min(in.size(), start + 17); ++i) in[i] = 255;
    return in;
}

// Screens the same calls with the plain and the fast kernel of `pair` and
// compares every output byte and error-row entry after each call.
void CompareCallAfterCall(const KernelPair &pair, int32_t xExpand, uint32_t matrixWidth, uint16_t spread = 0) {
    SCOPED_TRACE(std::string(pair.name) + " xExpand " + std::to_string(xExpand) + " matrix width " +
                 std::to_string(matrixWidth) + " spread " + std::to_string(spread));
    RowContext plain(kWidth, pair.x, pair.y, xExpand);
    RowContext fast(kWidth, pair.x, pair.y, xExpand);
    const uint32_t seed = pair.x * 7 + pair.y + matrixWidth + static_cast<uint32_t>(xExpand + 1);
    FillTables(plain, seed, matrixWidth, spread);
    FillTables(fast, seed, matrixWidth, spread);
    std::mt19937 rng(seed);
    for (tktest::SiblingCall call : tktest::kSiblingCalls) {
        call.dotOffset %= kTwoBitDotsPerByte;
        const std::vector<uint8_t> input = RandomInput(rng, 2 * kWidth);
        std::vector<uint8_t> outPlain(kWidth / 4 + 2, static_cast<uint8_t>(rng()));
        std::vector<uint8_t> outFast = outPlain;
        ASSERT_EQ(plain.Screen(pair.plain, input, outPlain, call.count, call.first, call.row, call.dotOffset), TK_OK);
        ASSERT_EQ(fast.Screen(pair.fast, input, outFast, call.count, call.first, call.row, call.dotOffset), TK_OK);
        ASSERT_EQ(outFast, outPlain) << "row " << call.row << " from " << call.first;
        for (int size = 0; size < kDotSizes; ++size)
            ASSERT_EQ(fast.RowCopy(size), plain.RowCopy(size)) << "size " << size << " row " << call.row;
    }
    // The fast kernels refuse what the plain ones refuse.
    std::vector<uint8_t> out(kWidth / 4 + 2, 0);
    EXPECT_EQ(fast.Screen(pair.fast, std::vector<uint8_t>(2 * kWidth, 0), out, 2, kWidth - 1, 9), TK_ERR_RANGE);
}

TEST(TwoBitFastKernels, ScreenAsThePlainOnesCallAfterCall) {
    for (const KernelPair &pair : kPairs)
        for (const int32_t xExpand : {0, 1, -1})
            for (const uint32_t matrixWidth : {16u, 256u, 18u, 24u, 1u}) CompareCallAfterCall(pair, xExpand, matrixWidth);
}

// The widest spread a tone table gives: the fast kernels' per-call tables
// hold an entry for every jitter and input value.
TEST(TwoBitFastKernels, TheWidestSpreadScreensAsThePlainOnes) {
    for (const KernelPair &pair : kPairs) CompareCallAfterCall(pair, 0, 16, kMaxToneSpread);
}

}  // namespace
}  // namespace tk
