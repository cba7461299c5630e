// The sample printer's ink model and its fit to measured prints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "colour.h"
#include "preview.h"
#include "separation.h"

namespace tktool {
namespace {

// The printer model: an ink alone prints its own ramp at any share of
// stacked dots; two inks at half coverage print, stacked, bare paper beside
// their overprint, scattered, the product of their prints; and the share is
// recovered from prints made with a known one.
TEST(Separation, ModelsInksFromTheirRampsAndFitsTheirOverlap) {
    std::array<InkRamp, kInkChannels> ramps;
    for (int ink = 0; ink < kInkChannels; ++ink) {
        const Light solid{SrgbToLinear(kInkColours[ink][0]), SrgbToLinear(kInkColours[ink][1]),
                          SrgbToLinear(kInkColours[ink][2])};
        for (const double v : {0.0, 255.0}) {
            ramps[ink].values.push_back(v);
            const double cover = v / 255.0;
            ramps[ink].light.push_back({1 - cover * (1 - solid[0]), 1 - cover * (1 - solid[1]), 1 - cover * (1 - solid[2])});
        }
    }
    const Separation s(ramps, SeparationStyle{});
    std::array<double, kInkChannels> cyan{}, pair{};
    cyan[kCyan] = 100;
    pair[kCyan] = pair[kMagenta] = 127.5;
    const Light c = ramps[kCyan].At(255), m = ramps[kMagenta].At(255);
    for (const double share : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(share);
        const Light alone = s.PrintValues(cyan, share), ramp = ramps[kCyan].At(100);
        const Light both = s.PrintValues(pair, share);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(alone[ch], ramp[ch], 1e-9);
            const double stacked = 0.5 + 0.5 * c[ch] * m[ch], scattered = (0.5 + 0.5 * c[ch]) * (0.5 + 0.5 * m[ch]);
            EXPECT_NEAR(both[ch], share * stacked + (1 - share) * scattered, 1e-9);
        }
    }
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i) {
        Entry e{};
        for (int ink = 0; ink < kInkChannels; ++ink) e[ink] = static_cast<uint8_t>((i * 37 + ink * 91) % 256);
        entries.push_back(e);
    }
    for (const double want : {0.25, 0.75}) {
        SCOPED_TRACE(want);
        Separation fitted(ramps, SeparationStyle{});
        std::vector<Light> measured;
        for (const Entry &e : entries) {
            std::array<double, kInkChannels> v{};
            std::copy(e.begin(), e.begin() + kInkChannels, v.begin());
            measured.push_back(fitted.PrintValues(v, want));
        }
        fitted.SetToneTarget(entries, measured);
        EXPECT_DOUBLE_EQ(fitted.Overlap(), want);
    }
}

}  // namespace
}  // namespace tktool
