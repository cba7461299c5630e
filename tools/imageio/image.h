// Images out and back: PNG written through libpng, all at once or a row at a
// time, and grey PNGs read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace tktool {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An RGB PNG tagged as sRGB.
void WritePngRgb(const std::filesystem::path &path, const RgbImage &image);

// How a PNG's rows are deflated: a zlib level, and whether matches are
// looked for only as runs of the previous byte.  Runs at the lowest level
// suit the large images of a page (dot planes, the simulated print): their
// files come out about as small as at the default level, or smaller, for a
// fraction of the time.
struct PngCompression {
    int level = 6;
    bool runs = false;
};
constexpr PngCompression kFastPng{1, true};

// A print resolution in dots per inch, across and down.
struct Dpi {
    double x = 0, y = 0;
};

// A PNG written a row at a time, so that no more than a row is held.  `srgb`
// tags an RGB image as sRGB; `dpi`, when given, is written as the image's
// resolution (pHYs).  Throws ImageError naming the file; the file is
// complete only after Close.
class PngRowWriter {
public:
    PngRowWriter(const std::filesystem::path &path, uint32_t width, uint32_t height, int bitDepth, int channels,
                 PngCompression compression, bool srgb, std::optional<Dpi> dpi = std::nullopt);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter &) = delete;
    PngRowWriter &operator=(const PngRowWriter &) = delete;

    void Write(const uint8_t *row);  // packed as PNG wants it
    void Close();

private:
    [[noreturn]] void Fail();
    void Release();

    std::filesystem::path path_;
    uint32_t height_, written_ = 0;
    std::FILE *file_ = nullptr;
    void *png_ = nullptr, *info_ = nullptr;
    char error_[256] = {0};
};

// Grey PNG of 1, 2 or 8 bits per pixel from packed rows (first pixel in the
// high bits, as the library packs its dots).  `invert` flips every bit, so that
// a dot code of 0 shows white.
void WritePngGrey(const std::filesystem::path &path, uint32_t width, uint32_t height, int bitDepth,
                  const uint8_t *rows, size_t rowPitch, bool invert, int compressionLevel = 3);

// Whether a PNG file states its resolution (a pHYs chunk in pixels a
// metre).  The image library reads 72 dpi into one that does not.
bool PngStatesResolution(const std::filesystem::path &path);

// A decoded grey PNG, unpacked to one byte per pixel (values 0 to 2^depth - 1).
struct GreyImage {
    uint32_t width = 0, height = 0;
    int bitDepth = 8;
    std::vector<uint8_t> pixels;
};
GreyImage ReadPngGrey(const std::filesystem::path &path);

}  // namespace tktool
