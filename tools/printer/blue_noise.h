// Dither matrices with blue-noise character, made by the void-and-cluster
// method: a rank for every cell of a torus such that the cells of any rank
// range are spread as evenly as possible.
#pragma once

#include <cstdint>
#include <vector>

namespace tktool {

// Ranks 0 to width x height - 1, row after row.  Deterministic for a given
// size and seed.  Width and height from 4 to 256.
std::vector<uint16_t> VoidAndCluster(uint32_t width, uint32_t height, uint64_t seed);

}  // namespace tktool
