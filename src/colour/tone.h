// The user's tone, gamma and saturation adjustments, folded into a
// three-input table by TableResample.
#pragma once

#include <array>
#include <cstdint>

#include "tintkern/tintkern.h"

namespace tk {

constexpr int32_t kCurveLevels = 256;

// Adjustment state that exists only while a table is resampled.
struct AdjustRecord {
    int32_t saturation;
    int32_t curveR[kCurveLevels];
    int32_t curveG[kCurveLevels];
    int32_t curveB[kCurveLevels];
    int16_t layout[4];  // bytes per pixel, then the positions of red, green, blue
    void *selfHandle;
};

// 5000 x ln p, rounded, for the 97 primes from 2 to 509 in increasing order.
constexpr uint32_t kLogPrimeCount = 97;
extern const std::array<uint32_t, kLogPrimeCount> LOG;

// Builds the record from a copy of the host's parameters: 0, 257, 258, 513
// or 514.  On failure no record exists.
TkStatus AdjustBuild(const ColourParams &p, AdjustRecord **record);
// Adjusts `count` pixels in the record's layout in place.
void AdjustApply(const AdjustRecord &record, uint32_t count, uint8_t *pixels);
// Releases the record: 0, 259 or 260.
TkStatus AdjustFree(AdjustRecord *record);

// The level curve shared by the three tone curves: brightness, then
// contrast, each -50 to 50.
void ToneLevels(int32_t brightness, int32_t contrast, int32_t (&L)[kCurveLevels]);

// Sum of LOG over the prime factors of n, 1 <= n <= 509 (0 outside).
uint32_t PrimeLog(uint32_t n);
// 255 x (x / 255) ^ (gamma / 100) on the integer scale, x 0..255, gamma 100..300.
int32_t GammaLevel(int32_t x, int32_t gamma);

}  // namespace tk
