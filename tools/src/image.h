// Images in and out: PNG through libpng, PNM (P1 to P6) by hand, and the
// resampling of a picture onto the print grid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tktool {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 8-bit sRGB, three bytes per pixel, rows without padding.
struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t *Row(uint32_t y) { return pixels.data() + size_t{y} * width * 3; }
    const uint8_t *Row(uint32_t y) const { return pixels.data() + size_t{y} * width * 3; }
};

// Reads PNG or PNM (chosen by the file's first bytes); alpha is composed over
// white.  Throws ImageError naming the file.
RgbImage ReadImage(const std::filesystem::path &path);

void WritePngRgb(const std::filesystem::path &path, const RgbImage &image);

// Grey PNG of 1, 2 or 8 bits per pixel from packed rows (first pixel in the
// high bits, as the library packs its dots).  `invert` flips every bit, so that
// a dot code of 0 shows white.
void WritePngGrey(const std::filesystem::path &path, uint32_t width, uint32_t height, int bitDepth,
                  const uint8_t *rows, size_t rowPitch, bool invert, int compressionLevel = 3);

// A decoded grey PNG, unpacked to one byte per pixel (values 0 to 2^depth - 1).
struct GreyImage {
    uint32_t width = 0, height = 0;
    int bitDepth = 8;
    std::vector<uint8_t> pixels;
};
GreyImage ReadPngGrey(const std::filesystem::path &path);

// Resamples to the given size: area averaging where the picture shrinks,
// linear interpolation where it grows, each axis on its own.
RgbImage Resample(const RgbImage &src, uint32_t width, uint32_t height);

}  // namespace tktool
