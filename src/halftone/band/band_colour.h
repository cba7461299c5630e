// Ink amounts of a pair of colour pixels: grid rounding by a random byte,
// smooth and rough pairs, and the running mean of a smooth region.
#pragma once

#include <cstdint>

#include "halftone/band/band_rand.h"
#include "halftone/band/band_units.h"

namespace tk {

// The four pixels of a pair (A, B of row 0; C, D of row 1) and their selectors.
struct PairPixels {
    const uint8_t *pixel[4];
    uint8_t selector[4];
};

// The colour path of one call; its region state starts afresh with every call.
class ColourPath {
public:
    // Draws from the calling thread's generator, whose state it takes once.
    ColourPath(const uint8_t *levelMap, const uint8_t *table0, const uint8_t *table1)
        : levelMap_(levelMap), table_{table0, table1}, rand_(&BandRandState()) {}

    // Draws the pair's random byte and finds the ink amounts of its pixels.
    void Amounts(const PairPixels &px, PairInks &inks);

private:
    uint32_t Grid(uint8_t v, uint32_t r) const;
    const uint8_t *Entry(uint8_t selector, uint8_t blue, uint8_t green, uint8_t red,
                         uint32_t r) const;

    const uint8_t *levelMap_;
    const uint8_t *table_[2];
    bool rough_ = true;
    int32_t stored_[3] = {-21, -9, -9};  // blue, green, red of the last smooth pair's A
    int32_t smooth_[kInkCount] = {};
    uint32_t *rand_;
};

}  // namespace tk
