// The yardstick: a plain integer Floyd-Steinberg pass (weights 7, 3, 5, 1 in
// sixteenths, left to right on every row) over one or seven inks, into two or
// four levels, packed into dot planes as the library packs them (first dot
// in the high bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tkbench {

class PlainPass {
public:
    PlainPass(uint32_t width, int inks, int levels);

    int Inks() const { return inks_; }
    int Levels() const { return levels_; }
    int Bits() const { return levels_ == 2 ? 1 : 2; }
    size_t PlaneStride() const { return planeStride_; }
    size_t RowPitch() const { return planeStride_ * inks_; }

    // Screens `rows` rows of ink amounts (InkRows: `inks` planes of `width`
    // bytes per row) into `out` (RowPitch() bytes per row), starting with
    // clean error rows.
    void Screen(const uint8_t *inkRows, uint32_t rows, uint8_t *out);

private:
    uint32_t width_;
    int inks_, levels_;
    size_t planeStride_;
    std::vector<int32_t> errors_;  // per ink: width + 2 sixteenths, one guard each side
};

}  // namespace tkbench
