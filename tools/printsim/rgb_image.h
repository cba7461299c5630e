// A picture in memory: 8-bit sRGB, as pages are drawn, read and simulated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tktool {

// 8-bit sRGB, three bytes per pixel, rows without padding.
struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t *Row(uint32_t y) { return pixels.data() + size_t{y} * width * 3; }
    const uint8_t *Row(uint32_t y) const { return pixels.data() + size_t{y} * width * 3; }
};

}  // namespace tktool
