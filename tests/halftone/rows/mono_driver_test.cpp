// Mode-8 monochrome driver: kernel by resolution pair and the row loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "halftone/rows/mono_kernel.h"
#include "halftone/rows/one_bit_fixture.h"

namespace tktest {
namespace {

// Checks MonoRowDriver by giving it and directly called kernels equal contexts, then comparing
// output bytes, error rows, status codes and ctx.lastRow. Ramp makes repeatable input, and Prepare
// sets resolution, matrix and band limits. A context keeps its error row from call to call, so
// each side of a comparison needs its own. The tests cover which kernel a resolution pair leads
// to, a pair that is refused, and several rows in one call against the same rows in separate
// calls.
std::vector<uint8_t> Ramp(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> row(n);
    for (uint32_t i = 0; i < n; ++i) row[i] = uint8_t((i * 37 + seed * 11) % 256);
    return row;
}

// The resolution has to be stored before SetMatrix, which ends in Bind and classifies the pair
// held at that moment.
void Prepare(OneBitContext &f, uint32_t x, uint32_t y) {
    f.ctx.xResolution = x;
    f.ctx.yResolution = y;
    std::vector<uint16_t> matrix(16 * 4);
    // The product is wrapped to 16 bits: cell 16 holds 65776 - 65536 = 240.
    for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = uint16_t(i * 4111 % 65536);
    f.SetMatrix(16, 4, matrix);
    f.SetTuning(180, 120, 60, 20);
}

TEST(MonoRowDriver, KernelByResolutionPair) {
    struct Case {
        uint32_t x, y;
        tk::RowKernel kernel;
    };
    const Case cases[] = {{1440, 720, tk::MonoKernelDouble}, {720, 720, tk::MonoKernel},
                          {720, 360, tk::MonoKernel},        {360, 720, tk::MonoKernel},
                          {1440, 1440, tk::MonoKernel},      {2880, 1440, tk::MonoKernel}};
    const std::vector<uint8_t> input = Ramp(kFixturePixels, 1);
    for (const Case &c : cases) {
        OneBitContext viaDriver(0), direct(0);
        Prepare(viaDriver, c.x, c.y);
        Prepare(direct, c.x, c.y);
        std::vector<uint8_t> out1(8, 0), out2(8, 0);
        const uint8_t *in[] = {input.data()};
        uint8_t *out[] = {out1.data()};
        const tk::HalftoneCall call{in, out, 0, 0, kFixturePixels, 0, 1, 4, 0, 0};
        ASSERT_EQ(tk::MonoRowDriver(&viaDriver.ctx, call), 0u);
        ASSERT_EQ(c.kernel(&direct.ctx, input.data(), out2.data(), 0, 0, kFixturePixels, 0, 1, 4, 0, 0), 0u);
        EXPECT_EQ(out1, out2) << c.x << " x " << c.y;
        EXPECT_EQ(viaDriver.ErrorRow(0), direct.ErrorRow(0)) << c.x << " x " << c.y;
    }
    // The input tells the two kernels apart.
    OneBitContext a(0), b(0);
    // Both contexts are equal, so a difference can only come from the kernel. If the error rows
    // agreed here, the loop above would pass whichever kernel the driver picked.
    Prepare(a, 720, 720);
    Prepare(b, 720, 720);
    std::vector<uint8_t> outA(8, 0), outB(8, 0);
    tk::MonoKernel(&a.ctx, input.data(), outA.data(), 0, 0, kFixturePixels, 0, 1, 4, 0, 0);
    tk::MonoKernelDouble(&b.ctx, input.data(), outB.data(), 0, 0, kFixturePixels, 0, 1, 4, 0, 0);
    EXPECT_NE(a.ErrorRow(0), b.ErrorRow(0));
}

TEST(MonoRowDriver, RefusesTwoEightEightyBySevenTwenty) {
    // A call with no rows is refused as well, so the 512 does not depend on a row being screened.
    for (uint32_t rowCount : {0u, 1u}) {
        OneBitContext f(0);
        Prepare(f, 2880, 720);
        const std::vector<uint8_t> input(kFixturePixels, 100);
        std::vector<uint8_t> output(8, 0xEE);
        const uint8_t *in[] = {input.data()};
        uint8_t *out[] = {output.data()};
        const tk::HalftoneCall call{in, out, 0, 0, kFixturePixels, 0, rowCount, 0, 0, 0};
        EXPECT_EQ(tk::MonoRowDriver(&f.ctx, call), 512u);
        EXPECT_EQ(output, std::vector<uint8_t>(8, 0xEE));
    }
}

TEST(MonoRowDriver, ScreensRowsInOrderAndStopsAtARefusal) {
    OneBitContext f(0), g(0);
    Prepare(f, 720, 720);
    Prepare(g, 720, 720);
    const std::vector<uint8_t> r0 = Ramp(32, 2), r1 = Ramp(32, 3), r2 = Ramp(32, 4);
    std::vector<uint8_t> o0(4, 0), o1(4, 0), o2(4, 0);
    const uint8_t *in[] = {r0.data(), r1.data(), r2.data()};
    uint8_t *out[] = {o0.data(), o1.data(), o2.data()};
    ASSERT_EQ(tk::MonoRowDriver(&f.ctx, {in, out, 0, 0, 32, 8, 3, 10, 0, 0}), 0u);
    // Three rows starting at index 10 end at 10 + 3 - 1 = 12.
    EXPECT_EQ(f.ctx.lastRow, 12u);
    // The same rows one call each.
    std::vector<uint8_t> p0(4, 0), p1(4, 0), p2(4, 0);
    ASSERT_EQ(tk::MonoKernel(&g.ctx, r0.data(), p0.data(), 0, 0, 32, 8, 1, 10, 0, 0), 0u);
    ASSERT_EQ(tk::MonoKernel(&g.ctx, r1.data(), p1.data(), 0, 0, 32, 8, 1, 11, 0, 0), 0u);
    ASSERT_EQ(tk::MonoKernel(&g.ctx, r2.data(), p2.data(), 0, 0, 32, 8, 1, 12, 0, 0), 0u);
    EXPECT_EQ(o0, p0);
    EXPECT_EQ(o1, p1);
    EXPECT_EQ(o2, p2);
    EXPECT_EQ(f.ErrorRow(0), g.ErrorRow(0));

    // With no rows the call succeeds and row index 20 is not recorded.
    EXPECT_EQ(tk::MonoRowDriver(&f.ctx, {in, out, 0, 0, 32, 8, 0, 20, 0, 0}), 0u);
    EXPECT_EQ(f.ctx.lastRow, 12u);
    // Option 1 gives 523, and columns 40 to 71 overrun the 64-pixel row and give 518. Had a row
    // been taken, lastRow would have moved to 20 or beyond.
    EXPECT_EQ(tk::MonoRowDriver(&f.ctx, {in, out, 0, 0, 32, 8, 3, 20, 0, 1}), 523u);
    EXPECT_EQ(tk::MonoRowDriver(&f.ctx, {in, out, 0, 0, 32, 40, 3, 20, 0, 0}), 518u);
    EXPECT_EQ(f.ctx.lastRow, 12u);
}

}  // namespace
}  // namespace tktest
