// Pictures in: every page of JPEG, TIFF, PNG and PNM files and of PDF (and
// SVG) documents, converted to 8-bit sRGB through the image's colour profile
// and resampled to the print grid, produced a band of rows at a time as the
// screening asks for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace tktool {

// Starts the image library once per process; every function below calls it.
void StartImageLibrary();

enum class Intent { Perceptual, Relative, Saturation, Absolute };
// "perceptual", "relative", "saturation", "absolute"; nullopt for another name.
std::optional<Intent> IntentFromName(const std::string &name);
const char *IntentName(Intent intent);

// How the pictures' colours reach sRGB, the colour space of the store's
// tables: through the embedded profile, or `inputProfile` when given (it
// overrides an embedded one); an untagged picture is taken as sRGB.
struct ColourIntake {
    Intent intent = Intent::Perceptual;
    std::optional<std::filesystem::path> inputProfile;
};

// Throws ImageError naming `profile` unless it is a readable ICC profile.
void CheckProfile(const std::filesystem::path &profile);

// One page of a picture file, as its header describes it.
struct PageInfo {
    std::filesystem::path file;
    int page = 0, pages = 1;  // index in the file, count of pages in the file
    uint32_t width = 0, height = 0;
    std::optional<double> xdpi, ydpi;  // the resolution tag, when the file has a plausible one
    std::string colourSpace;           // "sRGB", "grey", "CMYK", ...
    int bitsPerSample = 8;
    bool alpha = false;
    std::string profile;  // description of the embedded profile; empty when untagged
    // A page of a document: drawn from its description at whatever scale the
    // print grid needs rather than resampled from pixels; width and height
    // are its size at 72 dpi, which xdpi and ydpi state.
    bool document = false;
};

// Every page of `file`.  Throws ImageError naming the file and what is wrong.
std::vector<PageInfo> ListPages(const std::filesystem::path &file);

// A picture held in memory rather than in a file: interleaved samples of
// 8 or 16 bits (native byte order), one, two (grey and alpha), three (RGB)
// or four (RGB and alpha) a pixel, rows without padding; RGB is sRGB unless
// `profile` holds an ICC profile.  The samples must outlive every source
// made from it.
struct PictureInMemory {
    const void *samples = nullptr;
    uint32_t width = 0, height = 0;
    int bands = 3;
    int bitsPerSample = 8;
    std::vector<uint8_t> profile;
    std::string name = "picture";  // for messages
};

// The picture as a page, described as ListPages describes a file's (no
// resolution tag).  Throws ImageError for a layout it cannot hold.
PageInfo PageOf(const PictureInMemory &picture);

// A page at the print grid, 8-bit sRGB, read in rows from top to bottom.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // Rows [y, y + rows) as RGB bytes, three a pixel, rows without padding.
    // Rows are asked for in order.
    virtual void Read(uint32_t y, uint32_t rows, uint8_t *out) = 0;
};

// A page already drawn in memory (it must outlive the source).
class ImageRows : public RowSource {
public:
    explicit ImageRows(const RgbImage &image) : image_(image) {}
    uint32_t Width() const override { return image_.width; }
    uint32_t Height() const override { return image_.height; }
    void Read(uint32_t y, uint32_t rows, uint8_t *out) override;

private:
    const RgbImage &image_;
};

// A page on its way to the print grid: decoded, colour-converted, alpha laid
// over white paper and resampled to width x height, produced on demand in
// rows from top to bottom.  A document's page is drawn at the lower of the
// grid's two resolutions, which the higher one is then resampled from.  Read from one thread only (it may differ from
// the one that made the source).
class PageSource : public RowSource {
public:
    PageSource(const PageInfo &page, const ColourIntake &colour, uint32_t width, uint32_t height);
    // The same for a picture in memory: decoded as the file that holds the
    // same samples would be, so that both give the same rows.
    PageSource(const PictureInMemory &picture, const ColourIntake &colour, uint32_t width, uint32_t height);
    ~PageSource() override;
    PageSource(const PageSource &) = delete;
    PageSource &operator=(const PageSource &) = delete;

    uint32_t Width() const override;
    uint32_t Height() const override;
    // Throws ImageError naming the file (a damaged file shows here, where its
    // pixels are decoded).
    void Read(uint32_t y, uint32_t rows, uint8_t *out) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first page of a picture in sRGB at its own size; alpha is composed
// over white.  Throws ImageError naming the file.
RgbImage ReadImage(const std::filesystem::path &path);

// Resamples to the given size (Lanczos, each axis on its own).
RgbImage Resample(const RgbImage &src, uint32_t width, uint32_t height);

}  // namespace tktool
