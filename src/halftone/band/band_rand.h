// The library's own pseudo-random generator, drawn from by the band kernels.
#pragma once

#include <cstdint>

namespace tk {

// Next value (0 to 0x7FFF) of the calling thread's generator.  Each thread
// has its own state, 1 before its first draw; nothing seeds it.
uint32_t BandRand();

// The calling thread's generator state.  A call that draws many values
// takes it once and draws with NextBandRand, which is BandRand on it.
uint32_t &BandRandState();

inline uint32_t NextBandRand(uint32_t &state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

}  // namespace tk
