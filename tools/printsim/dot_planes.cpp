/*
 * Sizes packed dot rows in whole four-byte units and allocates a page's planes with no dot set.
 */
#include "dot_planes.h"

namespace tktool {

namespace {
constexpr size_t kRowAlign = 4;
}  // namespace

size_t PlaneRowBytes(uint32_t width, int bits) {
    // 33 one-bit dots need 5 bytes, padded to 8.
    const size_t rowBytes = (size_t{width} * bits + 7) / 8;
    return (rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign;
}

DotPlanes::DotPlanes(uint32_t w, uint32_t h, int b, uint32_t n) : width(w), height(h), bits(b), count(n) {
    planeStride = PlaneRowBytes(w, b);
    rowPitch = planeStride * n;
    data.assign(rowPitch * h, 0);
}

}  // namespace tktool
