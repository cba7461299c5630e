// Pictures in and out: each format and depth the tool reads, the colour
// profiles that come with them, resampling, and PNG planes read back.  Every
// fixture is made here, through the image library, at a few pixels.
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

#include "image.h"
#include "input.h"
#include "pictures.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;
using testing::Picture;
using vips::VImage;

using Rgb = std::array<int, 3>;

// Tags a copy, since setting metadata changes the image in place and the caller goes on to save
// the same picture untagged. The blob is copied into the image, so `profile` need not outlive the
// call.
VImage WithProfile(const VImage &image, const std::vector<uint8_t> &profile) {
    VImage tagged = image.copy();
    vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
    return tagged;
}

// Pixels are three interleaved bytes, so pixel x starts 3 * x bytes into its row. Nothing here
// checks x or y; callers assert the size first or stay within a fixture they made. Widening to int
// lets callers subtract channels without wrapping.
Rgb PixelOf(const RgbImage &image, uint32_t x, uint32_t y) {
    const uint8_t *p = image.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// EXPECT rather than ASSERT, so one wrong channel does not hide the other two. The tolerance is
// inclusive, and 0 asks for an exact match.
void ExpectNear(const Rgb &got, const Rgb &want, int tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

// Each format and depth decodes to the same sRGB: an orange pixel and a
// half-transparent one (alpha laid over white paper), or their grey.
TEST(Input, ReadsEachFormatAndDepth) {
    const testing::ScratchDir scratch("formats");
    const fs::path dir = scratch.Path();
    const std::vector<double> rgb8 = {200, 100, 50, 20, 40, 60};
    // The second pixel is black at alpha 128. Over white it becomes 0 * 128/255 + 255 * 127/255 =
    // 127, which is the grey the alpha cases expect.
    const std::vector<double> rgba8 = {200, 100, 50, 255, 0, 0, 0, 128};
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 200 * 257 = 51400 =
    // 0xC8C8, and 255 * 257 = 65535. Dividing by 257 or keeping the high byte both give 200 back,
    // so the 16-bit cases can demand an exact match.
    const std::vector<double> rgb16 = {200 * 257, 100 * 257, 50 * 257, 20 * 257, 40 * 257, 60 * 257};
    const std::vector<double> grey16 = {150 * 257, 30 * 257};
    struct Case {
        std::string file;
        VImage picture;
        const char *saveOptions;
        Rgb first, second;
        int tolerance;
    };
    // The tolerance follows what the file format loses: none for the lossless opaque cases, 1 for
    // rounding the alpha blend, 2 for palette quantisation and for grey JPEG, and 12 for colour
    // JPEG, where two very different neighbours share one compressed block.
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
        // libvips takes the bracketed suffix off the name as saver options, so "rgb.jpg[Q=100]" is
        // written to rgb.jpg, the path that is read back below.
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
    // In 8-bit CMYK 0 is no ink and 255 is full ink, so the first pixel is bare paper and the
    // second is black ink alone. The bounds below are loose because the exact values depend on the
    // press profile.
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
    // libvips keeps resolution in pixels per millimetre, hence the division by 25.4: 300 dpi is
    // about 11.81. The two axes differ so that swapping them would fail the test.
    grey.copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4))
        .write_to_file((dir / "tagged.tif").string().c_str());
    grey.write_to_file((dir / "untagged.png").string().c_str());
    // Three pages of one TIFF, each a grey of its own.
    VImage pages = Picture(3, 6, 1, {10, 10, 10, 10, 10, 10, 90, 90, 90, 90, 90, 90, 170, 170, 170, 170, 170, 170},
                           VIPS_INTERPRETATION_B_W, VIPS_FORMAT_UCHAR)
                       .copy();
    // The saver cuts the tall image into pages of this height: 6 rows at 2 a page give three
    // pages. The height must divide the image's height evenly for the split to apply.
    pages.set("page-height", 2);
    pages.write_to_file((dir / "pages.tif").string().c_str());

    const auto tagged = ListPages(dir / "tagged.tif");
    ASSERT_TRUE(tagged[0].xdpi.has_value());
    EXPECT_NEAR(*tagged[0].xdpi, 300, 0.5);
    EXPECT_NEAR(*tagged[0].ydpi, 150, 0.5);
    // Nothing set a resolution on this picture, so the page must report none instead of a default
    // that would pass for a real one.
    EXPECT_FALSE(ListPages(dir / "untagged.png")[0].xdpi.has_value());

    const auto three = ListPages(dir / "pages.tif");
    ASSERT_EQ(three.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(three[p].page, p);
        EXPECT_EQ(three[p].height, 2u);
        // The page's own 3 x 2 size is requested, so no scaling blurs the value checked below.
        PageSource source(three[p], ColourIntake{}, 3, 2);
        std::vector<uint8_t> rows(3 * 3 * 2);
        source.Read(0, 2, rows.data());
        // Pages count from 0 and their greys are 10, 90 and 170, so reading the wrong page shows
        // up as a difference of at least 80.
        EXPECT_EQ(rows[0], 10 + 80 * p);
    }
}

// ---- colour management -----------------------------------------------------------

std::vector<uint8_t> AdobeRgbProfile() {
    // The white point is D65 and the last member of each triple is the luminance Y. These
    // primaries and the exponent 563/256 (about 2.199) have to agree with the matrices and the
    // power used in AdobeToSrgb, or the expected values would describe another space.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // All three channels point at this one curve, so it is freed once. The profile holds its own
    // copy by now.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number length = 0;
    // With no buffer the call only reports the size needed; the second call fills a vector of that
    // length.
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
    // The matrices hold for linear light only, so the Adobe gamma is undone first and the sRGB
    // curve applied last.
    for (int c = 0; c < 3; ++c) linear[c] = std::pow(adobe[c] / 255.0, 563.0 / 256.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) xyz[r] += toXyz[r][c] * linear[c];
    Rgb out;
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int c = 0; c < 3; ++c) v += toSrgb[r][c] * xyz[c];
        // A colour outside sRGB would be clipped by a real transform but not by this arithmetic,
        // and the two could not be compared. These checks guard the choice of test colours.
        EXPECT_GE(v, 0.0) << "test colour outside sRGB";
        EXPECT_LE(v, 1.0) << "test colour outside sRGB";
        // The sRGB curve is linear near black and a power above that. For Adobe grey 128 the
        // linear value is about 0.2196, which takes the power branch and gives 129.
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
    // The third colour has to shift visibly: its red goes from 120 to about 90. The grey moves by
    // only one level, so it alone could not show that a profile was ignored. New colours must stay
    // inside sRGB.
    const std::vector<Rgb> colours = {{200, 120, 80}, {100, 150, 200}, {120, 170, 100}, {128, 128, 128}};
    std::vector<double> values;
    for (const auto &c : colours) values.insert(values.end(), c.begin(), c.end());
    const VImage untagged = Picture(4, 1, 3, values, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR);
    const std::vector<uint8_t> profile = AdobeRgbProfile();
    WithProfile(untagged, profile).write_to_file((dir / "adobe.png").string().c_str());
    untagged.write_to_file((dir / "plain.png").string().c_str());
    {
        // The enclosing block closes the stream, so the profile is completely on disk before
        // anything opens it.
        std::ofstream f(dir / "adobe.icc", std::ios::binary);
        f.write(reinterpret_cast<const char *>(profile.data()), static_cast<std::streamsize>(profile.size()));
    }
    // Goes through PageSource because the intake carries the profile to use. The page's own size
    // is requested, so each result pixel comes from one source pixel and only the colour
    // conversion can change it.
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
    // Names a profile for a file that carries none; this is the route compared with the embedded
    // profile below.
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

TEST(Images, PlanesRoundTripThroughPng) {
    const testing::ScratchDir scratch("png");
    // Two rows of 2-bit codes 0..3 packed as the library packs them, padded rows.
    const uint8_t rows[2][4] = {{0x1B, 0xE4, 0xC0, 0x77}, {0xFF, 0x00, 0x40, 0x77}};
    // Codes are packed from the high bits down: 0x1B is 00 01 10 11, so 0, 1, 2, 3. Nine codes
    // take 18 bits, so the third byte holds one code in its top two bits. The fourth byte, 0x77,
    // is row padding and must not reach the picture.
    const uint8_t codes[2][9] = {{0, 1, 2, 3, 3, 2, 1, 0, 3}, {3, 3, 3, 3, 0, 0, 0, 0, 1}};
    WritePngGrey(scratch.Path() / "p.png", 9, 2, 2, &rows[0][0], 4, true);
    const GreyImage back = ReadPngGrey(scratch.Path() / "p.png");
    ASSERT_EQ(back.width, 9u);
    // Pixels come back one per byte at their 2-bit value, not stretched to 0..255. They are
    // inverted against the codes, so code 0 reads as 3 and code 3 as 0.
    ASSERT_EQ(back.bitDepth, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(back.pixels[y * 9 + x], 3 - codes[y][x]) << x << "," << y;
}

TEST(Images, ReadsEveryPnmKind) {
    const testing::ScratchDir scratch("pnm");
    struct Case {
        const char *name;
        std::string data;
        std::array<uint8_t, 6> expect;  // two pixels
    };
    // In the bitmap kinds 1 means black, so P1 "1 0" is black then white, while P4's 0x40 (binary
    // 01000000) is white then black. P2 has a maximum of 15, which must scale to 255. Grey is
    // repeated over all three channels.
    const Case cases[] = {
        {"p1.pbm", "P1\n2 1\n1 0\n", {0, 0, 0, 255, 255, 255}},
        {"p2.pgm", "P2\n# comment\n2 1\n15\n0 15\n", {0, 0, 0, 255, 255, 255}},
        {"p3.ppm", "P3\n2 1 255\n255 0 0 0 0 255\n", {255, 0, 0, 0, 0, 255}},
        {"p4.pbm", std::string("P4\n2 1\n") + char(0x40), {255, 255, 255, 0, 0, 0}},
        {"p5.pgm", std::string("P5\n2 1\n255\n") + char(10) + char(200), {10, 10, 10, 200, 200, 200}},
        {"p6.ppm", std::string("P6\n2 1\n255\n") + "\x01\x02\x03\x04\x05\x06", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = scratch.Path() / c.name;
        WriteFileBytes(p, Bytes(c.data.begin(), c.data.end()));
        const RgbImage img = ReadImage(p);
        ASSERT_EQ(img.width, 2u);
        ASSERT_EQ(img.height, 1u);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(img.pixels[i], c.expect[i]) << i;
    }
    // The header promises 4 x 4 pixels, 48 bytes, but only one follows. The reader must throw
    // instead of returning a partly filled picture.
    WriteFileBytes(scratch.Path() / "short.ppm", Bytes{'P', '6', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n', 1});
    EXPECT_THROW(ReadImage(scratch.Path() / "short.ppm"), ImageError);
}

TEST(Images, ResampleKeepsFlatColourAndAverages) {
    // Alternating black and white columns halve to mid grey away from the
    // picture's edges.
    RgbImage src;
    src.width = 32;
    src.height = 8;
    src.pixels.resize(size_t{32} * 8 * 3);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) src.Row(y)[3 * x + c] = x % 2 ? 255 : 0;
    // Each output column covers one black and one white source column, a mean of 127.5. The
    // expected 128 means the stored sRGB values are averaged; averaging linear light would give
    // about 188.
    const RgbImage half = Resample(src, 16, 4);
    ASSERT_EQ(half.width, 16u);
    ASSERT_EQ(half.height, 4u);
    // Skips three columns at each side, where the filter reaches past the picture and the black
    // and white shares no longer balance.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 3; x < 13; ++x) EXPECT_NEAR(half.Row(y)[3 * x], 128, 2) << x << "," << y;
    RgbImage flat;
    flat.width = flat.height = 3;
    flat.pixels.assign(27, 77);
    // Neither 7/3 nor 5/3 is a whole factor, so the filter's weights differ from pixel to pixel.
    // They must still sum to one, also at the edges, for 77 to come through exactly.
    const RgbImage grown = Resample(flat, 7, 5);
    ASSERT_EQ(grown.pixels.size(), size_t{7} * 5 * 3);
    for (uint8_t v : grown.pixels) EXPECT_EQ(v, 77);
}

}  // namespace
}  // namespace tktool
