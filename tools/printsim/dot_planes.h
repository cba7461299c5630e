// The dots of a page as the screening writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tktool {

// `count` planes of `bits` bits per dot, packed as the library writes them
// (first dot in the high bits).  Row y of plane p starts at y x rowPitch + p x
// planeStride, so a colour row holds its seven planes one after another, as the
// library's plane stride expects.
struct DotPlanes {
    uint32_t width = 0, height = 0;
    int bits = 1;
    uint32_t count = 1;
    size_t planeStride = 0, rowPitch = 0;
    std::vector<uint8_t> data;

    DotPlanes() = default;
    DotPlanes(uint32_t width, uint32_t height, int bits, uint32_t count);
    uint8_t *Row(uint32_t plane, uint32_t y) { return data.data() + y * rowPitch + plane * planeStride; }
    const uint8_t *Row(uint32_t plane, uint32_t y) const {
        return data.data() + y * rowPitch + plane * planeStride;
    }
    int Code(uint32_t plane, uint32_t x, uint32_t y) const {
        const uint8_t byte = Row(plane, y)[x * bits / 8];
        const int shift = 8 - bits - static_cast<int>((x * bits) % 8);
        return (byte >> shift) & ((1 << bits) - 1);
    }
};

// Bytes of one plane row: every row is padded to whole 32-bit words, as the
// band screening writes its dots four bytes at a time.
size_t PlaneRowBytes(uint32_t width, int bits);

}  // namespace tktool
