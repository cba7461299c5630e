// The library's own pseudo-random generator, drawn from by the band kernels.
#pragma once

#include <cstdint>

namespace tk {

// Next value (0 to 0x7FFF) of the calling thread's generator.  Each thread
// has its own state, 1 before its first draw; nothing seeds it.
uint32_t BandRand();

}  // namespace tk
