#include "halftone/band/band_rand.h"

namespace tk {

namespace {
// The one piece of state the library keeps outside its contexts.
thread_local uint32_t randState = 1;
}  // namespace

uint32_t BandRand() { return NextBandRand(randState); }

uint32_t &BandRandState() { return randState; }

}  // namespace tk
