// Whole pages screened through the public entry points, one per two-bit
// kernel, from small hand-made resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/kernels.h"
#include "tintkern/tintkern.h"

namespace {

using tktest::FastKernels;
using tktest::Fnv1a;
using tktest::Kernels;
using tktest::KernelsName;
using tktest::kFnvOffset;
using tktest::PutU16;
using tktest::PutU32;
using tktest::UseKernels;

// Identifiers of the resources below.
constexpr uint16_t kSecondId = 100;
constexpr uint16_t kMatrixId = 200;
constexpr uint16_t kSplitId = 300;
constexpr uint32_t kExtMagic = TK_EXT_MAGIC;

// Dither matrix 8 x 8; row 0 begins 0, 17, 250 so that column 2 of row 0
// has the offset -24.
std::vector<uint16_t> MatrixValues() {
    std::vector<uint16_t> m(64);
    for (uint32_t i = 0; i < 64; ++i) m[i] = static_cast<uint16_t>((i * 73 + 11) % 256);
    m[0] = 0;
    m[1] = 17;
    m[2] = 250;
    return m;
}

// Dot split triple (small, medium, large) of level k: small dots up to 85,
// small giving way to medium up to 170, medium to large up to 255.
std::array<uint8_t, 3> SplitOf(uint32_t k) {
    if (k <= 85) return {static_cast<uint8_t>(3 * k), 0, 0};
    if (k <= 170) return {static_cast<uint8_t>(255 - 3 * (k - 85)), static_cast<uint8_t>(3 * (k - 85)), 0};
    return {0, static_cast<uint8_t>(255 - 3 * (k - 170)), static_cast<uint8_t>(3 * (k - 170))};
}

// A host with one colour record and the four resources of modes 3 and 6.
struct Host {
    LutRecord lut{};
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> resources;

    Host() {
        lut.channels = 1;
        lut.limitLight = 100;
        lut.limitDark = 100;
        lut.gridCount[0] = lut.gridCount[1] = lut.gridCount[2] = 2;
        lut.axis1[1] = lut.axis2[1] = lut.axis3[1] = 255;
        for (int v = 0; v < 256; ++v) lut.blackTable[v] = static_cast<uint8_t>(255 - v);
        lut.tableCode = 7;
        // Screening header of kind 2, variant 1: the split comes from offset 16.
        header.assign(64, 0);
        header[0] = 4;
        const uint8_t magic[4] = {0xFB, 0x69, 0xF7, 0xDC};
        std::copy(magic, magic + 4, header.begin() + 8);
        PutU16(header, 4, 1);
        PutU16(header, 16, kSplitId);
        PutU16(header, 18, 0xFFFF);
        lut.screenHeader = header.data();

        std::vector<uint8_t> ids(12, 0);
        const uint16_t list[6] = {kSecondId, kMatrixId, kMatrixId, kMatrixId, kMatrixId, 0xFFFF};
        for (int i = 0; i < 6; ++i) PutU16(ids, 2 * i, list[i]);
        resources.push_back(ids);
        resources.push_back(std::vector<uint8_t>(4, 0));

        const std::vector<uint16_t> values = MatrixValues();
        std::vector<uint8_t> matrix(4 + 2 * values.size(), 0);
        matrix[0] = 8;
        matrix[1] = 8;
        for (size_t i = 0; i < values.size(); ++i) PutU16(matrix, 4 + 2 * i, values[i]);
        resources.push_back(matrix);

        // The block's size word must cover 3 * (N + 14) bytes.
        std::vector<uint8_t> split(3 * (256 + 14), 0);
        PutU32(split, 0, static_cast<uint32_t>(split.size()));
        std::copy(magic, magic + 4, split.begin() + 4);
        PutU16(split, 16, 3);
        PutU16(split, 18, 256);
        for (uint32_t k = 0; k < 256; ++k) {
            const auto t = SplitOf(k);
            std::copy(t.begin(), t.end(), split.begin() + 32 + 3 * k);
        }
        resources.push_back(split);
    }

    // A context ready for Halftone, or null after a failure (reported).
    void *Open(uint32_t x, uint32_t y, int32_t xExpand, uint32_t maxPixels) {
        HalftoneParams params{};
        params.version = 1;
        params.xResolution = x;
        params.yResolution = y;
        params.dotBits = 2;
        params.xExpand = xExpand;
        params.lastPixel = maxPixels - 1;
        params.extSelect = xExpand == -1 ? 1 : 0;
        params.extMagic = kExtMagic;
        const LutRecord *luts[2] = {&lut, nullptr};
        uint32_t outValue = 0;
        void *handle = nullptr;
        EXPECT_EQ(HalftoneNew(&params, luts, 0, &outValue, &handle), TK_OK);
        const int32_t expectedIds[4] = {kSecondId, kMatrixId, kSplitId, -1};
        for (int call = 0; call < 4; ++call) {
            int32_t nextId = 0;
            EXPECT_EQ(HalftoneSetResource(handle, resources[call].data(), &nextId), TK_OK) << call;
            EXPECT_EQ(nextId, expectedIds[call]) << call;
        }
        return handle;
    }
};

// Input value of column c of row r on the test page: a black pixel, a white
// one, a light one, then a pattern that sweeps every tone.
uint8_t PageValue(uint32_t r, uint32_t c) {
    if (r == 0 && c < 3) return c == 0 ? 0 : (c == 1 ? 255 : 216);
    uint32_t x = (r * 131 + c * 29) ^ (c * c * 7 + r);
    x = (x * 2654435761u) >> 24;
    return static_cast<uint8_t>((c * 255 / 95 + x % 48) % 256);
}

struct PageCase {
    const char *kernel;
    uint32_t x, y;
    int32_t xExpand;          // the host's value
    uint32_t inputPerDot;     // 2 for paired input; 0 for four dots a byte
    std::vector<int> prefix;  // hand-traced first dot codes of row 0
    uint64_t digest;
};

constexpr uint32_t kPageWidth = 96;
constexpr uint32_t kPageRows = 12;

// Screens the page row by row; row 5 in two segments with a gap.  Returns
// the output rows folded into one digest and fills the first row's codes.
uint64_t ScreenPage(void *handle, const PageCase &pc, std::vector<int> &firstCodes) {
    uint64_t hash = kFnvOffset;
    for (uint32_t r = 0; r < kPageRows; ++r) {
        std::vector<uint8_t> input;
        for (uint32_t c = 0; c < kPageWidth; ++c) {
            const uint8_t v = PageValue(r, c);
            if (pc.inputPerDot == 2) {
                input.push_back(v);
                input.push_back(v);
            } else if (pc.inputPerDot == 1) {
                input.push_back(v);
            } else if (c % 4 == 0) {
                input.push_back(PageValue(r, c / 4));
            }
        }
        std::vector<uint8_t> out(kPageWidth / 4 + 1, 0);
        const uint8_t *in[1] = {input.data()};
        uint8_t *rows[1] = {out.data()};
        if (r == 5) {
            const uint32_t skipped = pc.inputPerDot == 0 ? 48 / 4 : 48 * pc.inputPerDot;
            EXPECT_EQ(Halftone(handle, in, rows, 0, 0, 40, 0, 1, r, 0, 0), TK_OK);
            const uint8_t *in2[1] = {input.data() + skipped};
            uint8_t *rows2[1] = {out.data() + 12};
            EXPECT_EQ(Halftone(handle, in2, rows2, 0, 0, 48, 48, 1, r, 0, 0), TK_OK);
        } else {
            EXPECT_EQ(Halftone(handle, in, rows, 0, 0, kPageWidth, 0, 1, r, 0, 0), TK_OK);
        }
        if (r == 0)
            for (uint32_t i = 0; i < kPageWidth; ++i) firstCodes.push_back((out[i / 4] >> (6 - 2 * (i % 4))) & 3);
        hash = Fnv1a(hash, out);
    }
    return hash;
}

// Row 0 by hand.  Column 0: value 0 is level 255, a large dot with no error
// left.  Column 1: blank.  Column 2: value 216 with jitter 0 (m = 250 is
// even) is level 40, amounts (120, 0, 0); large and medium have nothing; the
// small dot needs 120 > thr(120) - 24 (m = 250 gives -24): thr(120) is 123
// by the built table (1440: 121 from its table; 2880: 156, no dot).  With
// replication each input pixel makes four dots.  A digest that differs is
// printed, so a changed page can be regenerated once its prefix checks out.
const std::vector<PageCase> kPages = {
    {"square", 720, 720, 0, 1, {3, 0, 1}, 0x016f823f5e8f13a2ull},
    {"double", 1440, 720, 0, 1, {3, 0, 1}, 0xb22f22314fb53522ull},
    {"half, paired input", 360, 720, -1, 2, {3, 0, 1}, 0x4e00cec1d3706292ull},
    {"720x360", 720, 360, 0, 1, {3, 0, 1}, 0x53801f2686ace33bull},
    {"2880", 2880, 720, 0, 1, {3, 0, 0}, 0xc81816b0f1f28f0full},
    {"square, replicated", 360, 360, 3, 0, {3, 3, 3, 3, 0, 0, 0, 0}, 0x68e271a3dec52421ull},
};

// With the fast kernels (support/kernels.h) and with the plain ones.
TEST(TwoBitPages, EachKernelScreensItsPageAsPinned) {
    Host host;
    for (const Kernels kernels : {FastKernels(), Kernels::Plain}) {
        for (const PageCase &pc : kPages) {
            SCOPED_TRACE(KernelsName(kernels));
            void *handle = host.Open(pc.x, pc.y, pc.xExpand, kPageWidth);
            ASSERT_NE(handle, nullptr);
            ASSERT_EQ(UseKernels(handle, kernels), TK_OK);
            std::vector<int> firstCodes;
            const uint64_t digest = ScreenPage(handle, pc, firstCodes);
            EXPECT_EQ(HalftoneDelete(handle), TK_OK);
            EXPECT_EQ(std::vector<int>(firstCodes.begin(), firstCodes.begin() + pc.prefix.size()), pc.prefix) << pc.kernel;
            char text[32];
            std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(digest));
            EXPECT_EQ(digest, pc.digest) << pc.kernel << ": digest " << text;
        }
    }
}

// Mean dot code of a flat page of one input value.
double MeanCoverage(Host &host, const PageCase &pc, uint8_t value) {
    constexpr uint32_t kWidth = 256;
    constexpr uint32_t kRows = 64;
    void *handle = host.Open(pc.x, pc.y, pc.xExpand == -1 ? -1 : 0, kWidth);
    const std::vector<uint8_t> input(2 * kWidth, value);
    uint64_t total = 0;
    for (uint32_t r = 0; r < kRows; ++r) {
        std::vector<uint8_t> out(kWidth / 4, 0);
        const uint8_t *in[1] = {input.data()};
        uint8_t *rows[1] = {out.data()};
        EXPECT_EQ(Halftone(handle, in, rows, 0, 0, kWidth, 0, 1, r, 0, 0), TK_OK);
        for (uint32_t i = 0; i < kWidth; ++i) total += (out[i / 4] >> (6 - 2 * (i % 4))) & 3;
    }
    EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    return static_cast<double>(total) / (kWidth * kRows);
}

TEST(TwoBitPages, CoverageOfAFlatGreyRisesWithDarkness) {
    Host host;
    const uint8_t values[] = {254, 230, 200, 160, 128, 90, 50, 20, 0};
    for (const PageCase &pc : kPages) {
        if (pc.inputPerDot == 0) continue;
        double previous = -1.0;
        for (uint8_t v : values) {
            const double coverage = MeanCoverage(host, pc, v);
            // The split turns level k into k / 255 of a dot code of 3 on
            // average, and the diffusion keeps the mean.
            EXPECT_NEAR(coverage, 3.0 * (255 - v) / 255, 0.05) << pc.kernel << " value " << int(v);
            EXPECT_GT(coverage, previous) << pc.kernel << " value " << int(v);
            previous = coverage;
        }
    }
}

}  // namespace
