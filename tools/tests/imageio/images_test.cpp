// Pictures in: each format and depth the tool reads, the colour profiles that
// come with them, and whole jobs through `tintkern screen`.  Every fixture is
// made here, through the image library, at a few pixels.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "commands.h"
#include "dot_planes.h"
#include "host.h"
#include "image.h"
#include "input.h"
#include "measure.h"
#include "output.h"
#include "page_stream.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

using Rgb = std::array<int, 3>;

// A picture of `pixels` (band values, row by row) in the given
// interpretation and format.
VImage Picture(int width, int height, int bands, const std::vector<double> &pixels,
               VipsInterpretation interpretation, VipsBandFormat format) {
    StartImageLibrary();
    std::vector<double> data(pixels);
    const VImage image = VImage::new_from_memory(data.data(), data.size() * sizeof(double), width, height, bands,
                                                 VIPS_FORMAT_DOUBLE)
                             .cast(format);
    // The picture owns its pixels from here on.
    size_t size = 0;
    void *owned = image.write_to_memory(&size);
    return VImage::new_from_memory_steal(owned, size, width, height, bands, format)
        .copy(VImage::option()->set("interpretation", interpretation));
}

VImage WithProfile(const VImage &image, const std::vector<uint8_t> &profile) {
    VImage tagged = image.copy();
    vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
    return tagged;
}

Rgb PixelOf(const RgbImage &image, uint32_t x, uint32_t y) {
    const uint8_t *p = image.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

void ExpectNear(const Rgb &got, const Rgb &want, int tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

// Each format and depth decodes to the same sRGB: an orange pixel and a
// half-transparent one (alpha laid over white paper), or their grey.
TEST(Input, ReadsEachFormatAndDepth) {
    const testing::ScratchDir scratch("formats");
    const fs::path dir = scratch.Path();
    const std::vector<double> rgb8 = {200, 100, 50, 20, 40, 60};
    const std::vector<double> rgba8 = {200, 100, 50, 255, 0, 0, 0, 128};
    const std::vector<double> rgb16 = {200 * 257, 100 * 257, 50 * 257, 20 * 257, 40 * 257, 60 * 257};
    const std::vector<double> grey16 = {150 * 257, 30 * 257};
    struct Case {
        std::string file;
        VImage picture;
        const char *saveOptions;
        Rgb first, second;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb.jpg", Picture(2, 1, 3, rgb8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "[Q=100]",
         {200, 100, 50}, {20, 40, 60}, 12},
        {"grey.jpg", Picture(2, 1, 1, {150, 30}, VIPS_INTERPRETATION_B_W, VIPS_FORMAT_UCHAR), "[Q=100]",
         {150, 150, 150}, {30, 30, 30}, 2},
        {"rgb8.png", Picture(2, 1, 3, rgb8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "", {200, 100, 50},
         {20, 40, 60}, 0},
        {"rgb16.png", Picture(2, 1, 3, rgb16, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT), "", {200, 100, 50},
         {20, 40, 60}, 0},
        {"grey16.png", Picture(2, 1, 1, grey16, VIPS_INTERPRETATION_GREY16, VIPS_FORMAT_USHORT), "",
         {150, 150, 150}, {30, 30, 30}, 0},
        {"alpha.png", Picture(2, 1, 4, rgba8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "", {200, 100, 50},
         {127, 127, 127}, 1},
        {"palette.png", Picture(2, 1, 3, rgb8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "[palette]",
         {200, 100, 50}, {20, 40, 60}, 2},
        {"rgb8.tif", Picture(2, 1, 3, rgb8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "", {200, 100, 50},
         {20, 40, 60}, 0},
        {"rgb16.tif", Picture(2, 1, 3, rgb16, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT), "", {200, 100, 50},
         {20, 40, 60}, 0},
        {"grey16.tif", Picture(2, 1, 1, grey16, VIPS_INTERPRETATION_GREY16, VIPS_FORMAT_USHORT), "",
         {150, 150, 150}, {30, 30, 30}, 0},
        {"rgba.tif", Picture(2, 1, 4, rgba8, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR), "", {200, 100, 50},
         {127, 127, 127}, 1},
        {"rgb16.ppm", Picture(2, 1, 3, rgb16, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT), "", {200, 100, 50},
         {20, 40, 60}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        c.picture.write_to_file((path.string() + c.saveOptions).c_str());
        const auto pages = ListPages(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width, 2u);
        const RgbImage image = ReadImage(path);
        ASSERT_EQ(image.width, 2u);
        ASSERT_EQ(image.height, 1u);
        ExpectNear(PixelOf(image, 0, 0), c.first, c.tolerance);
        ExpectNear(PixelOf(image, 1, 0), c.second, c.tolerance);
    }
}

// A CMYK TIFF without a profile goes through a generic press profile: no ink
// is paper white, full black is dark.
TEST(Input, ReadsUntaggedCmyk) {
    const testing::ScratchDir scratch("cmyk");
    const fs::path path = scratch.Path() / "cmyk.tif";
    Picture(2, 1, 4, {0, 0, 0, 0, 0, 0, 0, 255}, VIPS_INTERPRETATION_CMYK, VIPS_FORMAT_UCHAR)
        .write_to_file(path.string().c_str());
    EXPECT_EQ(ListPages(path)[0].colourSpace, "CMYK");
    const RgbImage image = ReadImage(path);
    for (int c : PixelOf(image, 0, 0)) EXPECT_GE(c, 235);
    for (int c : PixelOf(image, 1, 0)) EXPECT_LE(c, 70);
}

TEST(Input, ResolutionTagsAndPages) {
    const testing::ScratchDir scratch("tags");
    const fs::path dir = scratch.Path();
    const VImage grey = Picture(3, 2, 1, {0, 50, 100, 150, 200, 250}, VIPS_INTERPRETATION_B_W, VIPS_FORMAT_UCHAR);
    grey.copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4))
        .write_to_file((dir / "tagged.tif").string().c_str());
    grey.write_to_file((dir / "untagged.png").string().c_str());
    // Three pages of one TIFF, each a grey of its own.
    VImage pages = Picture(3, 6, 1, {10, 10, 10, 10, 10, 10, 90, 90, 90, 90, 90, 90, 170, 170, 170, 170, 170, 170},
                           VIPS_INTERPRETATION_B_W, VIPS_FORMAT_UCHAR)
                       .copy();
    pages.set("page-height", 2);
    pages.write_to_file((dir / "pages.tif").string().c_str());

    const auto tagged = ListPages(dir / "tagged.tif");
    ASSERT_TRUE(tagged[0].xdpi.has_value());
    EXPECT_NEAR(*tagged[0].xdpi, 300, 0.5);
    EXPECT_NEAR(*tagged[0].ydpi, 150, 0.5);
    EXPECT_FALSE(ListPages(dir / "untagged.png")[0].xdpi.has_value());

    const auto three = ListPages(dir / "pages.tif");
    ASSERT_EQ(three.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(three[p].page, p);
        EXPECT_EQ(three[p].height, 2u);
        PageSource source(three[p], ColourIntake{}, 3, 2);
        std::vector<uint8_t> rows(3 * 3 * 2);
        source.Read(0, 2, rows.data());
        EXPECT_EQ(rows[0], 10 + 80 * p);
    }
}

// ---- colour management -----------------------------------------------------------

std::vector<uint8_t> AdobeRgbProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    std::vector<uint8_t> bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

// Adobe RGB (1998) to sRGB through XYZ, both on D65: the published matrices.
Rgb AdobeToSrgb(const Rgb &adobe) {
    static const double toXyz[3][3] = {{0.5767309, 0.1855540, 0.1881852},
                                       {0.2973769, 0.6273491, 0.0752741},
                                       {0.0270343, 0.0706872, 0.9911085}};
    static const double toSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                        {-0.9692660, 1.8760108, 0.0415560},
                                        {0.0556434, -0.2040259, 1.0572252}};
    double linear[3], xyz[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) linear[c] = std::pow(adobe[c] / 255.0, 563.0 / 256.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) xyz[r] += toXyz[r][c] * linear[c];
    Rgb out;
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int c = 0; c < 3; ++c) v += toSrgb[r][c] * xyz[c];
        EXPECT_GE(v, 0.0) << "test colour outside sRGB";
        EXPECT_LE(v, 1.0) << "test colour outside sRGB";
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out[r] = static_cast<int>(std::lround(255 * v));
    }
    return out;
}

// Pixels tagged Adobe RGB come out as the same colours in sRGB, within two
// levels of 255 (the 8-bit transform's rounding), whether the profile is
// embedded or given for an untagged file; untagged pixels are taken as sRGB.
TEST(Input, AdobeRgbPixelsBecomeTheirSrgbValues) {
    const testing::ScratchDir scratch("adobe");
    const fs::path dir = scratch.Path();
    const std::vector<Rgb> colours = {{200, 120, 80}, {100, 150, 200}, {120, 170, 100}, {128, 128, 128}};
    std::vector<double> values;
    for (const auto &c : colours) values.insert(values.end(), c.begin(), c.end());
    const VImage untagged = Picture(4, 1, 3, values, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR);
    const std::vector<uint8_t> profile = AdobeRgbProfile();
    WithProfile(untagged, profile).write_to_file((dir / "adobe.png").string().c_str());
    untagged.write_to_file((dir / "plain.png").string().c_str());
    {
        std::ofstream f(dir / "adobe.icc", std::ios::binary);
        f.write(reinterpret_cast<const char *>(profile.data()), static_cast<std::streamsize>(profile.size()));
    }
    const auto read = [](const fs::path &file, const ColourIntake &intake) {
        const PageInfo page = ListPages(file)[0];
        PageSource source(page, intake, page.width, page.height);
        RgbImage out;
        out.width = page.width;
        out.height = page.height;
        out.pixels.resize(size_t{out.width} * out.height * 3);
        source.Read(0, out.height, out.pixels.data());
        return out;
    };
    EXPECT_FALSE(ListPages(dir / "adobe.png")[0].profile.empty());
    ColourIntake given;
    given.inputProfile = dir / "adobe.icc";
    const RgbImage embedded = read(dir / "adobe.png", ColourIntake{});
    const RgbImage overridden = read(dir / "plain.png", given);
    const RgbImage plain = read(dir / "plain.png", ColourIntake{});
    for (uint32_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        const Rgb want = AdobeToSrgb(colours[i]);
        ExpectNear(PixelOf(embedded, i, 0), want, 2);
        ExpectNear(PixelOf(overridden, i, 0), want, 2);
        ExpectNear(PixelOf(plain, i, 0), colours[i], 0);
    }
    // The colours chosen tell the two spaces apart.
    EXPECT_GT(std::abs(AdobeToSrgb(colours[2])[0] - colours[2][0]), 20);
}

// ---- whole jobs --------------------------------------------------------------------

Bytes FileBytes(const fs::path &p) { return ReadFileBytes(p); }

// Every file of a job's output folder but the reports (they carry timings).
std::map<std::string, Bytes> Results(const fs::path &dir) {
    std::map<std::string, Bytes> out;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "run.json")
            out[fs::relative(e.path(), dir).string()] = FileBytes(e.path());
    return out;
}

std::string Store() { return " --store " + testing::TestStore(); }

// A smooth colour picture of a few dozen pixels.
VImage Gradient(int width, int height, int shift) {
    std::vector<double> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            v.push_back((x * 255) / width);
            v.push_back((y * 255) / height);
            v.push_back((shift * 60 + x + y) % 256);
        }
    return Picture(width, height, 3, v, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR);
}

// The pages of a multi-page TIFF come out the same whether one worker
// screens them or two, and each page the same as when screened alone: every
// page starts the band mode's generator afresh.
TEST(Jobs, MultiPageTiffIsTheSameOnOneOrTwoWorkers) {
    const testing::ScratchDir scratch("multipage");
    const fs::path dir = scratch.Path();
    VImage joined = Gradient(24, 16, 0).join(Gradient(24, 16, 1), VIPS_DIRECTION_VERTICAL)
                        .join(Gradient(24, 16, 2), VIPS_DIRECTION_VERTICAL)
                        .copy();
    joined.set("page-height", 16);
    joined.write_to_file((dir / "scan.tif").string().c_str());
    Gradient(24, 16, 2).write_to_file((dir / "third.tif").string().c_str());
    const std::string common = " --mode 7 --res 1440x720 --width 0.4" + Store();
    const auto one = testing::RunTool("screen " + (dir / "scan.tif").string() + common + " --jobs 1 --out " +
                                      (dir / "one").string());
    ASSERT_EQ(one.exitCode, 0) << one.out;
    const auto two = testing::RunTool("screen " + (dir / "scan.tif").string() + common + " --jobs 2 --out " +
                                      (dir / "two").string());
    ASSERT_EQ(two.exitCode, 0) << two.out;
    const auto alone = testing::RunTool("screen " + (dir / "third.tif").string() + common + " --out " +
                                        (dir / "alone").string());
    ASSERT_EQ(alone.exitCode, 0) << alone.out;

    const auto a = Results(dir / "one"), b = Results(dir / "two");
    EXPECT_EQ(a.size(), 3u * 8u);  // a folder per page: a PNG per ink and the preview
    EXPECT_TRUE(a == b);
    for (const auto &[name, bytes] : Results(dir / "alone")) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(a.count("scan-p3/" + name));
        EXPECT_TRUE(a.at("scan-p3/" + name) == bytes);
    }
    EXPECT_TRUE(fs::exists(dir / "one" / "scan-p1" / "run.json"));
    // Viewers are told the preview is sRGB.
    const Bytes preview = a.at("scan-p1/preview.png");
    const std::string chunk = "sRGB";
    EXPECT_NE(std::search(preview.begin(), preview.end(), chunk.begin(), chunk.end()), preview.end());
}

// The TIFF of the separations holds the same dots as the PNG planes, a page
// per ink named by it, with the print resolution.
TEST(Jobs, TiffSeparationsMatchThePngPlanes) {
    const testing::ScratchDir scratch("separations");
    const fs::path dir = scratch.Path();
    Gradient(30, 20, 0).write_to_file((dir / "pic.png").string().c_str());
    for (const char *mode : {"7", "8-mono"}) {
        SCOPED_TRACE(mode);
        const std::string common = " --res 1440x720 --width 0.4 --mode " + std::string(mode) + Store();
        const fs::path png = dir / (std::string("png-") + mode), tiff = dir / (std::string("tiff-") + mode);
        ASSERT_EQ(testing::RunTool("screen " + (dir / "pic.png").string() + common + " --out " + png.string())
                      .exitCode,
                  0);
        const auto run = testing::RunTool("screen " + (dir / "pic.png").string() + common + " --planes tiff --out " +
                                          tiff.string());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const auto pages = ReadTiffSeparations(tiff / "separations.tif");
        std::vector<fs::path> planes;
        for (const auto &e : fs::directory_iterator(png))
            if (e.path().filename().string().rfind("plane", 0) == 0) planes.push_back(e.path());
        std::sort(planes.begin(), planes.end());
        ASSERT_EQ(pages.size(), planes.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            const GreyImage plane = ReadPngGrey(planes[i]);
            std::string ink = pages[i].name;
            std::replace(ink.begin(), ink.end(), ' ', '-');
            EXPECT_NE(planes[i].filename().string().find(ink), std::string::npos) << pages[i].name;
            EXPECT_EQ(pages[i].bits, plane.bitDepth);
            EXPECT_EQ(pages[i].xdpi, 1440);
            EXPECT_EQ(pages[i].ydpi, 720);
            ASSERT_EQ(pages[i].codes.size(), plane.pixels.size());
            const int top = (1 << plane.bitDepth) - 1;
            size_t differing = 0;
            for (size_t k = 0; k < plane.pixels.size(); ++k) differing += pages[i].codes[k] != top - plane.pixels[k];
            EXPECT_EQ(differing, 0u);
        }
    }
}

// The fidelity figures measured as the page streams by equal those measured
// on the whole page and its dots afterwards, to the last bit: colour and
// monochrome, on a picture with flat white and black areas (runs of equal
// cells) beside a gradient.  The page's wall time covers all of its parts.
TEST(Jobs, StreamedFidelityEqualsTheWholePageMeasure) {
    const testing::ScratchDir scratch("fidelity");
    const fs::path dir = scratch.Path();
    std::vector<double> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool white = y < 6, black = x >= 28 && y >= 18;
            pixels.push_back(white ? 255 : black ? 0 : (x * 255) / 40);
            pixels.push_back(white ? 255 : black ? 0 : (y * 255) / 30);
            pixels.push_back(white ? 255 : black ? 0 : (60 + x + y) % 256);
        }
    Picture(40, 30, 3, pixels, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR)
        .write_to_file((dir / "pic.png").string().c_str());
    for (const char *mode : {"7", "6", "8-mono"}) {
        SCOPED_TRACE(mode);
        const fs::path out = dir / mode;
        const auto run = testing::RunTool("screen " + (dir / "pic.png").string() + " --res 720x720 --width 0.5 --mode " +
                                          mode + " --out " + out.string() + Store());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("fidelity: dE00 mean"), std::string::npos) << run.out;
        const Bytes text = ReadFileBytes(out / "run.json");
        const Json report = Json::parse(text.begin(), text.end());
        const uint32_t w = report["dots"][0], h = report["dots"][1];
        const double wall = report["wallSeconds"];
        const Json &parts = report["wallParts"];
        EXPECT_GE(wall, parts["setUp"].get<double>() + parts["stream"].get<double>() + parts["finish"].get<double>());
        EXPECT_LE(report["halftoneSeconds"].get<double>(),
                  report["halftoneSpanSeconds"][1].get<double>() - report["halftoneSpanSeconds"][0].get<double>());
        EXPECT_LE(report["halftoneSpanSeconds"][1].get<double>(), wall);

        const PageInfo info = ListPages(dir / "pic.png")[0];
        PageSource source(info, ColourIntake{}, w, h);
        RgbImage page;
        page.width = w;
        page.height = h;
        page.pixels.resize(size_t{w} * h * 3);
        source.Read(0, h, page.pixels.data());
        std::vector<fs::path> files;
        for (const auto &f : report["planes"]) files.push_back(out / f.get<std::string>());
        const int bits = report["dotBits"];
        DotPlanes planes(w, h, bits, files.size() == 1 ? 1 : 7);
        const ResourceStore store = ResourceStore::Open(testing::TestStore());
        std::vector<PreviewInk> inks;
        for (size_t p = 0; p < files.size(); ++p) {
            const GreyImage grey = ReadPngGrey(files[p]);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const int code = (1 << bits) - 1 - grey.pixels[size_t{y} * w + x];
                    planes.Row(static_cast<uint32_t>(p), y)[x * bits / 8] |=
                        static_cast<uint8_t>(code << (8 - bits - static_cast<int>((x * bits) % 8)));
                }
        }
        if (files.size() == 1) inks.push_back({0, store.BlackInk().rgb});
        else
            for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
        const PrintFigures whole = SimulateAndMeasure(page, planes, inks, 720, 720, 180, files.size() == 1).figures;
        // As text: a darkest neutral the whole-page measure finds no cell for
        // is not a number there and no value here, both written as null.
        EXPECT_EQ(report["fidelity"].dump(), whole.ToJson().dump());
    }
}

// Every sink of a stream takes every row of dots, in order, each on a thread
// of its own, and the progress only rises; an error in one sink stops the
// whole page and reaches the caller instead of leaving the others waiting.
TEST(Jobs, EverySinkTakesEveryRowAndAnErrorStopsThePage) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const ScreeningMode &mode = *FindMode("7");
    const Resolution res{720, 720};
    const ColourSession colour(store, ResolveColour(store, ColourOptions{}, &mode, res));
    RgbImage page;
    page.width = 61;
    page.height = 203;  // several bands and a short last one
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (int c = 0; c < 3; ++c) page.pixels.push_back(static_cast<uint8_t>((x * 4 + y * (c + 1)) % 256));
    const size_t rowBytes = PlaneRowBytes(page.width, static_cast<int>(mode.dotBits)) * mode.planes;
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a sink fails" : "all sinks take every row");
        HalftoneSession session(store, mode, res.x, res.y, page.width + 1, &colour.Lut());
        ImageRows source(page);
        std::vector<Bytes> taken(2);
        const auto take = [&](size_t k) {
            return [&, k](const uint8_t *row, size_t) {
                if (fail && k == 1 && taken[k].size() == 100 * rowBytes) throw ImageError("disk full");
                taken[k].insert(taken[k].end(), row, row + rowBytes);
            };
        };
        uint32_t last = 0;
        bool falling = false;
        const auto progress = [&](uint32_t done) {
            falling = falling || done < last;
            last = done;
        };
        if (fail) {
            EXPECT_THROW(StreamPage(session, mode, source, {take(0), take(1)}, progress), ImageError);
            continue;
        }
        const StreamedPage r = StreamPage(session, mode, source, {take(0), take(1)}, progress);
        EXPECT_EQ(taken[0].size(), page.height * rowBytes);
        EXPECT_TRUE(taken[0] == taken[1]);
        EXPECT_EQ(last, page.height);
        EXPECT_FALSE(falling);
        EXPECT_EQ(r.sinkCpuSeconds.size(), 2u);
    }
}

// A damaged or unreadable picture: a message naming the file and the fault,
// exit 1, and no file left in the output folder, finished or not.
TEST(Jobs, BadInputIsNamedAndLeavesNothing) {
    const testing::ScratchDir scratch("bad");
    const fs::path dir = scratch.Path();
    Gradient(64, 48, 0).write_to_file((dir / "whole.jpg[Q=90]").string().c_str());
    const Bytes jpeg = FileBytes(dir / "whole.jpg");
    WriteFileBytes(dir / "cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    WriteFileBytes(dir / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(dir / "bad.icc", Bytes(200, 7));
    struct Case {
        std::string args;
        int exitCode;
        std::string mentions;
    };
    const Case cases[] = {
        {(dir / "cut.jpg").string(), 1, "cut.jpg: Premature end of input file"},
        {(dir / "notes.txt").string(), 1, "notes.txt: not a JPEG, TIFF, PNG or PNM image"},
        {(dir / "whole.jpg").string() + " " + (dir / "missing.png").string(), 1, "missing.png: no such file"},
        {(dir / "whole.jpg").string() + " --input-profile " + (dir / "bad.icc").string(), 1,
         "bad.icc: not an ICC profile"},
        {(dir / "whole.jpg").string() + " --intent vivid", 2, "unknown intent \"vivid\""},
        {(dir / "whole.jpg").string() + " --planes jpeg", 2, "unknown plane format"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const auto run = testing::RunTool("screen " + c.args + " --width 0.3 --out " + out.string() + Store());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
        size_t files = 0;
        if (fs::exists(out))
            for (const auto &e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
        EXPECT_EQ(files, 0u);
    }
}

}  // namespace
}  // namespace tktool
