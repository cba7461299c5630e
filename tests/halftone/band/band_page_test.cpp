// Colour pages in mode 7 through the public entry points: two colour
// contexts negotiated from real resources, the four-call band series, and
// every row pair screened at each resolution pair with a band kernel; the
// planes are folded into a digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/page.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace tktest {
namespace {

constexpr uint32_t kWidth = 200;
constexpr uint32_t kRows = 48;
constexpr uint16_t kMatrixId = 4002;
constexpr uint16_t kUnusedId = 4001;

std::vector<uint8_t> IdentifierList() {
    std::vector<uint8_t> bytes;
    for (uint16_t id : {kUnusedId, kMatrixId, kMatrixId, kMatrixId, kMatrixId, uint16_t(0xFFFF)})
        AppendU16(bytes, id);
    return bytes;
}

// A 16 x 16 matrix of scattered values (the band kernels do not read it).
std::vector<uint8_t> MatrixResource() {
    std::vector<uint8_t> m = {16, 16, 0, 0};
    for (uint32_t i = 0; i < 256; ++i) AppendU16(m, (i * 40503u) >> 3 & 0xFFFF);
    return m;
}

// 512 triples of small, medium and large dot amounts over a rising total.
std::vector<uint8_t> DotTableResource() {
    std::vector<uint8_t> r;
    const uint32_t size = 3 * (512 + 14);  // the least a block of 512 entries may declare
    AppendU32(r, size);
    for (uint8_t b : {0xFB, 0x69, 0xF7, 0xDC}) r.push_back(b);
    AppendU32(r, 0);
    AppendU32(r, 0);
    AppendU16(r, 3);
    AppendU16(r, 512);
    r.resize(32, 0);
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t total = i * 250 / 511;
        const uint32_t large = total > 170 ? total - 170 : 0;
        const uint32_t medium = total > 70 ? std::min(total - 70, 100u) : 0;
        r.push_back(uint8_t(total - medium - large));
        r.push_back(uint8_t(medium));
        r.push_back(uint8_t(large));
    }
    r.resize(size, 0);
    return r;
}

// Gradients; row pairs 2 and 10 and columns 120 to 135 white.  The left half
// selects the first table.
void PageRow(uint32_t y, std::vector<uint8_t> &colour, std::vector<uint8_t> &selector) {
    colour.assign(3 * kWidth, 0);
    selector.assign(kWidth, 0);
    for (uint32_t x = 0; x < kWidth; ++x) {
        const bool white = (x >= 120 && x < 136) || (y / 2) % 8 == 2;
        colour[3 * x] = white ? 255 : uint8_t(x * 230 / (kWidth - 1));
        colour[3 * x + 1] = white ? 255 : uint8_t(y * 230 / (kRows - 1));
        colour[3 * x + 2] = white ? 255 : uint8_t((x + 3 * y) % 230);
        selector[x] = x < kWidth / 2 ? 1 : 0;
    }
}

// The first 48 codes of rows 0 and 1 on each plane at 720 x 720, worked out
// by a model of the screening rules apart from the library: the tables resampled
// onto the 64-point grid through the tone curve, the dot tables through its
// inverse, the thresholds from their knots, the generator from 1, the
// colour path and the seventeen units pair by pair (tests/models/first_codes.py).
const char *const kSquareFirstCodes[2][7] = {
    {"000000000000000000100100001000000100100100100100", "000000000000000000010000001000001000010000100100",
     "000000000000000000000000000000010000100100000000", "000000000000000000000010000000001000001001000010",
     "000000000010000100100100100100101001001010010100", "000000100000000000000000000000000000000000000000",
     "000000100000000000000000000000000000000000000000"},
    {"000010000100100100000001000001010000000010000001", "000010000100100101000110100001000010000110000001",
     "000100010010000100101001001000000100000001010100", "000010000100100010010000001001000001000000011000",
     "000010010000000001001001000010000102001020210201", "000000000000100000010010000001001000100100100010",
     "000000000000100001001000010010000100100010010000"}};

struct PageCase {
    const char *name;
    uint32_t xResolution, yResolution;
    uint64_t digest;
};

class BandPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(BandPage, ScreenedThroughTheEntryPointsAfterNegotiation) {
    const PageCase pc = GetParam();
    const auto cases = LoadVectors("colour-plain.jsonl.gz");
    std::map<int, const Json *> bySeed;
    for (const Json &c : cases) bySeed[c["seed"].get<int>()] = &c;
    ASSERT_TRUE(bySeed.count(107) && bySeed.count(122));

    // Once with the fast kernels (support/kernels.h), once with the plain ones; each page runs
    // on its own thread, whose generator starts at 1.
    for (const Kernels kernels : {FastKernels(), Kernels::Plain}) {
        SCOPED_TRACE(KernelsName(kernels));
        std::thread page([&] {
            void *colourA = NegotiateColour(*bySeed[107]);
            void *colourB = NegotiateColour(*bySeed[122]);
            ASSERT_NE(colourA, nullptr);
            ASSERT_NE(colourB, nullptr);
            const LutRecord *luts[2] = {CmGetLut(colourA), CmGetLut(colourB)};
            ASSERT_EQ(luts[0]->channels, 8u);

            HalftoneParams params{1, 0, 1, 4, pc.xResolution, pc.yResolution, 2, 0, 0,
                                  kWidth - 1, 0, 0, 0};
            uint32_t outValue = 0;
            void *halftone = nullptr;
            ASSERT_EQ(HalftoneNew(&params, luts, 0, &outValue, &halftone), 0u);
            ASSERT_EQ(UseKernels(halftone, kernels), TK_OK);
            const std::vector<uint8_t> resources[4] = {IdentifierList(), {0}, MatrixResource(),
                                                       DotTableResource()};
            int32_t nextId = 0;
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(HalftoneSetResource(halftone, resources[k].data(), &nextId), 0u)
                    << "call " << k + 1;
            }
            ASSERT_EQ(nextId, -1);

            const PageLayout layout{kWidth, kRows, 2, 7, 2, true};
            const ScreenedPage page = ScreenPage(halftone, layout, [](uint32_t y) {
                std::vector<uint8_t> colour[2], selector[2];
                for (uint32_t r = 0; r < 2; ++r) PageRow(y + r, colour[r], selector[r]);
                return std::vector<std::vector<uint8_t>>{colour[0], colour[1], selector[0], selector[1]};
            });
            for (uint32_t y = 0; y < kRows; ++y)
                for (uint32_t p = 0; p < 7; ++p)
                    for (uint32_t x = 0; x < kWidth; ++x) {
                        const bool white = (x >= 120 && x < 136) || (y / 2) % 8 == 2;
                        if (white) {
                            EXPECT_EQ(page.Code(y, p, x), 0) << "row " << y << " plane " << p << " column " << x;
                        }
                    }
            for (uint32_t p = 0; p < 7; ++p) EXPECT_GT(page.Dots(p), 100u) << "plane " << p;
            if (pc.xResolution == 720 && pc.yResolution == 720) {
                for (uint32_t y = 0; y < 2; ++y)
                    for (uint32_t p = 0; p < 7; ++p) {
                        std::string codes;
                        for (uint32_t x = 0; x < 48; ++x) codes += static_cast<char>('0' + page.Code(y, p, x));
                        EXPECT_EQ(codes, kSquareFirstCodes[y][p]) << "row " << y << " plane " << p;
                    }
            }
            EXPECT_EQ(page.digest, pc.digest) << std::hex << page.digest;

            EXPECT_EQ(HalftoneDelete(halftone), 0u);
            EXPECT_EQ(CmDelete(colourB), 0u);
            EXPECT_EQ(CmDelete(colourA), 0u);
        });
        page.join();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Band, BandPage,
    ::testing::Values(PageCase{"Square720", 720, 720, 0x57CA3D99501B8925ull},
                      PageCase{"Double1440x720", 1440, 720, 0x55DAEC45A5C31037ull},
                      PageCase{"Double720x360", 720, 360, 0x6C7F623921925341ull},
                      PageCase{"Wide2880x720", 2880, 720, 0x724C0401852A6062ull}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// The header's rule for lastPixel: an odd pixel count screens its last pixel
// with a filler to its right, so the row needs one pixel more than the range.
TEST(BandPage, OddLastPixelNeedsOneColumnMoreThanTheRange) {
    const auto cases = LoadVectors("colour-plain.jsonl.gz");
    const Json *c107 = nullptr;
    for (const Json &c : cases)
        if (c["seed"].get<int>() == 107) c107 = &c;
    ASSERT_NE(c107, nullptr);
    // On a thread of its own: the calling thread's generator stays untouched.
    std::thread worker([&] {
        void *colour = NegotiateColour(*c107);
        ASSERT_NE(colour, nullptr);
        const LutRecord *luts[2] = {CmGetLut(colour), nullptr};
        constexpr uint32_t kPixels = 9;
        for (const uint32_t lastPixel : {kPixels - 1, kPixels}) {
            SCOPED_TRACE(lastPixel);
            HalftoneParams params{1, 0, 1, 4, 720, 720, 2, 0, 0, lastPixel, 0, 0, 0};
            uint32_t outValue = 0;
            void *halftone = nullptr;
            ASSERT_EQ(HalftoneNew(&params, luts, 0, &outValue, &halftone), 0u);
            const std::vector<uint8_t> resources[4] = {IdentifierList(), {0}, MatrixResource(),
                                                       DotTableResource()};
            int32_t nextId = 0;
            for (const auto &r : resources) ASSERT_EQ(HalftoneSetResource(halftone, r.data(), &nextId), 0u);
            std::vector<uint8_t> colourRow(3 * kPixels, 128), planes[2];
            for (auto &p : planes) p.assign(7 * 4, 0);
            const uint8_t *in[] = {colourRow.data(), colourRow.data(), nullptr, nullptr};
            uint8_t *out[] = {planes[0].data(), planes[1].data()};
            EXPECT_EQ(Halftone(halftone, in, out, 4, 0, kPixels, 0, 2, 0, 0, 0),
                      lastPixel == kPixels ? TK_OK : TK_ERR_RANGE);
            EXPECT_EQ(HalftoneDelete(halftone), 0u);
        }
        EXPECT_EQ(CmDelete(colour), 0u);
    });
    worker.join();
}

}  // namespace
}  // namespace tktest
