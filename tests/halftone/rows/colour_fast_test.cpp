// The faster seven-ink colour kernels (the scalar sibling and the AVX2 one)
// against the plain kernel: random colour tables, level map, thresholds,
// band limits, matrices and rows (runs of neighbouring colours for the
// smoothing, white pixels, both tables); every plane byte and every entry
// of the seven error rows must agree after each call.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "halftone/kernels.h"
#include "halftone/resolution.h"
#include "halftone/rows/colour_kernel.h"
#include "one_bit_fixture.h"
#include "sibling_calls.h"

namespace {

using tktest::OneBitContext;

constexpr uint32_t kWidth = tktest::kSiblingRowPixels;
constexpr uint32_t kStride = kWidth / 8 + 2;
constexpr uint32_t kInks = 7;

struct Setting {
    uint32_t matrixWidth;
    uint32_t matrixHeight;
    int32_t xExpand;
    bool twoTables;
};

void FillTables(OneBitContext &f, uint32_t seed, const Setting &s) {
    std::mt19937 rng(seed);
    f.ctx.xExpand = s.xExpand;
    if (s.twoTables) f.UseTwoTables();
    for (int t = 0; t < (s.twoTables ? 2 : 1); ++t)
        for (uint32_t i = 0; i < tktest::kGrid * tktest::kGrid * tktest::kGrid * 8; i += 4) {
            const uint32_t bytes = rng();
            std::memcpy(f.Table(t) + i, &bytes, 4);
        }
    // Grid indices rise with the level; the last point is never rounded up.
    for (int v = 0; v < 256; ++v) {
        const uint8_t index = static_cast<uint8_t>(v * 31 / 255);
        f.SetLevel(static_cast<uint8_t>(v), index, index == 31 ? 255 : static_cast<uint8_t>(rng()));
    }
    for (int k = 0; k < 256; ++k) f.Thresholds()[k] = static_cast<int16_t>(k / 2 + rng() % 120);
    // Band limits across the amounts, and one beyond every amount when read
    // as a signed number.
    const uint32_t t2 = rng() % 200;
    const uint32_t t1 = (seed % 5 == 0) ? 0x80000000u : t2 + rng() % 56;
    f.SetTuning(t1, t2, 0, 0);
    std::vector<uint16_t> matrix(s.matrixWidth * s.matrixHeight);
    for (uint16_t &m : matrix) m = static_cast<uint16_t>(rng());
    f.SetMatrix(s.matrixWidth, s.matrixHeight, matrix);
}

// A row of colour pixels that mostly wander by a step or two (neighbouring
// grid cells), with jumps and white pixels, and its selector bytes.
void RandomRow(std::mt19937 &rng, std::vector<uint8_t> &colour, std::vector<uint8_t> &selector) {
    colour.assign(3 * kWidth, 0);
    selector.assign(kWidth, 1);
    int rgb[3] = {128, 128, 128};
    for (uint32_t i = 0; i < kWidth; ++i) {
        const uint32_t pick = rng() % 16;
        for (int &channel : rgb) {
            channel = pick == 0 ? static_cast<int>(rng() % 256) : channel + static_cast<int>(rng() % 17) - 8;
            channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
        }
        for (int axis = 0; axis < 3; ++axis)
            colour[3 * i + axis] = pick == 1 ? 255 : static_cast<uint8_t>(rgb[axis]);
        selector[i] = static_cast<uint8_t>(rng() % 3);
    }
}

void ScreensAsPlain(tk::ColourKernelFn sibling) {
    const Setting settings[] = {
        {8, 3, 0, false}, {32, 32, 0, true}, {256, 64, 0, true}, {32, 4, 1, true}, {8, 2, 2, false},
        {18, 3, 0, true},  // not a power of two: c + 24 carries into the masked bits
    };
    uint32_t seed = 1;
    for (const Setting &s : settings) {
        SCOPED_TRACE("matrix " + std::to_string(s.matrixWidth) + " x " + std::to_string(s.matrixHeight) +
                     " xExpand " + std::to_string(s.xExpand) + (s.twoTables ? " two tables" : " one table"));
        OneBitContext plain(4, kWidth);
        OneBitContext fast(4, kWidth);
        FillTables(plain, seed, s);
        FillTables(fast, seed, s);
        std::mt19937 rng(seed++);
        for (const tktest::SiblingCall &call : tktest::kSiblingCalls) {
            std::vector<uint8_t> colour, selector;
            RandomRow(rng, colour, selector);
            std::vector<uint8_t> outPlain(kInks * kStride);
            for (uint8_t &b : outPlain) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> outFast = outPlain;
            ASSERT_EQ(tk::ColourKernel(&plain.ctx, colour.data(), selector.data(), outPlain.data(), kStride,
                                       call.dotOffset, call.count, call.first, call.row),
                      TK_OK);
            ASSERT_EQ(sibling(&fast.ctx, colour.data(), selector.data(), outFast.data(), kStride, call.dotOffset,
                              call.count, call.first, call.row),
                      TK_OK);
            ASSERT_EQ(outFast, outPlain) << "row " << call.row << " from " << call.first;
            for (uint32_t k = 0; k < kInks; ++k)
                ASSERT_EQ(fast.ErrorRow(k), plain.ErrorRow(k))
                    << "error row " << k << " after row " << call.row << " from " << call.first;
        }
        std::vector<uint8_t> colour(6, 0), selector(2, 1), out(kInks * kStride, 0);
        EXPECT_EQ(sibling(&fast.ctx, colour.data(), selector.data(), out.data(), kStride, 0, 2, kWidth - 1, 20),
                  TK_ERR_RANGE);
    }
}

TEST(ColourFastKernels, ScalarSiblingScreensAsThePlainOneCallAfterCall) { ScreensAsPlain(tk::ColourKernelFast); }

TEST(ColourFastKernels, Avx2SiblingScreensAsThePlainOneCallAfterCall) {
#ifdef TINTKERN_COLOUR_AVX2
    if (!tk::ProcessorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    ScreensAsPlain(tk::ColourKernelAvx2);
#else
    GTEST_SKIP() << "no AVX2 kernel in this build";
#endif
}

// A context takes the AVX2 sibling only where it runs, and only among the
// fastest kernels (the scalar variant takes the scalar sibling); 2880 x 720
// refuses colour in every variant.
TEST(ColourFastKernels, ChosenOncePerContextByTheProcessor) {
#ifdef TINTKERN_COLOUR_AVX2
    const tk::ColourKernelFn fastest = tk::ProcessorHasAvx2() ? tk::ColourKernelAvx2 : tk::ColourKernelFast;
#else
    const tk::ColourKernelFn fastest = tk::ColourKernelFast;
#endif
    for (const uint32_t x : {720u, 1440u, 360u}) {
        const tk::ResolutionClass resolution = tk::ClassifyResolution(x, 720);
        EXPECT_EQ(tk::ChooseKernels(resolution, tk::KernelVariant::kFastest).colour, fastest) << x;
        EXPECT_EQ(tk::ChooseKernels(resolution, tk::KernelVariant::kScalar).colour, tk::ColourKernelFast) << x;
        EXPECT_EQ(tk::ChooseKernels(resolution, tk::KernelVariant::kPlain).colour, tk::ColourKernel) << x;
    }
    const tk::ResolutionClass refused = tk::ClassifyResolution(2880, 720);
    for (const tk::KernelVariant variant :
         {tk::KernelVariant::kFastest, tk::KernelVariant::kScalar, tk::KernelVariant::kPlain})
        EXPECT_EQ(tk::ChooseKernels(refused, variant).colour, nullptr);
}

}  // namespace
