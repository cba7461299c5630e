// The command line: clear messages naming the file and status, non-zero exits,
// and the image formats the tool reads and writes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "image.h"
#include "status.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;

TEST(Cli, FailuresNameTheFileAndExitNonZero) {
    const testing::ScratchDir scratch("cli");
    const fs::path dir = scratch.Path();
    WriteFileBytes(dir / "garbage.bin", Bytes{1, 2, 3});
    WriteFileBytes(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string args;
        int exitCode;
        std::string mentions;
    };
    const Case cases[] = {
        {"resources inspect " + (dir / "missing.res").string(), 1, "missing.res"},
        {"resources inspect " + (dir / "garbage.bin").string(), 1, "garbage.bin"},
        {"resources inspect --kind colourTable " + (dir / "garbage.bin").string(), 1, "colour table"},
        {"resources inspect --kind nonsense " + (dir / "garbage.bin").string(), 2, "unknown resource kind"},
        {"screen " + (dir / "text.png").string() + " --store " + (dir / "nostore").string(), 1, "text.png"},
        {"screen " + (dir / "none.png").string(), 1, "none.png"},
        {"lut --store " + (dir / "nostore").string(), 1, "manifest.json"},
        {"demo --modes 9 --out " + (dir / "d").string(), 2, "unknown mode"},
        {"screen x.png --res 720y720", 2, "resolution"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
    }
}

// Every usage error exits 2 with one "tintkern:" message on standard error
// and a hint to the help of the command it concerns; nothing on standard output.
TEST(Cli, UsageErrorsExitTwoWithAHint) {
    struct Case {
        std::string args;
        std::string message;
        std::string hint;
    };
    const Case cases[] = {
        {"frobnicate", "unknown command \"frobnicate\" (commands: demo, screen, ", "tintkern --help"},
        {"resources frobnicate", "unknown command \"frobnicate\" (commands: build, icc, inspect)",
         "tintkern resources --help"},
        {"", "A subcommand is required", "tintkern --help"},
        {"screen", "images is required", "tintkern screen --help"},
        {"demo --bogus", "--bogus", "tintkern demo --help"},
        {"lut --brightness many", "many", "tintkern lut --help"},
        {"screen x.png --res 720y720", "resolution \"720y720\"", "tintkern screen --help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunToolStreams(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tintkern: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Run '" + c.hint + "' for usage."), std::string::npos) << run.err;
    }
}

TEST(Cli, VersionAndHelpExitZero) {
    const auto version = testing::RunToolStreams("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tintkern " TINTKERN_VERSION "\n");
    for (const char *args : {"--help", "screen --help", "resources inspect --help"}) {
        SCOPED_TRACE(args);
        const auto help = testing::RunToolStreams(args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

// Refusals by the library name the resource being fed and the status, and
// leave nothing behind (the contexts are deleted on every path).
TEST(Cli, LibraryRefusalsNameTheResourceAndStatus) {
    const testing::ScratchDir scratch("refusals");
    const std::string &store = testing::TestStore();
    const std::string image = (scratch.Path() / "grey.pgm").string();
    WriteFileBytes(image, Bytes{'P', '2', ' ', '2', ' ', '2', ' ', '9', ' ', '0', ' ', '3', ' ', '6', ' ', '9'});
    struct Case {
        std::string args;
        std::string mentions;
    };
    const Case cases[] = {
        {"lut --store " + store + " --red 70", "1001.res (resource 1001): CmSetResource call 2 failed: TK_ERR_PARAM"},
        {"lut --store " + store + " --gamma 99", "TK_ERR_INPUT (514"},
        {"lut --store " + store + " --media Plain --flavour cmyk", "100.res (resource 100): CmSetResource call 1 failed: TK_ERR_RESOURCE"},
        {"lut --store " + store + " --media Velvet", "unknown media \"Velvet\""},
        {"screen " + image + " --store " + store + " --mode 6 --res 720x540 --width 0.2 --out " +
             (scratch.Path() / "o1").string(),
         "HalftoneSetResource call 3 (mode 6 at 720x540) failed: TK_ERR_PARAM"},
        {"screen " + image + " --store " + store + " --mode 8-colour --res 2880x720 --width 0.2 --out " +
             (scratch.Path() / "o2").string(),
         "grey.pgm: Halftone (mode 8 colour, row 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunTool(c.args);
        // Exactly 1 (2 for a usage error): a leak checker would change it.
        EXPECT_EQ(run.exitCode, c.mentions.rfind("unknown", 0) == 0 ? 2 : 1) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
    }
}

TEST(Cli, StatusMessagesCarryTheName) {
    EXPECT_EQ(StatusName(TK_ERR_RESOURCE), "TK_ERR_RESOURCE");
    EXPECT_EQ(StatusName(999), "status 999");
    EXPECT_EQ(StatusText(TK_ERR_RANGE), "TK_ERR_RANGE (518: pixel range ends beyond the row)");
    const LibraryError e("store/1001.res: CmSetResource call 2", TK_ERR_UNSUPPORTED);
    EXPECT_NE(std::string(e.what()).find("1001.res"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("TK_ERR_UNSUPPORTED (512"), std::string::npos);
}

TEST(Images, PlanesRoundTripThroughPng) {
    const testing::ScratchDir scratch("png");
    // Two rows of 2-bit codes 0..3 packed as the library packs them, padded rows.
    const uint8_t rows[2][4] = {{0x1B, 0xE4, 0xC0, 0x77}, {0xFF, 0x00, 0x40, 0x77}};
    const uint8_t codes[2][9] = {{0, 1, 2, 3, 3, 2, 1, 0, 3}, {3, 3, 3, 3, 0, 0, 0, 0, 1}};
    WritePngGrey(scratch.Path() / "p.png", 9, 2, 2, &rows[0][0], 4, true);
    const GreyImage back = ReadPngGrey(scratch.Path() / "p.png");
    ASSERT_EQ(back.width, 9u);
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
    const RgbImage half = Resample(src, 16, 4);
    ASSERT_EQ(half.width, 16u);
    ASSERT_EQ(half.height, 4u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 3; x < 13; ++x) EXPECT_NEAR(half.Row(y)[3 * x], 128, 2) << x << "," << y;
    RgbImage flat;
    flat.width = flat.height = 3;
    flat.pixels.assign(27, 77);
    const RgbImage grown = Resample(flat, 7, 5);
    ASSERT_EQ(grown.pixels.size(), size_t{7} * 5 * 3);
    for (uint8_t v : grown.pixels) EXPECT_EQ(v, 77);
}

}  // namespace
}  // namespace tktool
