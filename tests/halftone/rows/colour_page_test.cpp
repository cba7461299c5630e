// A seven-ink page through the public entry points: two colour contexts
// negotiated from real resources, a mode-8 halftone context fed its three
// resources, and every row screened; the planes are folded into a digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/page.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace tktest {
namespace {

constexpr uint32_t kWidth = 200;
constexpr uint32_t kRows = 48;
constexpr uint16_t kGridId = 4001;
constexpr uint16_t kMatrixId = 4002;

std::vector<uint8_t> IdentifierList() {
    const uint16_t ids[] = {kGridId, kMatrixId, kMatrixId, kMatrixId, kMatrixId, 0xFFFF};
    std::vector<uint8_t> bytes;
    for (uint16_t id : ids) {
        bytes.push_back(uint8_t(id & 0xFF));
        bytes.push_back(uint8_t(id >> 8));
    }
    return bytes;
}

// 32 grid positions: 0, 8, ..., 240 and 255.
std::vector<uint8_t> GridResource() {
    std::vector<uint8_t> grid = {32, 0};
    for (int i = 0; i < 31; ++i) grid.push_back(uint8_t(8 * i));
    grid.push_back(255);
    return grid;
}

// A 16 x 16 matrix of scattered 16-bit values.
std::vector<uint8_t> MatrixResource() {
    std::vector<uint8_t> m = {16, 16, 0, 0};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t bitReversed = ((i & 1) << 7) | ((i & 2) << 5) | ((i & 4) << 3) |
                                     ((i & 8) << 1) | ((i & 16) >> 1) | ((i & 32) >> 3) |
                                     ((i & 64) >> 5) | ((i & 128) >> 7);
        const uint16_t v = uint16_t(bitReversed * 257 ^ (i * 40503u >> 3));
        m.push_back(uint8_t(v & 0xFF));
        m.push_back(uint8_t(v >> 8));
    }
    return m;
}

// Gradients with a white band; the left half selects the first table.
void PageRow(uint32_t y, std::vector<uint8_t> &colour, std::vector<uint8_t> &selector) {
    colour.assign(3 * kWidth, 0);
    selector.assign(kWidth, 0);
    for (uint32_t x = 0; x < kWidth; ++x) {
        const bool white = (x >= 120 && x < 136) || y % 16 == 5;
        colour[3 * x] = white ? 255 : uint8_t(x * 255 / (kWidth - 1));
        colour[3 * x + 1] = white ? 255 : uint8_t(y * 255 / (kRows - 1));
        colour[3 * x + 2] = white ? 255 : uint8_t((x + 3 * y) % 256);
        selector[x] = x < kWidth / 2 ? 1 : 0;
    }
}

// The first 40 codes of row 0 on each plane, worked out by a model of the
// screening rules apart from the library (tests/models/first_codes.py:
// resampling onto the grid resource with the ink limit, the grid rounding
// against the matrix, smoothing, seven error rows with D1, D2, D3 and N1).  Row 0 reads the first table through
// the selector.  Columns 0 to 3 round into cell (0, 0, 0), whose entry holds
// no ink: no dot and no error.  Column 4, (5, 0, 4), rounds its first byte up
// (level 5 weighs 95 <= m2 = 98) into cell (1, 0, 0), amounts (74, 74, 67,
// 36, 37, 47, 31); the cell neighbours the last one, so with m odd the first
// six are halved against the zeros before: 37 stays under thr(37) = 81 less
// any offset.  The first dots fall at column 6 on planes 0 and 4.
const char *const kRow0Codes[7] = {
    "0000001000100010001001000010001000100100", "0000000100001000100100010000100010010001",
    "0000000000000100001000010000010000100010", "0000000010001000100010001001000100001000",
    "0000001000100010001001000101001001000100", "0000000000000000000000001000000010000001",
    "0000000000000000000000000000000000000010"};

TEST(ColourPage, ScreenedThroughTheEntryPointsAfterNegotiation) {
    const auto cases = LoadVectors("colour-plain.jsonl.gz");
    std::map<int, const Json *> bySeed;
    for (const Json &c : cases) bySeed[c["seed"].get<int>()] = &c;
    ASSERT_TRUE(bySeed.count(107) && bySeed.count(122));
    void *colourA = NegotiateColour(*bySeed[107]);
    void *colourB = NegotiateColour(*bySeed[122]);
    ASSERT_NE(colourA, nullptr);
    ASSERT_NE(colourB, nullptr);
    const LutRecord *luts[2] = {CmGetLut(colourA), CmGetLut(colourB)};
    ASSERT_EQ(luts[0]->channels, 8u);
    ASSERT_EQ(luts[1]->channels, 8u);

    // Once with the fast kernels (support/kernels.h), once with the plain ones.
    for (const Kernels kernels : {FastKernels(), Kernels::Plain}) {
        SCOPED_TRACE(KernelsName(kernels));
        HalftoneParams params{1, 0, 1, 4, 720, 720, 1, 0, 0, kWidth - 1, 0, 0, 0};
        uint32_t outValue = 0;
        void *halftone = nullptr;
        ASSERT_EQ(HalftoneNew(&params, luts, 0, &outValue, &halftone), 0u);
        ASSERT_EQ(UseKernels(halftone, kernels), TK_OK);
        const std::vector<uint8_t> resources[3] = {IdentifierList(), GridResource(), MatrixResource()};
        const int32_t expectedNext[3] = {kGridId, kMatrixId, -1};
        for (int k = 0; k < 3; ++k) {
            int32_t nextId = 0;
            ASSERT_EQ(HalftoneSetResource(halftone, resources[k].data(), &nextId), 0u) << "call " << k + 1;
            ASSERT_EQ(nextId, expectedNext[k]) << "call " << k + 1;
        }

        const PageLayout layout{kWidth, kRows, 2, 7, 1, false};
        const ScreenedPage page = ScreenPage(halftone, layout, [](uint32_t y) {
            std::vector<uint8_t> colour[2], selector[2];
            for (uint32_t r = 0; r < 2; ++r) PageRow(y + r, colour[r], selector[r]);
            return std::vector<std::vector<uint8_t>>{colour[0], colour[1], selector[0], selector[1]};
        });
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t p = 0; p < 7; ++p)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const bool white = (x >= 120 && x < 136) || y % 16 == 5;
                    if (white) {
                            EXPECT_EQ(page.Code(y, p, x), 0) << "row " << y << " plane " << p << " column " << x;
                        }
                }
        for (uint32_t p = 0; p < 7; ++p) {
            std::string codes;
            for (uint32_t x = 0; x < 40; ++x) codes += static_cast<char>('0' + page.Code(0, p, x));
            EXPECT_EQ(codes, kRow0Codes[p]) << "plane " << p;
            EXPECT_GT(page.Dots(p), 500u) << "plane " << p;
        }
        EXPECT_EQ(page.digest, 0x6F49B3B0FEC5A931ull) << std::hex << page.digest;

        EXPECT_EQ(HalftoneDelete(halftone), 0u);
    }
    EXPECT_EQ(CmDelete(colourB), 0u);
    EXPECT_EQ(CmDelete(colourA), 0u);
}

}  // namespace
}  // namespace tktest
