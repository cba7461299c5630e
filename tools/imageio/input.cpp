/*
 * Opens picture files, document pages and samples in memory through libvips and hands them out as
 * rows of 8-bit sRGB at a requested size. ListPages reads page headers into PageInfo; a PageSource
 * built from one runs Load, ToSrgb and ToGrid, while samples in memory join the same chain through
 * Wrap. The chain mostly describes work: pixels are produced when PageSource::Read asks its region
 * for rows, so a file error can surface there as well as in the constructor. The library reports
 * trouble as VError, which is turned into ImageError. Files are opened for sequential access, so
 * rows must be taken from top to bottom.
 */
#include "input.h"

#include <lcms2.h>
#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>

#include "image.h"

namespace tktool {

namespace fs = std::filesystem;
using vips::VError;
using vips::VImage;
using vips::VRegion;

namespace {

// A resolution tag outside this range is a placeholder (the library's own
// default is 25.4 dpi), not a statement about the picture.
constexpr double kMinTaggedDpi = 50, kMaxTaggedDpi = 20000;
constexpr double kMmPerInch = 25.4;
// A document's size in pixels when drawn at its own scale.
constexpr double kDocumentDpi = 72;

// Receives the library's warnings from GLib and does nothing with them, which keeps them off the
// error stream.
void DropWarning(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// The library's message without its class prefixes, on one line.
std::string Tidy(const std::string &message) {
    // The error text can hold several lines. If it holds "VipsJpeg: bad marker" twice, the first
    // loses its prefix and is kept, and the second is dropped as a repeat, giving "bad marker".
    std::istringstream in(message);
    std::string line, out;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        // Only a line that begins with Vips is cut, so a colon inside another message stays.
        if (line.rfind("Vips", 0) == 0 && colon != std::string::npos) line = line.substr(colon + 2);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // The search covers the whole result, so a line that is merely part of an earlier, longer
        // one is dropped too.
        if (line.empty() || out.find(line) != std::string::npos) continue;
        out += (out.empty() ? "" : "; ") + line;
    }
    // A failure may leave no text behind; the message still needs something after the file name.
    return out.empty() ? "cannot be read" : out;
}

// libvips appends to its error buffer, so it is emptied before throwing; otherwise the next
// failure would repeat this one's text.
[[noreturn]] void Fail(const fs::path &file, const std::string &why) {
    vips_error_clear();
    throw ImageError(file.string() + ": " + why);
}

[[noreturn]] void Fail(const fs::path &file, const VError &e) { Fail(file, Tidy(e.what())); }

// There is no default case, so a compiler that checks enum switches can point here when an intent
// is added. Perceptual leaves the switch and shares the final return.
VipsIntent ToVips(Intent intent) {
    switch (intent) {
    case Intent::Relative: return VIPS_INTENT_RELATIVE;
    case Intent::Saturation: return VIPS_INTENT_SATURATION;
    case Intent::Absolute: return VIPS_INTENT_ABSOLUTE;
    case Intent::Perceptual: break;
    }
    return VIPS_INTENT_PERCEPTUAL;
}

// The formats the tool reads, by the loader the library picks from the
// file's first bytes.
// The format's name ("jpeg", "tiff", "png", "ppm").
std::string CheckFormat(const fs::path &file) {
    // With an error_code these calls answer false instead of throwing, so a path that cannot be
    // examined ends in the same ImageError as a missing one.
    std::error_code ec;
    if (!fs::exists(file, ec)) Fail(file, "no such file");
    if (fs::is_directory(file, ec)) Fail(file, "is a folder, not an image");
    // Gives the loader's class name, such as VipsForeignLoadJpegFile, or null when no loader
    // accepts the file. Null becomes an empty name, which matches none of the words below and so
    // reaches Fail.
    const char *loader = vips_foreign_find_load(file.string().c_str());
    std::string name = loader ? loader : "";
    // Class names mix upper and lower case, so the name is lowered before the search. The word
    // returned is what StatesResolution compares against.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char *known : {"jpeg", "tiff", "png", "ppm", "pdf", "svg"})
        if (name.find(known) != std::string::npos) return known;
    Fail(file, "not a JPEG, TIFF, PNG or PNM image, nor a PDF or SVG document");
}

// Matches the class name in its mixed case, unlike CheckFormat, which lowers it first. True means
// that the page can be drawn at a chosen scale.
bool IsDocument(const fs::path &file) {
    const char *loader = vips_foreign_find_load(file.string().c_str());
    const std::string name = loader ? loader : "";
    return name.find("Pdf") != std::string::npos || name.find("Svg") != std::string::npos;
}

// Whether the file states the resolution the image library reports: it
// reads 72 dpi into a JPEG whose density has no unit and into a PNG without
// a resolution chunk.
bool StatesResolution(const fs::path &file, const std::string &format, const VImage &image) {
    if (format == "jpeg") return image.get_typeof("resolution-unit") != 0;
    if (format == "png") return PngStatesResolution(file);
    // For the other formats the reported figure is passed on; TaggedDpi still drops implausible
    // values, and ListPages overwrites a document's.
    return true;
}

// A document's page is drawn at `scale` times 72 dpi.
VImage Load(const fs::path &file, int page, int pages, bool sequential, double scale = 1) {
    auto *options = VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR);
    // Sequential access lets a loader stream the file rather than decode it whole beforehand, at
    // the price of taking rows in order.
    if (sequential) options->set("access", VIPS_ACCESS_SEQUENTIAL);
    // The page and scale options are set only when needed, because libvips refuses an option that
    // the chosen loader lacks, as the JPEG loader lacks a page. Without the option a loader opens
    // its first page.
    if (pages > 1) options->set("page", page);
    if (scale != 1) options->set("scale", scale);
    return VImage::new_from_file(file.string().c_str(), options);
}

// An image without the n-pages field counts as one page. The floor of 1 also means that ListPages
// never returns an empty list, which the front() in ReadImage relies on.
int PageCount(const VImage &image) {
    return image.get_typeof("n-pages") ? std::max(1, image.get_int("n-pages")) : 1;
}

std::string ProfileDescription(const VImage &image) {
    if (!image.get_typeof(VIPS_META_ICC_NAME)) return "";
    size_t length = 0;
    // The pointer leads into the image's own metadata, so it is not freed here and must not
    // outlive the image.
    const void *data = image.get_blob(VIPS_META_ICC_NAME, &length);
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(length));
    if (!profile) return "unreadable profile";
    // Zeroed so that a profile without a description leaves an empty text. A fixed phrase then
    // stands in, because an empty result means that there is no profile.
    char text[256] = {0};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text[0] ? text : "embedded profile";
}

// Interpretations not listed are judged by their bands: three or more count as RGB, one or two as
// grey.
std::string ColourSpaceName(VipsInterpretation interpretation, int bands) {
    switch (interpretation) {
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16: return "grey";
    case VIPS_INTERPRETATION_CMYK: return "CMYK";
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABQ:
    case VIPS_INTERPRETATION_LABS: return "Lab";
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB:
    case VIPS_INTERPRETATION_RGB16: return "RGB";
    default: return bands >= 3 ? "RGB" : "grey";
    }
}

int BitsOf(VipsBandFormat format) {
    switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR: return 8;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT: return 16;
    case VIPS_FORMAT_DOUBLE: return 64;
    default: return 32;
    }
}

// The library keeps resolution in pixels per millimetre. 11.811 gives about 300 dpi and is kept; 1
// gives 25.4 dpi, below the lower bound, and yields nullopt.
std::optional<double> TaggedDpi(double pixelsPerMm) {
    const double dpi = pixelsPerMm * kMmPerInch;
    if (dpi < kMinTaggedDpi || dpi > kMaxTaggedDpi) return std::nullopt;
    return dpi;
}

// 8-bit sRGB, three bands, alpha laid over white.
VImage ToSrgb(VImage image, const ColourIntake &colour) {
    // A PNM whose maximum sample value is below its format's full scale.
    if (image.get_typeof("ppm-max-value")) {
        // Samples are stretched to full scale before any colour step, since those take the
        // format's maximum as white. With 8 bits and a maximum of 15 the factor is 255 / 15 = 17,
        // so 15 becomes 255. The cast brings linear's floating-point result back to the original
        // format, and the test for max > 0 avoids a division by zero.
        const int max = image.get_int("ppm-max-value");
        const double full = image.format() == VIPS_FORMAT_USHORT ? 65535 : 255;
        if (max > 0 && max != full)
            image = image.linear(full / max, 0.0).cast(image.format());
    }
    const bool tagged = image.get_typeof(VIPS_META_ICC_NAME) != 0;
    // A given profile switches `embedded` off, which is how it wins over one in the file. With
    // neither, the picture skips this step and is converted by its interpretation below.
    if (colour.inputProfile || tagged) {
        auto *options = VImage::option()
                            ->set("intent", ToVips(colour.intent))
                            ->set("depth", 8)
                            ->set("embedded", !colour.inputProfile);
        if (colour.inputProfile) options->set("input_profile", colour.inputProfile->string().c_str());
        image = image.icc_transform("srgb", options);
    }
    // Catches what had no profile to go through, such as 16-bit, grey or CMYK samples; the result
    // of icc_transform is already 8-bit sRGB.
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    // Comes after the conversion to sRGB, so that 255 in the three bands is white. Flattening also
    // removes the alpha band.
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    // Read copies three bytes a pixel, so a single band is repeated to make three, and surplus
    // bands are cut off below.
    if (image.bands() == 1) image = image.bandjoin({image, image});
    if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
    return image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
}

// Resampled to exactly width x height: Lanczos where it shrinks or grows.
VImage ToGrid(VImage image, uint32_t width, uint32_t height) {
    // An image already at the right size passes through without being filtered.
    if (static_cast<uint32_t>(image.width()) == width && static_cast<uint32_t>(image.height()) == height)
        return image;
    // Each axis has its own factor, as the grid may be finer one way than the other: 600 x 400 to
    // 1200 x 400 scales by 2 and by 1.
    image = image.resize(static_cast<double>(width) / image.width(),
                         VImage::option()
                             ->set("vscale", static_cast<double>(height) / image.height())
                             ->set("kernel", VIPS_KERNEL_LANCZOS3));
    // The library rounds the scaled size itself and may miss the target by a pixel. Edge pixels
    // are then repeated, because callers size their buffers for exactly width x height.
    if (static_cast<uint32_t>(image.width()) != width || static_cast<uint32_t>(image.height()) != height)
        image = image.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                            VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return image;
}

}  // namespace

// call_once makes concurrent callers wait for the first. If the start throws, the flag stays unset
// and the next call tries again.
void StartImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("tintkern")) throw ImageError("cannot start the image library: " + Tidy(vips_error_buffer()));
        // Each page reads its file once, top to bottom: nothing to cache.
        vips_cache_set_max(0);
        // Damaged files are reported as errors, with the file's name.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, DropWarning, nullptr);
    });
}

// Matches whole names in lower case. These are the names IntentName returns, so the two functions
// must change together.
std::optional<Intent> IntentFromName(const std::string &name) {
    if (name == "perceptual") return Intent::Perceptual;
    if (name == "relative") return Intent::Relative;
    if (name == "saturation") return Intent::Saturation;
    if (name == "absolute") return Intent::Absolute;
    return std::nullopt;
}

const char *IntentName(Intent intent) {
    switch (intent) {
    case Intent::Relative: return "relative";
    case Intent::Saturation: return "saturation";
    case Intent::Absolute: return "absolute";
    case Intent::Perceptual: break;
    }
    return "perceptual";
}

// Opening the profile with lcms is the test, and it is closed again at once. libvips is not
// involved, so the library need not be started.
void CheckProfile(const fs::path &profile) {
    std::error_code ec;
    if (!fs::is_regular_file(profile, ec)) throw ImageError(profile.string() + ": no such profile");
    cmsHPROFILE p = cmsOpenProfileFromFile(profile.string().c_str(), "r");
    if (!p) throw ImageError(profile.string() + ": not an ICC profile");
    cmsCloseProfile(p);
}

std::vector<PageInfo> ListPages(const fs::path &file) {
    StartImageLibrary();
    const std::string format = CheckFormat(file);
    std::vector<PageInfo> pages;
    try {
        // The count is known only once a header has been read, so the first page is opened without
        // a page number. That image then serves as page 0 in the loop.
        const VImage first = Load(file, 0, 1, true);
        const int count = PageCount(first);
        const bool document = IsDocument(file);
        for (int p = 0; p < count; ++p) {
            const VImage image = p == 0 ? first : Load(file, p, count, true);
            PageInfo info;
            info.file = file;
            info.page = p;
            info.pages = count;
            info.width = static_cast<uint32_t>(image.width());
            info.height = static_cast<uint32_t>(image.height());
            if (StatesResolution(file, format, image)) {
                info.xdpi = TaggedDpi(image.xres());
                info.ydpi = TaggedDpi(image.yres());
            }
            // Keeps the pair whole: a plausible figure on one axis only is treated as no
            // resolution at all.
            if (!info.xdpi || !info.ydpi) info.xdpi = info.ydpi = std::nullopt;
            info.colourSpace = ColourSpaceName(image.interpretation(), image.bands());
            info.bitsPerSample = BitsOf(image.format());
            info.alpha = image.has_alpha();
            info.profile = ProfileDescription(image);
            info.document = document;
            // Comes after the tag handling in order to replace it: Load drew the page at scale 1,
            // so its width and height are in pixels at 72 dpi.
            if (document) info.xdpi = info.ydpi = kDocumentDpi;
            pages.push_back(info);
        }
    } catch (const VError &e) {
        Fail(file, e);
    }
    return pages;
}

// Wrap derives the buffer size and sample format from these fields without testing them again, so
// the checks here must come first; PageSource calls this before Wrap.
PageInfo PageOf(const PictureInMemory &picture) {
    if (!picture.samples || picture.width == 0 || picture.height == 0)
        throw ImageError(picture.name + ": no pixels");
    if (picture.bands < 1 || picture.bands > 4)
        throw ImageError(picture.name + ": " + std::to_string(picture.bands) +
                         " samples a pixel; grey, grey and alpha, RGB or RGB and alpha are read");
    if (picture.bitsPerSample != 8 && picture.bitsPerSample != 16)
        throw ImageError(picture.name + ": " + std::to_string(picture.bitsPerSample) +
                         " bits a sample; 8 or 16 are read");
    PageInfo info;
    info.file = picture.name;
    info.width = picture.width;
    info.height = picture.height;
    info.colourSpace = picture.bands >= 3 ? "RGB" : "grey";
    info.bitsPerSample = picture.bitsPerSample;
    // Even counts carry alpha: 2 is grey and alpha, 4 is RGB and alpha.
    info.alpha = picture.bands == 2 || picture.bands == 4;
    if (!picture.profile.empty()) {
        cmsHPROFILE profile =
            cmsOpenProfileFromMem(picture.profile.data(), static_cast<cmsUInt32Number>(picture.profile.size()));
        // A bad profile inside a file is merely described as unreadable by ListPages; one handed
        // over by the caller is an error.
        if (!profile) throw ImageError(picture.name + ": the profile given is not an ICC profile");
        char text[256] = {0};
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
        cmsCloseProfile(profile);
        info.profile = text[0] ? text : "embedded profile";
    }
    return info;
}

namespace {

// The picture as the image library holds a file of the same samples: the
// interpretation its PNG reader gives them, the profile as an embedded one.
VImage Wrap(const PictureInMemory &picture) {
    const bool deep = picture.bitsPerSample == 16;
    // The first factor is a size_t, so the product does not wrap at 32 bits. A 100 x 50 RGB
    // picture at 16 bits gives 100 * 50 * 3 * 2 = 30000 bytes.
    const size_t bytes = size_t{picture.width} * picture.height * picture.bands * (deep ? 2 : 1);
    // The library reads the caller's samples in place rather than copying them; the const_cast
    // serves the call's signature.
    VImage image = VImage::new_from_memory(const_cast<void *>(picture.samples), bytes,
                                           static_cast<int>(picture.width), static_cast<int>(picture.height),
                                           picture.bands, deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    const VipsInterpretation interpretation =
        picture.bands >= 3 ? (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)
                           : (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W);
    image = image.copy(VImage::option()->set("interpretation", interpretation));
    if (!picture.profile.empty())
        vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, picture.profile.data(),
                                 picture.profile.size());
    return image;
}

}  // namespace

// Keeps the libvips types out of the header. The region is declared after the image it reads from,
// so it is destroyed first.
struct PageSource::Impl {
    fs::path file;
    VImage image;
    std::unique_ptr<VRegion> region;
};

PageSource::PageSource(const PageInfo &page, const ColourIntake &colour, uint32_t width, uint32_t height)
    : impl_(std::make_unique<Impl>()) {
    StartImageLibrary();
    impl_->file = page.file;
    try {
        // A document is drawn at the smaller factor, so that neither axis exceeds the grid. A 600
        // x 800 page for a 2500 x 6667 grid has factors of about 4.17 and 8.33; it is drawn at
        // 4.17, and ToGrid then stretches its height.
        double scale = 1;
        if (page.document && page.width && page.height)
            scale = std::min(static_cast<double>(width) / page.width, static_cast<double>(height) / page.height);
        impl_->image =
            ToGrid(ToSrgb(Load(page.file, page.page, page.pages, true, scale), colour), width, height);
    } catch (const VError &e) {
        Fail(page.file, e);
    }
}

PageSource::PageSource(const PictureInMemory &picture, const ColourIntake &colour, uint32_t width,
                       uint32_t height)
    : impl_(std::make_unique<Impl>()) {
    StartImageLibrary();
    // PageOf is called for its checks as much as for the name; it throws before the samples are
    // touched.
    impl_->file = PageOf(picture).file;
    try {
        impl_->image = ToGrid(ToSrgb(Wrap(picture), colour), width, height);
    } catch (const VError &e) {
        Fail(impl_->file, e);
    }
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
PageSource::~PageSource() = default;

uint32_t PageSource::Width() const { return static_cast<uint32_t>(impl_->image.width()); }
uint32_t PageSource::Height() const { return static_cast<uint32_t>(impl_->image.height()); }

// One copy spans all the rows, which relies on the image storing them without gaps. The caller
// keeps y + rows within the height.
void ImageRows::Read(uint32_t y, uint32_t rows, uint8_t *out) {
    std::memcpy(out, image_.Row(y), size_t{rows} * image_.width * 3);
}

void PageSource::Read(uint32_t y, uint32_t rows, uint8_t *out) {
    const uint32_t w = Width();
    try {
        // A region belongs to the thread that made it: the one that reads.
        if (!impl_->region) impl_->region = std::make_unique<VRegion>(impl_->image.region());
        // The pipeline runs here: the library decodes, converts and resamples what these rows
        // need.
        impl_->region->prepare(0, static_cast<int>(y), static_cast<int>(w), static_cast<int>(rows));
    } catch (const VError &e) {
        Fail(impl_->file, e);
    }
    const size_t rowBytes = size_t{w} * 3;
    // Lines in a region may lie further apart than rowBytes, so each is located and copied on its
    // own.
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(out + r * rowBytes, impl_->region->addr(0, static_cast<int>(y + r)), rowBytes);
}

// Asks for the page's own size, so pixels are not resampled and a document comes out at 72 dpi.
RgbImage ReadImage(const fs::path &path) {
    const PageInfo page = ListPages(path).front();
    PageSource source(page, ColourIntake{}, page.width, page.height);
    RgbImage out;
    out.width = page.width;
    out.height = page.height;
    out.pixels.resize(size_t{out.width} * out.height * 3);
    source.Read(0, out.height, out.pixels.data());
    return out;
}

RgbImage Resample(const RgbImage &src, uint32_t width, uint32_t height) {
    // A source side of zero would divide by zero in the scale factors.
    if (src.width == 0 || src.height == 0 || width == 0 || height == 0) throw ImageError("resample: empty image");
    StartImageLibrary();
    try {
        // Wraps the source pixels without copying them. The resize is worked out in
        // write_to_memory, while `src` is still alive.
        vips::VImage in = vips::VImage::new_from_memory(const_cast<uint8_t *>(src.pixels.data()), src.pixels.size(),
                                                        static_cast<int>(src.width), static_cast<int>(src.height), 3,
                                                        VIPS_FORMAT_UCHAR);
        vips::VImage out = in.resize(static_cast<double>(width) / src.width,
                                     vips::VImage::option()
                                         ->set("vscale", static_cast<double>(height) / src.height)
                                         ->set("kernel", VIPS_KERNEL_LANCZOS3));
        if (static_cast<uint32_t>(out.width()) != width || static_cast<uint32_t>(out.height()) != height)
            out = out.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                            vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        RgbImage dst;
        dst.width = width;
        dst.height = height;
        dst.pixels.resize(size_t{width} * height * 3);
        size_t bytes = 0;
        // The library allocates this buffer and g_free releases it. The destination is sized
        // beforehand so that nothing between the two calls can throw.
        void *data = out.write_to_memory(&bytes);
        std::memcpy(dst.pixels.data(), data, std::min(bytes, dst.pixels.size()));
        g_free(data);
        return dst;
    } catch (const vips::VError &e) {
        vips_error_clear();
        throw ImageError(std::string("resample: ") + e.what());
    }
}

}  // namespace tktool
