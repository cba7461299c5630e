/*
 * Reads PNG and PNM files into memory, writes RGB and grey PNGs, and resizes RGB pictures.
 * ReadImage loads the file whole and picks the decoder by its first bytes, not by its extension.
 * Both public writers collect row pointers and hand them to WritePng, which owns the file handle
 * and the libpng structs. Resample works out the source weights for each axis, then filters across
 * and down in turn. Unreadable files and failed writes are reported as ImageError.
 */
#include "image.h"

#include <png.h>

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

// ---- PNM ---------------------------------------------------------------------

class PnmReader {
public:
    PnmReader(std::vector<uint8_t> data, std::string name) : d_(std::move(data)), name_(std::move(name)) {}

    // Decodes the header, then the pixels, with pos_ as the one cursor that Number and Bit advance
    // too. Grey and bitmap kinds fill all three channels alike, so the result is RGB whatever the
    // kind.
    RgbImage Read() {
        if (d_.size() < 2 || d_[0] != 'P' || d_[1] < '1' || d_[1] > '6') Fail("not a PNM file");
        const int kind = d_[1] - '0';
        pos_ = 2;
        RgbImage img;
        img.width = Number();
        img.height = Number();
        // Bitmaps have no maximum in their header; asking for one would swallow the first pixels
        // of a P1 file.
        const uint32_t maxval = (kind == 1 || kind == 4) ? 1 : Number();
        if (img.width == 0 || img.height == 0 || img.width > 65535 || img.height > 65535)
            Fail("image size out of range");
        if (maxval == 0 || maxval > 65535) Fail("maximum sample value out of range");
        const size_t n = size_t{img.width} * img.height;
        img.pixels.resize(3 * n);
        const bool binary = kind >= 4;
        // Just one byte is skipped, without SkipSpace: a pixel byte may have the value of a blank
        // or a '#'.
        if (binary) ++pos_;  // the single whitespace after the header
        const int channels = (kind == 3 || kind == 6) ? 3 : 1;
        const int wide = maxval > 255 ? 2 : 1;
        for (uint32_t y = 0; y < img.height; ++y) {
            size_t bitPos = 0;
            for (uint32_t x = 0; x < img.width; ++x) {
                uint8_t *px = img.Row(y) + 3 * x;
                if (kind == 4) {
                    // pos_ stays at the start of the row while bitPos counts bits from the high
                    // end: x = 9 reads bit 6 of the second byte. A set bit is black.
                    const uint8_t byte = Byte(pos_ + bitPos / 8);
                    const bool black = (byte >> (7 - bitPos % 8)) & 1;
                    ++bitPos;
                    px[0] = px[1] = px[2] = black ? 0 : 255;
                    continue;
                }
                if (kind == 1) {
                    const uint32_t v = Bit();
                    px[0] = px[1] = px[2] = v ? 0 : 255;
                    continue;
                }
                uint32_t s[3];
                for (int c = 0; c < channels; ++c) {
                    if (binary) {
                        // Two-byte samples are stored high byte first.
                        s[c] = wide == 2 ? (uint32_t{Byte(pos_)} << 8) | Byte(pos_ + 1) : Byte(pos_);
                        pos_ += wide;
                    } else {
                        s[c] = Number();
                    }
                    // Keeps the scaled value within 255, so the cast below cannot wrap.
                    if (s[c] > maxval) Fail("sample above the maximum value");
                }
                // Scales to 0..255, rounding to nearest: with a maximum of 2, a sample of 1
                // becomes (255 + 1) / 2 = 128. Even 65535 x 255 fits in 32 bits.
                for (int c = 0; c < 3; ++c)
                    px[c] = static_cast<uint8_t>((s[channels == 3 ? c : 0] * 255u + maxval / 2) / maxval);
            }
            // Rows are padded to whole bytes, so a width of 10 moves on by 2.
            if (kind == 4) pos_ += (img.width + 7) / 8;
        }
        return img;
    }

private:
    [[noreturn]] void Fail(const std::string &why) const { throw ImageError(name_ + ": " + why); }
    // Binary samples are read through this check, so a truncated file throws instead of running
    // past the buffer.
    uint8_t Byte(size_t at) const {
        if (at >= d_.size()) Fail("file ends before its pixels do");
        return d_[at];
    }
    // Returns only with pos_ on a byte that is neither blank nor comment, so callers may read
    // d_[pos_] straight away. Text samples come through here too, so comments may stand between
    // them.
    void SkipSpace() {
        for (;;) {
            if (pos_ >= d_.size()) Fail("file ends in the header");
            if (d_[pos_] == '#') {
                while (pos_ < d_.size() && d_[pos_] != '\n') ++pos_;
            } else if (std::isspace(d_[pos_])) {
                ++pos_;
            } else {
                return;
            }
        }
    }
    // Leaves pos_ on the first byte after the digits, which lets Read step over exactly one
    // separator before binary pixels.
    uint32_t Number() {
        SkipSpace();
        if (!std::isdigit(d_[pos_])) Fail("number expected");
        uint64_t v = 0;
        while (pos_ < d_.size() && std::isdigit(d_[pos_])) {
            v = v * 10 + (d_[pos_++] - '0');
            // Tested after each digit, so the 64-bit v cannot overflow however long the run of
            // digits is.
            if (v > 0xFFFFFFFFull) Fail("number too large");
        }
        return static_cast<uint32_t>(v);
    }
    // Takes a single character, as P1 bits may stand without blanks between them: 1011 is four
    // pixels, where Number would read one value.
    uint32_t Bit() {
        SkipSpace();
        const uint8_t c = d_[pos_++];
        if (c != '0' && c != '1') Fail("bit expected");
        return c - '0';
    }

    std::vector<uint8_t> d_;
    std::string name_;
    size_t pos_ = 0;
};

std::vector<uint8_t> Slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageError(path.string() + ": cannot open for reading");
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- PNG ---------------------------------------------------------------------

RgbImage ReadPngRgb(const fs::path &path, const std::vector<uint8_t> &data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw ImageError(path.string() + ": " + image.message);
    // libpng converts to this format whatever the file holds: palette, grey and 16-bit samples all
    // come out as 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = image.width;
    out.height = image.height;
    // At the limit the RGB data is 805,306,368 bytes, which still fits 32-bit size arithmetic.
    // Leaving here skips the finishing call that would release libpng's state, so it is freed by
    // hand.
    if (size_t{out.width} * out.height > (size_t{1} << 28)) {
        png_image_free(&image);
        throw ImageError(path.string() + ": image too large");
    }
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // The output has no alpha channel, so transparent pixels are blended over this colour.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr))
        throw ImageError(path.string() + ": " + image.message);
    return out;
}

// Lives in WritePng's frame, and OnPngError reaches it through libpng's error pointer, so the
// message survives the jump out of WritePngRows.
struct PngWriteState {
    std::FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = {0};
};

// libpng does not allow an error handler to return, so this one jumps back to the setjmp in
// WritePngRows. The text is saved first, cut to fit the buffer.
void OnPngError(png_structp png, png_const_charp message) {
    auto *state = static_cast<PngWriteState *>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Writes rows through libpng's full interface; no C++ object with a
// destructor lives in this frame across the jump target.
bool WritePngRows(PngWriteState &st, uint32_t width, uint32_t height, int bitDepth, int colourType,
                  const uint8_t *const *rows, int compressionLevel) {
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_init_io(st.png, st.file);
    png_set_compression_level(st.png, compressionLevel);
    png_set_IHDR(st.png, st.info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(st.png, st.info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(st.png, rows[y]);
    png_write_end(st.png, nullptr);
    return true;
}

void WritePng(const fs::path &path, uint32_t width, uint32_t height, int bitDepth, int colourType,
              const std::vector<const uint8_t *> &rows, int compressionLevel) {
    if (width == 0 || height == 0) throw ImageError(path.string() + ": empty image");
    PngWriteState st;
    st.file = std::fopen(path.string().c_str(), "wb");
    if (!st.file) throw ImageError(path.string() + ": cannot open for writing");
    st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, OnPngError, OnPngWarning);
    if (st.png) st.info = png_create_info_struct(st.png);
    bool ok = st.png && st.info &&
              WritePngRows(st, width, height, bitDepth, colourType, rows.data(), compressionLevel);
    // Runs after success and failure alike; a struct that could not be created is passed as null.
    png_destroy_write_struct(st.png ? &st.png : nullptr, st.info ? &st.info : nullptr);
    // Buffered bytes may reach the disk only now, so a full disk can show up here first.
    if (std::fclose(st.file) != 0) ok = false;
    if (!ok) throw ImageError(path.string() + ": PNG write failed" + (st.error[0] ? std::string(": ") + st.error : ""));
}

// ---- resampling ------------------------------------------------------------------

// Contribution of source samples to one destination sample along one axis.
struct Taps {
    std::vector<uint32_t> first;     // first source index per destination index
    std::vector<uint32_t> count;     // number of source samples
    std::vector<float> weights;      // count[i] weights per destination, concatenated
    std::vector<uint32_t> offset;    // start of each destination's weights
};

// The weights of one destination sample add up to 1, up to rounding, so flat areas keep their
// level. Both sizes must be nonzero, which Resample checks.
Taps AxisTaps(uint32_t src, uint32_t dst) {
    Taps t;
    const double scale = static_cast<double>(src) / dst;
    for (uint32_t i = 0; i < dst; ++i) {
        t.offset.push_back(static_cast<uint32_t>(t.weights.size()));
        if (scale > 1.0) {
            // Box filter over the footprint of the destination sample.
            const double a = i * scale, b = (i + 1) * scale;
            const uint32_t s0 = static_cast<uint32_t>(std::floor(a));
            // From 5 samples to 2 the scale is 2.5: destination 0 takes samples 0 to 2 with
            // weights 0.4, 0.4, 0.2, and destination 1 takes 2 to 4 with 0.2, 0.4, 0.4. The min
            // keeps the index in range should b round up past src.
            const uint32_t s1 = std::min<uint32_t>(src - 1, static_cast<uint32_t>(std::ceil(b)) - 1);
            t.first.push_back(s0);
            t.count.push_back(s1 - s0 + 1);
            for (uint32_t s = s0; s <= s1; ++s) {
                const double lo = std::max(a, static_cast<double>(s)), hi = std::min(b, s + 1.0);
                t.weights.push_back(static_cast<float>((hi - lo) / scale));
            }
        } else {
            // Linear interpolation between the two nearest source centres.
            const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(src - 1));
            // From 2 samples to 4, i = 1 gives c = 0.25 and weights 0.75 and 0.25, while the clamp
            // makes i = 0 and i = 3 take the end samples unmixed. At equal sizes c is i and f is
            // 0, a plain copy.
            const uint32_t s0 = static_cast<uint32_t>(std::floor(c));
            const uint32_t s1 = std::min(s0 + 1, src - 1);
            const double f = c - s0;
            t.first.push_back(s0);
            t.count.push_back(s1 - s0 + 1);
            t.weights.push_back(static_cast<float>(s1 == s0 ? 1.0 : 1.0 - f));
            if (s1 != s0) t.weights.push_back(static_cast<float>(f));
        }
    }
    return t;
}

}  // namespace

RgbImage ReadImage(const fs::path &path) {
    std::vector<uint8_t> data = Slurp(path);
    // png_sig_cmp returns 0 for a match. The size test comes first so that a short file is not
    // read past its end.
    if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) return ReadPngRgb(path, data);
    if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return PnmReader(std::move(data), path.string()).Read();
    throw ImageError(path.string() + ": neither PNG nor PNM (P1 to P6)");
}

void WritePngRgb(const fs::path &path, const RgbImage &image) {
    std::vector<const uint8_t *> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.Row(y);
    WritePng(path, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, rows, 6);
}

void WritePngGrey(const fs::path &path, uint32_t width, uint32_t height, int bitDepth, const uint8_t *rows,
                  size_t rowPitch, bool invert, int compressionLevel) {
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 8) throw ImageError(path.string() + ": bit depth 1, 2 or 8");
    // Rounds up to whole bytes: 10 pixels of 2 bits are 20 bits, hence 3 bytes. rowPitch may be
    // larger, as it only sets the distance between rows.
    const size_t rowBytes = (size_t{width} * bitDepth + 7) / 8;
    std::vector<uint8_t> flipped;
    std::vector<const uint8_t *> ptrs(height);
    if (invert) {
        flipped.resize(rowBytes * height);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *src = rows + y * rowPitch;
            uint8_t *dst = flipped.data() + y * rowBytes;
            // Flipping the bits turns v into the maximum minus v at each allowed depth: a 2-bit 1
            // becomes 2, an 8-bit 0 becomes 255.
            for (size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
            ptrs[y] = dst;
        }
    } else {
        for (uint32_t y = 0; y < height; ++y) ptrs[y] = rows + y * rowPitch;
    }
    WritePng(path, width, height, bitDepth, PNG_COLOR_TYPE_GRAY, ptrs, compressionLevel);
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
    // Byte 24 follows the 8-byte signature, the chunk's length and type, and the width and height,
    // at four bytes each.
    out.bitDepth = data.size() > 24 ? data[24] : 8;
    image.format = PNG_FORMAT_GRAY;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw ImageError(path.string() + ": " + image.message);
    if (out.bitDepth < 8) {
        // Brings the pixels back to their stored levels: a 2-bit 2 arrives as 170, and 170 >> 6 is
        // 2.
        const int shift = 8 - out.bitDepth;
        for (auto &v : out.pixels) v = static_cast<uint8_t>(v >> shift);
    }
    return out;
}

// Filtering one axis at a time costs the sum of the two tap counts per pixel rather than their
// product. The weights apply to the sRGB bytes as stored, not to linear light.
RgbImage Resample(const RgbImage &src, uint32_t width, uint32_t height) {
    if (src.width == 0 || src.height == 0 || width == 0 || height == 0) throw ImageError("resample: empty image");
    const Taps tx = AxisTaps(src.width, width), ty = AxisTaps(src.height, height);
    // Horizontal pass into floats, then vertical pass.
    std::vector<float> mid(size_t{width} * src.height * 3);
    for (uint32_t y = 0; y < src.height; ++y) {
        const uint8_t *row = src.Row(y);
        float *out = &mid[size_t{y} * width * 3];
        for (uint32_t x = 0; x < width; ++x) {
            float acc[3] = {0, 0, 0};
            for (uint32_t k = 0; k < tx.count[x]; ++k) {
                const float w = tx.weights[tx.offset[x] + k];
                const uint8_t *p = row + 3 * (tx.first[x] + k);
                for (int c = 0; c < 3; ++c) acc[c] += w * p[c];
            }
            for (int c = 0; c < 3; ++c) out[3 * x + c] = acc[c];
        }
    }
    RgbImage dst;
    dst.width = width;
    dst.height = height;
    dst.pixels.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *out = dst.Row(y);
        // Channels need no loop of their own here: equal x in two rows of mid is the same column
        // and channel.
        for (uint32_t x = 0; x < width * 3; ++x) {
            float acc = 0;
            for (uint32_t k = 0; k < ty.count[y]; ++k)
                acc += ty.weights[ty.offset[y] + k] * mid[size_t{ty.first[y] + k} * width * 3 + x];
            // The only rounding to bytes; mid keeps the fractions, so the two passes do not each
            // add a rounding error.
            out[x] = static_cast<uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
        }
    }
    return dst;
}

}  // namespace tktool
