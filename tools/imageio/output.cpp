/*
 * Writes planes of dots row by row into memory, into one PNG per plane or into one TIFF with a
 * page per plane, and reads such TIFF pages back as one code per byte. AddRow receives one row of
 * all planes in a single buffer, each plane planeStride bytes after the one before. Files are
 * written under temporary names handed out by PendingFiles and take their final names in Commit.
 * The order is therefore AddRow for each row, then Finish, which completes the files, and only
 * then Commit; without a Commit the temporary files are removed.
 */
#include "output.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace tktool {

namespace fs = std::filesystem;

// ---- pending files ---------------------------------------------------------------

PendingFiles::~PendingFiles() {
    // After a commit the temporary names no longer exist. Otherwise they are removed with errors
    // ignored, since a destructor must not throw and some files may never have been created.
    if (committed_) return;
    std::error_code ec;
    for (const auto &[temp, final] : files_) fs::remove(temp, ec);
}

// Registers a final path and returns the temporary one to write to. For page.tif in process 1234
// that is .page.tif.1234.partial, in the same folder, so that the later rename stays within one
// file system. The same final path added twice would get the same temporary name.
fs::path PendingFiles::Add(const fs::path &final) {
    // Built by appending: GCC 12 at -O3 sees a false overlap in chained operator+.
    std::string name = ".";
    name += final.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += ".partial";
    fs::path temp = final.parent_path() / name;
    files_.emplace_back(temp, final);
    return temp;
}

// Renames in the order of adding. When the third of three renames fails, the first two final files
// are removed again and the destructor clears the third's temporary file, because committed_ is
// still false.
void PendingFiles::Commit() {
    for (size_t i = 0; i < files_.size(); ++i) {
        std::error_code ec;
        fs::rename(files_[i].first, files_[i].second, ec);
        if (!ec) continue;
        // The files not yet renamed go with the object; those renamed go now.
        std::error_code ignored;
        for (size_t k = 0; k < i; ++k) fs::remove(files_[k].second, ignored);
        throw ImageError(files_[i].second.string() + ": cannot put the finished file in place: " + ec.message());
    }
    committed_ = true;
}

namespace {

// Rounds up to whole bytes: 10 pixels of 2 bits are 20 bits, (20 + 7) / 8 = 3 bytes. Widening the
// width first keeps the product from wrapping.
size_t PackedBytes(uint32_t width, int bits) { return (size_t{width} * bits + 7) / 8; }

// ---- PNG planes ------------------------------------------------------------------

class MemoryPlaneWriter : public PlaneWriter {
public:
    // Keeps a reference, so the planes must outlive the writer, and their size and depth must be
    // set before it is made.
    explicit MemoryPlaneWriter(DotPlanes &planes)
        : planes_(planes), rowBytes_((size_t{planes.width} * planes.bits + 7) / 8) {}
    void AddRow(const uint8_t *row, size_t planeStride) override {
        // The check comes before the copy, which would otherwise write past the last row of the
        // planes.
        if (y_ >= planes_.height) throw ImageError("more rows of dots than the page has");
        for (uint32_t p = 0; p < planes_.count; ++p)
            std::memcpy(planes_.Row(p, y_), row + p * planeStride, rowBytes_);
        ++y_;
    }
    void Finish() override {}

private:
    DotPlanes &planes_;
    size_t rowBytes_;
    uint32_t y_ = 0;
};

// Feeds one PngRowWriter per plane. The numbers in planes_ and the writers in writers_ run in
// parallel: entry i of one belongs to entry i of the other.
class PngPlaneWriter : public PlaneWriter {
public:
    PngPlaneWriter(const fs::path &dir, const std::vector<PlaneName> &planes, uint32_t width, uint32_t height, int bits,
                   Dpi dpi, PendingFiles &pending, std::vector<std::string> &files)
        : rowBytes_(PackedBytes(width, bits)), flipped_(rowBytes_) {
        for (const auto &p : planes) {
            const std::string name = "plane" + std::to_string(p.plane) + "-" + p.file + ".png";
            planes_.push_back(p.plane);
            writers_.push_back(
                std::make_unique<PngRowWriter>(pending.Add(dir / name), width, height, bits, 1, kFastPng, false, dpi));
            // Records the final name without its folder, while the writer works on the temporary
            // path.
            files.push_back(name);
        }
    }
    // In a grey PNG the highest value is white, so the bits are inverted: a 2-bit code of 00 is
    // written as 11. `flipped_` is reused for each plane in turn, which works because Write has
    // finished with a row before the next is prepared.
    void AddRow(const uint8_t *row, size_t planeStride) override {
        for (size_t i = 0; i < writers_.size(); ++i) {
            const uint8_t *src = row + planes_[i] * planeStride;
            // White where there is no dot.
            for (size_t b = 0; b < rowBytes_; ++b) flipped_[b] = static_cast<uint8_t>(~src[b]);
            writers_[i]->Write(flipped_.data());
        }
    }
    void Finish() override {
        for (auto &w : writers_) w->Close();
    }

private:
    // Declared before flipped_, whose size is initialised from it; members are initialised in
    // order of declaration.
    size_t rowBytes_;
    std::vector<uint8_t> flipped_;
    std::vector<uint32_t> planes_;
    std::vector<std::unique_ptr<PngRowWriter>> writers_;
};

// ---- TIFF ------------------------------------------------------------------------

constexpr uint32_t kStripRows = 64;
constexpr int kDeflateLevel = 1;  // the dots barely compress further; speed matters more

struct TiffMessage {
    char text[256] = {0};
};

// Called by libtiff with the TiffMessage registered in TiffFile. A later error replaces an earlier
// one, and long text is cut to fit. Returning 1 marks the error as handled, so that libtiff does
// not print it as well.
int KeepTiffError(TIFF *, void *user, const char *, const char *fmt, va_list ap) {
    auto *m = static_cast<TiffMessage *>(user);
    std::vsnprintf(m->text, sizeof m->text, fmt, ap);
    return 1;
}
int IgnoreTiffWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// A TIFF handle whose errors are kept with it rather than printed.
class TiffFile {
public:
    // libtiff keeps the address of message_ for as long as the handle is open, so the object must
    // stay where it is; that is why it cannot be copied. The options can be freed right after the
    // open, which takes over what it needs.
    TiffFile(const fs::path &path, const char *mode) : path_(path) {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, &message_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
        tiff_ = TIFFOpenExt(path.string().c_str(), mode, options);
        TIFFOpenOptionsFree(options);
        if (!tiff_) Fail("cannot open");
    }
    ~TiffFile() {
        if (tiff_) TIFFClose(tiff_);
    }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *Get() const { return tiff_; }
    void Check(bool ok, const char *what) const {
        if (!ok) Fail(what);
    }
    // Adds libtiff's own text when there is one, in the form "path: TIFF strip write failed:
    // reason".
    [[noreturn]] void Fail(const char *what) const {
        throw ImageError(path_.string() + ": TIFF " + what + (message_.text[0] ? std::string(": ") + message_.text : ""));
    }
    // The member is cleared before closing, so the destructor does not close the handle a second
    // time.
    void Close() {
        TIFF *t = tiff_;
        tiff_ = nullptr;
        TIFFClose(t);
    }

private:
    fs::path path_;
    TiffMessage message_;
    TIFF *tiff_ = nullptr;
};

struct PageTags {
    uint32_t width, height;
    int bits;
    uint32_t xdpi, ydpi;
    std::string name;
    uint16_t page, pages;
};

// Applied both to a plane's own file and to its page in the final TIFF. The two must agree on
// size, depth, compression and rows per strip, because Finish copies compressed strips unchanged.
// MINISWHITE makes code 0 white, so the rows need no inverting as they do for PNG.
void SetPageTags(const TiffFile &t, const PageTags &p) {
    TIFF *tif = t.Get();
    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(p.bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t{1}) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kStripRows) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(p.xdpi)) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(p.ydpi)) &&
              TIFFSetField(tif, TIFFTAG_PAGENAME, p.name.c_str()) &&
              TIFFSetField(tif, TIFFTAG_PAGENUMBER, p.page, p.pages) &&
              TIFFSetField(tif, TIFFTAG_SOFTWARE, "tintkern");
    t.Check(ok, "tags not accepted");
}

// Rows of all planes arrive together, but a TIFF is written page after page. Each plane therefore
// collects strips in a file of its own, and Finish joins these files into the target.
class TiffPlaneWriter : public PlaneWriter {
public:
    TiffPlaneWriter(const fs::path &file, const std::vector<PlaneName> &planes, uint32_t width, uint32_t height,
                    int bits, uint32_t xdpi, uint32_t ydpi, PendingFiles &pending)
        : height_(height), rowBytes_(PackedBytes(width, bits)), target_(pending.Add(file)) {
        for (size_t i = 0; i < planes.size(); ++i) {
            Page page;
            page.plane = planes[i].plane;
            page.tags = {width, height, bits, xdpi, ydpi, planes[i].ink, static_cast<uint16_t>(i),
                         static_cast<uint16_t>(planes.size())};
            // The page files sit beside the target with the page index added, ending in
            // .partial.0, .partial.1 and so on. PendingFiles does not know them; the destructor
            // removes them.
            page.path = target_.string() + "." + std::to_string(i);
            page.strip.resize(rowBytes_ * kStripRows);
            pages_.push_back(std::move(page));
        }
        for (auto &p : pages_) {
            p.file = std::make_unique<TiffFile>(p.path, "w");
            SetPageTags(*p.file, p.tags);
            // This setting belongs to the deflate codec, so it must follow the compression tag set
            // in SetPageTags.
            TIFFSetField(p.file->Get(), TIFFTAG_ZIPQUALITY, kDeflateLevel);
        }
    }
    // Closes each page file before removing it, whether or not Finish was reached. The target
    // itself is left to PendingFiles.
    ~TiffPlaneWriter() override {
        std::error_code ec;
        for (auto &p : pages_) {
            p.file.reset();
            fs::remove(p.path, ec);
        }
    }

    void AddRow(const uint8_t *row, size_t planeStride) override {
        const uint32_t inStrip = y_ % kStripRows;
        for (auto &p : pages_) std::memcpy(p.strip.data() + inStrip * rowBytes_, row + p.plane * planeStride, rowBytes_);
        ++y_;
        // A strip goes out when full or at the last row. With 100 rows, row 63 completes a strip
        // of 64, and row 99, at position 35, sends the remaining 36.
        if (y_ % kStripRows == 0 || y_ == height_) WriteStrips(inStrip + 1);
    }

    void Finish() override {
        if (y_ != height_) throw ImageError(target_.string() + ": TIFF ended before its last row");
        // Closing writes out each file's directory, without which it could not be opened for
        // reading below.
        for (auto &p : pages_) p.file->Close();
        TiffFile out(target_, "w");
        std::vector<uint8_t> raw;
        for (auto &p : pages_) {
            TiffFile in(p.path, "r");
            SetPageTags(out, p.tags);
            const uint32_t strips = TIFFNumberOfStrips(in.Get());
            for (uint32_t s = 0; s < strips; ++s) {
                // Strips are moved in compressed form, so nothing is inflated or deflated again
                // and one strip at a time is held in memory.
                const uint64_t size = TIFFGetStrileByteCount(in.Get(), s);
                raw.resize(size);
                in.Check(TIFFReadRawStrip(in.Get(), s, raw.data(), static_cast<tmsize_t>(size)) ==
                             static_cast<tmsize_t>(size),
                         "strip read failed");
                out.Check(TIFFWriteRawStrip(out.Get(), s, raw.data(), static_cast<tmsize_t>(size)) ==
                              static_cast<tmsize_t>(size),
                          "strip write failed");
            }
            // Ends the current page and starts an empty one, so the pages follow the order of the
            // planes given.
            out.Check(TIFFWriteDirectory(out.Get()) == 1, "page write failed");
        }
        out.Close();
    }

private:
    struct Page {
        // The plane's position in the row buffer, which may differ from its page number.
        uint32_t plane = 0;
        PageTags tags{};
        fs::path path;
        std::vector<uint8_t> strip;
        // Held by pointer so that a Page can be moved while the TiffFile, whose message libtiff
        // points to, stays in place.
        std::unique_ptr<TiffFile> file;
    };

    void WriteStrips(uint32_t rows) {
        // y_ already counts the row just added, hence the minus one: 64 gives strip 0 and 100
        // gives strip 1.
        const uint32_t strip = (y_ - 1) / kStripRows;
        for (auto &p : pages_)
            p.file->Check(TIFFWriteEncodedStrip(p.file->Get(), strip, p.strip.data(),
                                                static_cast<tmsize_t>(rows * rowBytes_)) >= 0,
                          "strip write failed");
    }

    uint32_t height_;
    size_t rowBytes_;
    fs::path target_;
    uint32_t y_ = 0;
    std::vector<Page> pages_;
};

}  // namespace

std::unique_ptr<PlaneWriter> MemoryPlanes(DotPlanes &planes) { return std::make_unique<MemoryPlaneWriter>(planes); }

std::unique_ptr<PlaneWriter> PngPlanes(const fs::path &dir, const std::vector<PlaneName> &planes, uint32_t width,
                                       uint32_t height, int bits, Dpi dpi, PendingFiles &pending,
                                       std::vector<std::string> &files) {
    return std::make_unique<PngPlaneWriter>(dir, planes, width, height, bits, dpi, pending, files);
}

std::unique_ptr<PlaneWriter> TiffPlanes(const fs::path &file, const std::vector<PlaneName> &planes, uint32_t width,
                                        uint32_t height, int bits, uint32_t xdpi, uint32_t ydpi,
                                        PendingFiles &pending) {
    return std::make_unique<TiffPlaneWriter>(file, planes, width, height, bits, xdpi, ydpi, pending);
}

std::vector<TiffSeparation> ReadTiffSeparations(const fs::path &file) {
    std::vector<TiffSeparation> out;
    TiffFile in(file, "r");
    TIFF *tif = in.Get();
    // Opening the file has already loaded its first page, so the body runs before the first move
    // to another.
    do {
        TiffSeparation s;
        uint16_t bits = 0;
        float xres = 0, yres = 0;
        char *name = nullptr;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) s.xdpi = xres;
        if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) s.ydpi = yres;
        // The text belongs to libtiff, so it is copied before the next directory is read.
        if (TIFFGetField(tif, TIFFTAG_PAGENAME, &name) && name) s.name = name;
        s.bits = bits;
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
        s.codes.reserve(size_t{s.width} * s.height);
        for (uint32_t y = 0; y < s.height; ++y) {
            in.Check(TIFFReadScanline(tif, line.data(), y) == 1, "row read failed");
            for (uint32_t x = 0; x < s.width; ++x) {
                // The first pixel is in the high bits. At 2 bits, pixel 5 starts at bit 10: byte
                // 1, offset 2, so the shift is 8 - 2 - 2 = 4 and the mask 3. This holds for depths
                // of 1, 2, 4 and 8, where a pixel never straddles two bytes.
                const int shift = 8 - bits - static_cast<int>((x * bits) % 8);
                s.codes.push_back(static_cast<uint8_t>((line[x * bits / 8] >> shift) & ((1 << bits) - 1)));
            }
        }
        out.push_back(std::move(s));
    } while (TIFFReadDirectory(tif));
    return out;
}

}  // namespace tktool
