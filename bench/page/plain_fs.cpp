#include "plain_fs.h"

#include <algorithm>
#include <cstring>

namespace tkbench {

PlainPass::PlainPass(uint32_t width, int inks, int levels)
    : width_(width), inks_(inks), levels_(levels),
      planeStride_((size_t{width} * (levels == 2 ? 1 : 2) + 31) / 32 * 4),
      errors_(size_t{width + 2} * inks) {}

namespace {

// `below` holds the errors (in sixteenths) that the previous row pushed down
// into this one; it is read for this row's cells as it is rewritten with
// this row's errors for the next.
template <int kLevels>
void ScreenPlane(const uint8_t *in, uint32_t width, int32_t *below, uint8_t *out) {
    constexpr int kTop = kLevels - 1;
    constexpr int kBits = kLevels == 2 ? 1 : 2;
    int32_t right = 0;     // error carried to the next cell, sixteenths
    int32_t pending = 0;   // the next row's share at x, before x + 1 adds to it
    int32_t diagonal = 0;  // the next row's share at x + 1
    int32_t *left = below - 1;  // the next row's cell left of x (a guard cell at x = 0)
    uint32_t packed = 0;
    int filled = 0;
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t want = in[x] + ((right + below[x] + 8) >> 4);
        const int32_t code = std::clamp((want * kTop + 127) / 255, 0, kTop);
        const int32_t e = want - code * 255 / kTop;
        right = 7 * e;
        left[x] = pending + 3 * e;
        pending = diagonal + 5 * e;
        diagonal = e;
        packed = packed << kBits | static_cast<uint32_t>(code);
        filled += kBits;
        if (filled == 8) {
            *out++ = static_cast<uint8_t>(packed);
            packed = 0;
            filled = 0;
        }
    }
    below[width - 1] = pending;
    below[width] = diagonal;
    if (filled) *out = static_cast<uint8_t>(packed << (8 - filled));
}

}  // namespace

void PlainPass::Screen(const uint8_t *inkRows, uint32_t rows, uint8_t *out) {
    std::fill(errors_.begin(), errors_.end(), 0);
    auto plane = levels_ == 2 ? ScreenPlane<2> : ScreenPlane<4>;
    for (uint32_t y = 0; y < rows; ++y)
        for (int ink = 0; ink < inks_; ++ink)
            plane(inkRows + (size_t{y} * inks_ + ink) * width_, width_, errors_.data() + static_cast<size_t>(ink) * (width_ + 2) + 1,
                        out + size_t{y} * RowPitch() + ink * planeStride_);
}

}  // namespace tkbench
