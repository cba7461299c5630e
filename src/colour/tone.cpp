/*
 * Turns brightness, contrast, gamma, channel offsets and saturation into three lookup curves and a
 * saturation factor, then rebuilds a three-input colour table through them. TableResample drives
 * the work: AdjustBuild makes the record, AdjustApply moves each row of grid colours, and
 * TableInterpolate reads the old table at the moved colours to fill a new one, which is swapped in
 * at the end. The context's sampleLayout must already hold the build layout, because the grid rows
 * are written in it.
 */
#include "colour/tone.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_context.h"
#include "colour/table_rebuild.h"
#include "frame/arith.h"
#include "frame/memblock.h"

namespace tk {

// Entry k is about 5000 x ln of the prime at index k of kLogPrimes (3466 for 2, 31162 for 509).
// The two arrays must keep the same order, since PrimeLog uses one index for both.
const std::array<uint32_t, kLogPrimeCount> LOG = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836,
    17170, 18055, 18568, 18806, 19251, 19851, 20388, 20554, 21023, 21313,
    21452, 21847, 22094, 22443, 22874, 23076, 23174, 23364, 23457, 23637,
    24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590, 25766,
    25937, 25992, 26261, 26313, 26416, 26467, 26759, 27036, 27125, 27169,
    27255, 27382, 27424, 27627, 27745, 27861, 27974, 28011, 28120, 28192,
    28227, 28401, 28634, 28699, 28731, 28795, 29011, 29100, 29247, 29275,
    29332, 29417, 29527, 29608, 29688, 29740, 29818, 29920, 29970, 30069,
    30189, 30213, 30331, 30354, 30422, 30468, 30535, 30623, 30667, 30689,
    30732, 30859, 30941, 30982, 31063, 31103, 31162,
};

namespace {

constexpr std::array<uint32_t, kLogPrimeCount> MakeLogPrimes() {
    std::array<uint32_t, kLogPrimeCount> primes{};
    uint32_t count = 0;
    for (uint32_t n = 2; count < kLogPrimeCount; ++n) {
        bool prime = true;
        for (uint32_t d = 2; d * d <= n; ++d) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) primes[count++] = n;
    }
    return primes;
}

constexpr std::array<uint32_t, kLogPrimeCount> kLogPrimes = MakeLogPrimes();
constexpr uint32_t kPrimeLogMax = 509;
static_assert(kLogPrimes[kLogPrimeCount - 1] == kPrimeLogMax);
// Primes divided out before the one remaining factor is looked up: 2 to 23,
// since every n <= 509 has at most one prime factor from 29 up.
constexpr uint32_t kSmallPrimeCount = 9;
// The tenth prime is 29 and 29 x 29 = 841 exceeds 509, so what remains after the divisions is 1 or
// a single prime in the table.
static_assert(kLogPrimes[kSmallPrimeCount] * kLogPrimes[kSmallPrimeCount] > kPrimeLogMax);

constexpr int32_t kFull = 255;
constexpr int32_t kPercent = 100;
constexpr int32_t kPercentSquared = 10000;
constexpr int32_t kAdjustLimit = 50;

constexpr int32_t kGammaDefault = 150;
constexpr int32_t kGammaMin = 100;
constexpr int32_t kGammaMax = 300;
// GammaLevel works in LOG units scaled by 2048 per unit of gamma / 100.
constexpr int32_t kGammaScale = 2048;
constexpr int32_t kLogFull = 27706;           // 5000 x ln 255
constexpr int32_t kGammaOffset = 63855256;    // about 2048 x 5000 x ln 510.76
constexpr uint32_t kGammaSearchLimit = kPrimeLogMax;

// The cubic pieces of the tone curves: slopes in 1/65536, values in 1/100.
constexpr int32_t kSlopeScale = 65536;
constexpr int32_t kCubicScale = kPercent * kSlopeScale;
constexpr int32_t kMid = 128;
constexpr int32_t kTop = 256;

// Saturation weight of the two other components when blue is the least.
constexpr int32_t kBlueSaturationPercent = 80;

constexpr uint32_t kCustomCurveBytes = 256;

int32_t Cube(int32_t v) { return WrapMul(WrapMul(v, v), v); }
int32_t Square(int32_t v) { return WrapMul(v, v); }

// A line and a cubic meet at s, both with slope k / 100, and the cubic eases into the end of the
// range. For b = 50, k is 200 and s is 64: level 63 doubles to 126 and level 64 gives 129 from the
// cubic. A negative b puts the cubic below s. The limits in AdjustCheck keep the divisors away
// from zero.
void Brightness(int32_t (&L)[kCurveLevels], int32_t b) {
    if (b == 0) return;
    if (b > 0) {
        const int32_t k = kPercentSquared / (kPercent - b);
        const int32_t s = ((300 - k) * kTop) / (2 * k);
        const int32_t a = WrapMul(k, kSlopeScale) / (3 * Square(s - kTop));
        for (int32_t &v : L) {
            v = v < s ? v * k / kPercent : kTop + WrapMul(a, Cube(v - kTop)) / kCubicScale;
        }
    } else {
        const int32_t k = kPercentSquared / (b + kPercent);
        const int32_t s = (3 * (k - kPercent) * kTop) / (2 * k);
        const int32_t a = WrapMul(k, kSlopeScale) / (3 * Square(s));
        for (int32_t &v : L) {
            v = v < s ? WrapMul(a, Cube(v)) / kCubicScale : ((v - kTop) * k + kTop * kPercent) / kPercent;
        }
    }
    for (int32_t &v : L) v = Clamp(v, 0, kFull);
}

// Level 128 stays fixed. For c = 50, k is 200, s1 is 96 and s2 is 160: between them the distance
// from 128 doubles, so 96 goes to 64, and cubics ease the two ends. A negative c needs only the
// line: at -50, 0 goes to 64 and 255 to 191.
void Contrast(int32_t (&L)[kCurveLevels], int32_t c) {
    if (c == 0) return;
    if (c > 0) {
        const int32_t k = kPercentSquared / (kPercent - c);
        const int32_t s1 = (3 * (k - kPercent) * kMid) / (2 * k);
        const int32_t a1 = WrapMul(k, kSlopeScale) / (3 * Square(s1));
        const int32_t s2 = ((k + 300) * kMid) / (2 * k);
        const int32_t a2 = WrapMul(k, kSlopeScale) / (3 * Square(s2 - kTop));
        for (int32_t &v : L) {
            if (v < s1) v = WrapMul(a1, Cube(v)) / kCubicScale;
            else if (v < s2) v = ((v - kMid) * k + kMid * kPercent) / kPercent;
            else v = kTop + WrapMul(a2, Cube(v - kTop)) / kCubicScale;
        }
    } else {
        for (int32_t &v : L) v = ((v - kMid) * (c + kPercent) + kMid * kPercent) / kPercent;
    }
    for (int32_t &v : L) v = Clamp(v, 0, kFull);
}

// The pass runs in place, so X[n - 1] is already smoothed when X[n] is averaged. The first entry
// and the last two keep their values, and an identity curve comes out unchanged.
void Smooth(int32_t (&X)[kCurveLevels]) {
    for (int32_t n = 1; n <= kCurveLevels - 3; ++n) X[n] = (X[n - 1] + X[n] + X[n + 1]) / 3;
}

bool OutsideLimit(int32_t v) { return v < -kAdjustLimit || v > kAdjustLimit; }

TkStatus AdjustCheck(const ColourParams &p, int32_t gamma) {
    if (p.reserved0 != 0) return TK_ERR_PARAM;
    for (int32_t v : {p.brightness, p.contrast, p.saturation, p.redOffset, p.greenOffset, p.blueOffset}) {
        if (OutsideLimit(v)) return TK_ERR_PARAM;
    }
    if (gamma < kGammaMin || gamma > kGammaMax) return TK_ERR_INPUT;
    return TK_OK;
}

}  // namespace

void ToneLevels(int32_t brightness, int32_t contrast, int32_t (&L)[kCurveLevels]) {
    for (int32_t i = 0; i < kCurveLevels; ++i) L[i] = i;
    Brightness(L, brightness);
    Contrast(L, contrast);
}

// Sums the logs of the prime factors: 183 = 3 x 61 gives 5493 + 20554 = 26047. Zero and numbers
// above 509 return 0, the same as 1, so callers must keep to 1 to 509.
uint32_t PrimeLog(uint32_t n) {
    if (n == 0 || n > kPrimeLogMax) return 0;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kSmallPrimeCount && n != 1; ++k) {
        while (n % kLogPrimes[k] == 0) {
            n /= kLogPrimes[k];
            sum += LOG[k];
        }
    }
    if (n != 1) {
        const auto it = std::lower_bound(kLogPrimes.begin(), kLogPrimes.end(), n);
        sum += LOG[static_cast<size_t>(it - kLogPrimes.begin())];
    }
    return sum;
}

// Finds roughly 255 x (x / 255) to the power gamma / 100 by comparing logarithms. The first odd m
// to pass the target stands for 2 x level + 1, so halving it rounds to the nearest level. For x =
// 128 and gamma 150 that m is 183, giving 91. Level 0 returns early because zero has no logarithm.
int32_t GammaLevel(int32_t x, int32_t gamma) {
    if (x == 0 || x == kFull) return x;
    const int32_t g = WrapMul(gamma, kGammaScale) / kPercent;
    const int32_t c = WrapSub(WrapMul(kLogFull, g), kGammaOffset);
    const int32_t v = WrapMul(static_cast<int32_t>(PrimeLog(static_cast<uint32_t>(x))), g);
    for (uint32_t m = 1; m <= kGammaSearchLimit; m += 2) {
        if (WrapAdd(WrapMul(kGammaScale, static_cast<int32_t>(PrimeLog(m))), c) > v) {
            return std::min(static_cast<int32_t>((m - 1) / 2), kFull);
        }
    }
    return kFull;
}

TkStatus AdjustBuild(const ColourParams &p, AdjustRecord **record) {
    *record = nullptr;
    void *block = nullptr;
    const TkStatus st = AllocLocked(sizeof(AdjustRecord), false, &block);
    if (st != TK_OK) return st;
    auto *rec = static_cast<AdjustRecord *>(block);
    rec->selfHandle = block;

    int32_t gamma = kGammaDefault;
    const uint8_t *custom = nullptr;
    if (p.options != nullptr) {
        if (const void *value = OptionLookup(p.options, TK_OPTION_GAMMA)) {
            std::memcpy(&gamma, value, sizeof gamma);
            if (gamma == 0) gamma = kGammaDefault;
        }
        custom = static_cast<const uint8_t *>(OptionLookup(p.options, TK_OPTION_CURVES));
    }
    if (const TkStatus check = AdjustCheck(p, gamma); check != TK_OK) {
        // The record is already allocated at this point, so rejected parameters have to free it;
        // the caller's pointer stays null.
        AdjustFree(rec);
        return check;
    }

    int32_t L[kCurveLevels];
    ToneLevels(p.brightness, p.contrast, L);

    for (int32_t i = 0; i < kCurveLevels; ++i) {
        // Gamma counts as a difference from gamma 150. Level 128 at gamma 200 gives 64 - 91 = -27,
        // so with a red offset of 10 and no brightness or contrast the red entry is 111 before
        // smoothing. Clamping waits until the offset is added, so an offset can lift a negative
        // level back into range.
        const int32_t delta = gamma == kGammaDefault ? 0 : GammaLevel(i, gamma) - GammaLevel(i, kGammaDefault);
        const int32_t level = L[i] + delta;
        rec->curveR[i] = Clamp(level + p.redOffset, 0, kFull);
        rec->curveG[i] = Clamp(level + p.greenOffset, 0, kFull);
        rec->curveB[i] = Clamp(level + p.blueOffset, 0, kFull);
    }
    Smooth(rec->curveR);
    Smooth(rec->curveG);
    Smooth(rec->curveB);

    // Custom curves come after smoothing, which therefore does not blur them. They are three
    // 256-byte tables for red, green and blue in turn, and the clamped entries above stay within
    // their range.
    if (custom != nullptr) {
        for (int32_t i = 0; i < kCurveLevels; ++i) {
            rec->curveR[i] = custom[rec->curveR[i]];
            rec->curveG[i] = custom[kCustomCurveBytes + rec->curveG[i]];
            rec->curveB[i] = custom[2 * kCustomCurveBytes + rec->curveB[i]];
        }
    }

    rec->saturation = p.saturation;
    std::memcpy(rec->layout, kBuildSampleLayout, sizeof rec->layout);
    *record = rec;
    return TK_OK;
}

void AdjustApply(const AdjustRecord &record, uint32_t count, uint8_t *pixels) {
    const int32_t sat = record.saturation;
    const int32_t k1 = sat + kPercent;
    const int32_t k2 = sat * kBlueSaturationPercent / kPercent + kPercent;
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t *px = pixels + n * static_cast<uint32_t>(record.layout[0]);
        int32_t rgb[3] = {px[record.layout[1]], px[record.layout[2]], px[record.layout[3]]};
        int32_t &r = rgb[0];
        int32_t &g = rgb[1];
        int32_t &b = rgb[2];
        if (sat != 0 && !(r == g && g == b)) {
            // The least component stays and the others scale their distance from it; blue counts
            // as least only when strictly below both. With saturation 50, the pixel (200, 100, 50)
            // uses k2 = 140: red reaches 260 and is capped at 255, green becomes 120. A positive k
            // cannot take a component below the least, so no lower cap is needed.
            int least;
            if (r <= g && r <= b) least = 0;
            else if (b < r && b < g) least = 2;
            else least = 1;
            const int32_t low = rgb[least];
            const int32_t k = least == 2 ? k2 : k1;
            for (int c = 0; c < 3; ++c) {
                if (c != least) rgb[c] = std::min((rgb[c] - low) * k / kPercent + low, kFull);
            }
        }
        px[record.layout[1]] = static_cast<uint8_t>(record.curveR[r]);
        px[record.layout[2]] = static_cast<uint8_t>(record.curveG[g]);
        px[record.layout[3]] = static_cast<uint8_t>(record.curveB[b]);
    }
}

TkStatus AdjustFree(AdjustRecord *record) {
    if (record == nullptr) return TK_OK;
    void *handle = record->selfHandle;
    return ReleaseLocked(handle);
}

TkStatus TableResample(ColourContext *ctx) {
    LutRecord &lut = *ctx->lut;
    if (!GridFits(lut)) return TK_OK;
    const uint32_t n1 = lut.gridCount[0];
    const uint32_t n2 = lut.gridCount[1];
    const uint32_t n3 = lut.gridCount[2];
    const uint32_t channels = lut.channels;

    // Working on a copy keeps the boost out of the context. The cap lets a saturation of 40 with a
    // boost of 20 pass AdjustCheck as 50.
    ColourParams p = ctx->params;
    if (p.tableSelect == 2 && p.mode == 0) {
        p.saturation = std::min(WrapAdd(p.saturation, ctx->saturationBoost), kAdjustLimit);
    }

    void *block = nullptr;
    TkStatus st = AllocLocked(GridTableBytes(lut), true, &block);
    if (st != TK_OK) return st;
    auto *table = static_cast<uint8_t *>(block);

    AdjustRecord *rec = nullptr;
    st = AdjustBuild(p, &rec);
    if (st != TK_OK) {
        ReleaseLocked(block);
        return st;
    }

    uint8_t pixels[kGridRowBytes];
    for (uint32_t i = 0; i < n1; ++i) {
        for (uint32_t j = 0; j < n2; ++j) {
            GridRowFill(lut, i, j, pixels);
            // The black and white corners keep their entries.
            const uint32_t first = (i == 0 && j == 0) ? 1 : 0;
            const uint32_t end = (i == n1 - 1 && j == n2 - 1) ? n3 - 1 : n3;
            // On a grid of a single point first is 1 and end is 0, and the unsigned difference
            // would wrap.
            if (end > first) AdjustApply(*rec, end - first, pixels + first * kGridPixelBytes);
            // Reads go to the old table and writes to the new block, so finished rows cannot
            // disturb entries that later rows look up. All n3 pixels are read, so an unmoved
            // corner gets its own entry back.
            TableInterpolate(ctx, n3, pixels, table + (i * n2 + j) * n3 * channels);
        }
    }

    st = AdjustFree(rec);
    // The swap goes ahead even if freeing the record failed, so the new block still gets an owner;
    // the earlier error is the one returned.
    const TkStatus replaced = GridTableReplace(lut, table);
    return st != TK_OK ? st : replaced;
}

}  // namespace tk
