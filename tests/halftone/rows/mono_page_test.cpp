// Monochrome pages in mode 8 through the public entry points, one per
// one-bit kernel, from a small hand-made colour record and dither matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/kernels.h"
#include "support/page.h"
#include "tintkern/tintkern.h"

namespace tktest {
namespace {

constexpr uint16_t kSecondId = 100;
constexpr uint16_t kMatrixId = 200;
constexpr uint32_t kChannels = 8;
constexpr uint32_t kWidth = 128;
constexpr uint32_t kRows = 16;

// A record whose neutral diagonal prints ink 5 at 255, 180 and 0 at the
// levels 0, 100 and 255: the tone curve falls by 3/4 a level up to 100 and by
// 180/155 after it, rounded down.
struct Host {
    LutRecord lut{};
    std::vector<uint8_t> table;
    std::vector<std::vector<uint8_t>> resources;

    Host() {
        constexpr uint32_t kGrid = 3;
        const uint8_t axis[kGrid] = {0, 100, 255};
        const uint8_t ink5[kGrid] = {255, 180, 0};
        table.assign(kGrid * kGrid * kGrid * kChannels, 0);
        for (uint32_t i = 0; i < kGrid; ++i) table[((i * kGrid + i) * kGrid + i) * kChannels + 5] = ink5[i];
        lut.channels = kChannels;
        lut.limitLight = 350;
        lut.limitDark = 120;
        for (int a = 0; a < 3; ++a) lut.gridCount[a] = kGrid;
        lut.gridCount[3] = 1;
        for (uint32_t i = 0; i < kGrid; ++i) lut.axis1[i] = lut.axis2[i] = lut.axis3[i] = axis[i];
        lut.table = table.data();
        lut.tableHandle = table.data();

        std::vector<uint8_t> ids;
        for (uint16_t id : {kSecondId, kMatrixId, kMatrixId, kMatrixId, kMatrixId, uint16_t(0xFFFF)})
            AppendU16(ids, id);
        resources.push_back(ids);
        resources.push_back({0});
        // 8 x 8 matrix; row 0 begins 0, 17, 157, 230: dither offsets +24,
        // +20, -20 and -20 for the first four columns, 157 odd.
        std::vector<uint8_t> matrix = {8, 8, 0, 0};
        for (uint32_t i = 0; i < 64; ++i) AppendU16(matrix, i == 0 ? 0 : (i == 1 ? 17 : (i * 73 + 11) % 256));
        resources.push_back(matrix);
    }

    void *Open(uint32_t x, uint32_t y) {
        HalftoneParams params{1, 0, 0, 0, x, y, 1, 0, 0, kWidth - 1, 0, 0, 0};
        const LutRecord *luts[2] = {&lut, nullptr};
        uint32_t outValue = 0;
        void *handle = nullptr;
        EXPECT_EQ(HalftoneNew(&params, luts, 0, &outValue, &handle), TK_OK);
        const int32_t expectedIds[3] = {kSecondId, kMatrixId, -1};
        for (int call = 0; call < 3; ++call) {
            int32_t nextId = 0;
            EXPECT_EQ(HalftoneSetResource(handle, resources[call].data(), &nextId), TK_OK) << call;
            EXPECT_EQ(nextId, expectedIds[call]) << call;
        }
        return handle;
    }
};

// Row 0 begins with black, white, 130 and 150, then every row sweeps the
// tones; columns 96 to 103 and row 9 are white.
uint8_t PageValue(uint32_t y, uint32_t x) {
    if (y == 0 && x < 4) return std::vector<uint8_t>{0, 255, 130, 150}[x];
    if (y == 9 || (x >= 96 && x < 104)) return 255;
    uint32_t h = (y * 131 + x * 29) ^ (x * x * 7 + y);
    h = (h * 2654435761u) >> 24;
    return static_cast<uint8_t>((x * 255 / (kWidth - 1) + h % 40) % 256);
}

struct MonoPageCase {
    const char *name;
    uint32_t x, y;
    std::vector<int> firstCodes;  // of row 0, traced by hand
    uint64_t digest;
};

// Row 0 by hand.  Column 0: value 0 is level 255 (above every band limit),
// 255 >= thr(255) + 24 = 152: a dot, e = 255 - dotValue(255) = 255 - 306 =
// -51 (limitDark 120 %); D1 (720) and G1 (1440) both send 4e = -204 to
// column 2, G1 also 2e = -102 to column 3.  Column 1: level 0, no dot.
// Column 2: value 130 is level 180 - 30 x 180 / 155 rounded down = 145,
// thr(145) = 165, offset -20; alone 145 >= 145 would print, but -204 >> 5
// = -7 leaves 138: no dot, e = 138.  Column 3: value 150 is level 121,
// thr(121) = 157, offset -20, so it needs 137.  At 720 D1 sends 8e = 1104:
// 121 + 34 = 155, a dot.  At 1440 the no-dot filter GP with m odd sends 4e
// = 552, with the -102: 450 >> 5 = 14, 135, no dot.
const MonoPageCase kPages[] = {
    {"Square720", 720, 720, {1, 0, 0, 1}, 0x41b20787ea946f58ull},
    {"Double1440x720", 1440, 720, {1, 0, 0, 0}, 0x1c3af476df707997ull},
};

TEST(MonoPage, EachKernelScreensItsPageAsPinned) {
    Host host;
    const PageLayout layout{kWidth, kRows, 1, 1, 1, false};
    const PageInput input = [](uint32_t y) {
        std::vector<uint8_t> row(kWidth);
        for (uint32_t x = 0; x < kWidth; ++x) row[x] = PageValue(y, x);
        return std::vector<std::vector<uint8_t>>{row};
    };
    for (const MonoPageCase &pc : kPages) {
        for (const Kernels kernels : {FastKernels(), Kernels::Plain}) {
            SCOPED_TRACE(std::string(pc.name) + ", " + KernelsName(kernels));
            void *handle = host.Open(pc.x, pc.y);
            ASSERT_NE(handle, nullptr);
            ASSERT_EQ(UseKernels(handle, kernels), TK_OK);
            const ScreenedPage page = ScreenPage(handle, layout, input);
            EXPECT_EQ(HalftoneDelete(handle), TK_OK);

            const std::vector<int> first = {page.Code(0, 0, 0), page.Code(0, 0, 1), page.Code(0, 0, 2),
                                            page.Code(0, 0, 3)};
            EXPECT_EQ(first, pc.firstCodes);
            for (uint32_t y = 0; y < kRows; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    if (PageValue(y, x) == 255) {
                        EXPECT_EQ(page.Code(y, 0, x), 0) << "row " << y << " column " << x;
                    }
            EXPECT_GT(page.Dots(0), kWidth * kRows / 4);
            char text[32];
            std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(page.digest));
            EXPECT_EQ(page.digest, pc.digest) << text;
        }
    }
}

}  // namespace
}  // namespace tktest
