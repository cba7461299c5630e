/*
 * Writes and reads PNG images through libpng. PngRowWriter is used in a fixed order: construct,
 * one Write per row of the stated height, then Close; the whole-image writers gather row pointers
 * and run that same sequence through WritePng. libpng reports errors by a long jump, so the writer
 * makes its row and header calls in small functions that return false, and Fail turns that into an
 * ImageError after releasing the handles. For reading, PngStatesResolution looks no further than
 * the chunks ahead of the pixels, while ReadPngGrey decodes a file held in memory.
 */
#include "image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace tktool {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageError(path.string() + ": cannot open for reading");
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- PNG ---------------------------------------------------------------------

constexpr double kInchesPerMetre = 1 / 0.0254;

// libpng requires that an error handler does not return, hence the jump to the setjmp of the
// wrapper now running. The message goes into the buffer given when the struct was created, which
// must hold 256 bytes; longer messages are cut.
void OnPngError(png_structp png, png_const_charp message) {
    auto *error = static_cast<char *>(png_get_error_ptr(png));
    std::snprintf(error, 256, "%s", message);
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's calls behind its error jump; no C++ object with a destructor
// lives in these frames across the jump target.
bool PngBegin(png_structp png, png_infop info, std::FILE *file, uint32_t width, uint32_t height, int bitDepth,
              int colourType, PngCompression compression, bool srgb, const std::optional<Dpi> &dpi) {
    // Each wrapper sets its own jump target, because a jump into a function that has already
    // returned is undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_compression_level(png, compression.level);
    // Z_RLE looks only for repeats of the preceding byte, which is quick and suits rows with long
    // runs.
    if (compression.runs) png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // PNG states resolution in pixels per metre: 600 dpi is 600 / 0.0254 = 23622.05, stored as
    // 23622.
    if (dpi)
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(dpi->x * kInchesPerMetre)),
                     static_cast<png_uint_32>(std::lround(dpi->y * kInchesPerMetre)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    return true;
}

bool PngRow(png_structp png, const uint8_t *row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool PngEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

void WritePng(const fs::path &path, uint32_t width, uint32_t height, int bitDepth, int colourType,
              const std::vector<const uint8_t *> &rows, int compressionLevel, bool srgb) {
    PngRowWriter writer(path, width, height, bitDepth, colourType == PNG_COLOR_TYPE_RGB ? 3 : 1,
                        PngCompression{compressionLevel, false}, srgb);
    for (uint32_t y = 0; y < height; ++y) writer.Write(rows[y]);
    writer.Close();
}

}  // namespace

PngRowWriter::PngRowWriter(const fs::path &path, uint32_t width, uint32_t height, int bitDepth, int channels,
                           PngCompression compression, bool srgb, std::optional<Dpi> dpi)
    : path_(path), height_(height) {
    // Checked before the file is opened, so an empty image does not truncate a file already there.
    if (width == 0 || height == 0) throw ImageError(path.string() + ": empty image");
    file_ = std::fopen(path.string().c_str(), "wb");
    if (!file_) throw ImageError(path.string() + ": cannot open for writing");
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, error_, OnPngError, OnPngWarning);
    if (png_) info_ = png_create_info_struct(static_cast<png_structp>(png_));
    // The destructor does not run for a constructor that throws, so Fail has to release the file
    // and the structs itself.
    if (!info_ || !PngBegin(static_cast<png_structp>(png_), static_cast<png_infop>(info_), file_, width, height,
                            bitDepth, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, compression,
                            srgb, dpi))
        Fail();
}

PngRowWriter::~PngRowWriter() { Release(); }

// Clears each handle after freeing it, so a second call, as from the destructor after Fail, does
// nothing.
void PngRowWriter::Release() {
    if (png_) {
        auto *png = static_cast<png_structp>(png_);
        auto *info = static_cast<png_infop>(info_);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        png_ = info_ = nullptr;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void PngRowWriter::Fail() {
    Release();
    // The message is still readable after Release because its buffer belongs to the writer, not to
    // libpng.
    throw ImageError(path_.string() + ": PNG write failed" + (error_[0] ? std::string(": ") + error_ : ""));
}

void PngRowWriter::Write(const uint8_t *row) {
    // A null handle means the writer has failed or been closed. A row beyond the stated height is
    // refused before it reaches libpng.
    if (!png_ || written_ >= height_ || !PngRow(static_cast<png_structp>(png_), row)) Fail();
    ++written_;
}

void PngRowWriter::Close() {
    // Too few rows is an error as well: with height 100 and 99 rows written, Close throws.
    if (!png_ || written_ != height_ || !PngEnd(static_cast<png_structp>(png_))) Fail();
    auto *png = static_cast<png_structp>(png_);
    auto *info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = info_ = nullptr;
    // Closing flushes what stdio still buffers, so a full disk may show up only here. The member
    // is cleared before the check because the stream is gone even when fclose fails, and the
    // destructor must not close it again.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) throw ImageError(path_.string() + ": PNG write failed: cannot close the file");
}

void WritePngRgb(const fs::path &path, const RgbImage &image) {
    std::vector<const uint8_t *> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.Row(y);
    WritePng(path, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, rows, 6, true);
}

void WritePngGrey(const fs::path &path, uint32_t width, uint32_t height, int bitDepth, const uint8_t *rows,
                  size_t rowPitch, bool invert, int compressionLevel) {
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 8) throw ImageError(path.string() + ": bit depth 1, 2 or 8");
    // Rounded up to whole bytes: 10 pixels of 2 bits are 20 bits, so (20 + 7) / 8 = 3 bytes.
    const size_t rowBytes = (size_t{width} * bitDepth + 7) / 8;
    std::vector<uint8_t> flipped;
    std::vector<const uint8_t *> ptrs(height);
    if (invert) {
        flipped.resize(rowBytes * height);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *src = rows + y * rowPitch;
            uint8_t *dst = flipped.data() + y * rowBytes;
            // Flipping all bits inverts every sample at any of the three depths: a 2-bit 1 becomes
            // 2, an 8-bit 0 becomes 255. The source is left alone, and the copy is packed without
            // the caller's row pitch.
            for (size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
            ptrs[y] = dst;
        }
    } else {
        for (uint32_t y = 0; y < height; ++y) ptrs[y] = rows + y * rowPitch;
    }
    WritePng(path, width, height, bitDepth, PNG_COLOR_TYPE_GRAY, ptrs, compressionLevel, false);
}

namespace {

// Behind libpng's error jump, as PngBegin.
bool ReadPhys(png_structp png, png_infop info, std::FILE *file, bool &stated) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    // Without the metre unit the chunk gives only the pixel's aspect ratio, so it does not count
    // as a resolution.
    stated = png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x > 0 && y > 0;
    return true;
}

}  // namespace

bool PngStatesResolution(const fs::path &path) {
    std::FILE *file = std::fopen(path.string().c_str(), "rb");
    if (!file) return false;
    char error[256] = {0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool stated = false;
    // The returned flag can be ignored: an error jumps out before the answer is set, which leaves
    // it false.
    if (info) ReadPhys(png, info, file, stated);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return stated;
}

GreyImage ReadPngGrey(const fs::path &path) {
    const std::vector<uint8_t> data = Slurp(path);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw ImageError(path.string() + ": " + image.message);
    // The simplified reader expands low bit depths to 8 bits; the depth itself
    // is in the header.
    GreyImage out;
    out.width = image.width;
    out.height = image.height;
    // Byte 24 holds the bit depth: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
    // 4 each of width and height come before it.
    out.bitDepth = data.size() > 24 ? data[24] : 8;
    image.format = PNG_FORMAT_GRAY;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw ImageError(path.string() + ": " + image.message);
    if (out.bitDepth < 8) {
        const int shift = 8 - out.bitDepth;
        // Undoes the expansion to get the stored sample back: a 2-bit 2 was widened to 170, and
        // 170 >> 6 is 2 again.
        for (auto &v : out.pixels) v = static_cast<uint8_t>(v >> shift);
    }
    return out;
}

}  // namespace tktool
