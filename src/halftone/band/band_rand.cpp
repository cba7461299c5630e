#include "halftone/band/band_rand.h"

namespace tk {

namespace {
constexpr uint32_t kRandMultiplier = 214013u;
constexpr uint32_t kRandIncrement = 2531011u;

// The one piece of state the library keeps outside its contexts.
thread_local uint32_t randState = 1;
}  // namespace

uint32_t BandRand() {
    randState = randState * kRandMultiplier + kRandIncrement;
    return (randState >> 16) & 0x7FFFu;
}

}  // namespace tk
