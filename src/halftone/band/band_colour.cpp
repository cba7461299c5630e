/*
 * Turns the four pixels of a pair into ink amounts by looking them up in a colour grid. Amounts
 * draws one random byte, which Grid uses to round each channel to a grid point and Entry uses to
 * find the table entry. Rough pairs look up each pixel separately; smooth pairs share one lookup
 * of their mean colour, averaged with earlier smooth pairs until a new region starts.
 */
#include "halftone/band/band_colour.h"

#include "halftone/band/band_rand.h"
#include "halftone/halftone_context.h"

namespace tk {

namespace {

constexpr int32_t kSmoothSpread = 23;           // channel differences within a smooth pair
constexpr int32_t kRegionStep[3] = {20, 8, 8};  // rise of blue, green, red that starts a region
constexpr int kRunningMeanExempt = 4;           // the ink that takes each lookup as it is

bool Near(int32_t difference) { return difference >= -kSmoothSpread && difference <= kSmoothSpread; }

// Tests A-D, A-B and B-C only, so A and C may differ by up to 46: A = 0, B = 23, C = 46 passes.
bool IsSmooth(const PairPixels &px) {
    const uint8_t *a = px.pixel[0], *b = px.pixel[1], *c = px.pixel[2], *d = px.pixel[3];
    for (int ch = 0; ch < 3; ++ch)
        if (!Near(a[ch] - d[ch]) || !Near(b[ch] - a[ch]) || !Near(b[ch] - c[ch])) return false;
    return true;
}

}  // namespace

// Grid index of a channel value, rounded up or down by the pair's random byte.
uint32_t ColourPath::Grid(uint8_t v, uint32_t r) const {
    const uint32_t index = levelMap_[2 * v];
    const uint32_t weight = levelMap_[2 * v + 1];
    // r is even, 0 to 254, so weight 0 always rounds up and weight 255 never does.
    return weight <= r ? index + 1 : index;
}

const uint8_t *ColourPath::Entry(uint8_t selector, uint8_t blue, uint8_t green, uint8_t red,
                                 uint32_t r) const {
    const uint8_t *table = table_[selector == kFirstTableSelector ? 0 : 1];
    const uint32_t index = (Grid(red, r) * kBandGridPoints + Grid(green, r)) * kBandGridPoints + Grid(blue, r);
    return table + index * kColourEntryBytes;
}

void ColourPath::Amounts(const PairPixels &px, PairInks &inks) {
    // Drawn before the smoothness test, so each pair consumes exactly one draw.
    const uint32_t r = NextBandRand(*rand_) & 0xFE;
    if (!IsSmooth(px)) {
        for (int p = 0; p < 4; ++p) {
            const uint8_t *c = px.pixel[p];
            const uint8_t *entry = Entry(px.selector[p], c[0], c[1], c[2], r);
            for (int k = 0; k < kInkCount; ++k) inks.amount[p][k] = kBandInkScale * entry[k];
        }
        rough_ = true;
        inks.smooth = false;
        return;
    }

    const uint8_t *a = px.pixel[0];
    bool newRegion = rough_;
    for (int ch = 0; ch < 3; ++ch) {
        // Only a rise counts: blue going from 100 to 121 restarts, 120 or any fall does not.
        if (a[ch] - stored_[ch] > kRegionStep[ch]) newRegion = true;
        stored_[ch] = a[ch];
    }
    rough_ = false;

    uint8_t mean[3];
    for (int ch = 0; ch < 3; ++ch)
        mean[ch] = static_cast<uint8_t>(
            (px.pixel[0][ch] + px.pixel[1][ch] + px.pixel[2][ch] + px.pixel[3][ch]) >> 2);
    const uint8_t *entry = Entry(px.selector[0], mean[0], mean[1], mean[2], r);
    for (int k = 0; k < kInkCount; ++k) {
        const int32_t looked = kBandInkScale * entry[k];
        const bool restart = newRegion || k == kRunningMeanExempt;
        // Halves the weight of older pairs each time: 100 held and 60 looked up give 80.
        smooth_[k] = restart ? looked : (smooth_[k] + looked) >> 1;
    }
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kInkCount; ++k) inks.amount[p][k] = smooth_[k];
    inks.smooth = true;
}

}  // namespace tk
