/*
 * Checks how input pixels are copied several times over so that one host row can feed more dots.
 * Filler bytes of 0xEE behind the copies reveal a write past the end. The first tests call the
 * copy routine alone, the later ones go through a context's replicate and xExpand.
 */
#include "halftone/rows/replicate.h"

#include <gtest/gtest.h>

#include <vector>

namespace tk {
namespace {

TEST(ReplicatePixels, RepeatsEachPixelInSuccession) {
    const std::vector<uint8_t> source = {10, 20, 30, 40, 50, 60};
    std::vector<uint8_t> destination(14, 0xEE);
    // Two pixels of three bytes, each written twice, make 12 bytes, so the last two of the 14 keep
    // the filler.
    ReplicatePixels(destination.data(), source.data(), 2, 3, 2);
    const std::vector<uint8_t> expected = {10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60, 0xEE, 0xEE};
    EXPECT_EQ(destination, expected);
}

TEST(ReplicatePixels, WritesNothingWhenAnyCountIsZero) {
    const std::vector<uint8_t> source = {1, 2, 3};
    for (const auto &[n, b, f] : {std::tuple{0u, 1u, 2u}, {1u, 0u, 2u}, {1u, 1u, 0u}}) {
        std::vector<uint8_t> destination(4, 0xEE);
        ReplicatePixels(destination.data(), source.data(), n, b, f);
        EXPECT_EQ(destination, std::vector<uint8_t>(4, 0xEE)) << n << " " << b << " " << f;
    }
}

TEST(ReplicatedPlane, FactorOneHandsBackTheHostRow) {
    HalftoneContext ctx{};
    ctx.replicate = 1;
    ctx.xExpand = 7;
    const uint8_t source[4] = {1, 2, 3, 4};
    uint8_t buffer[4] = {};
    EXPECT_EQ(ReplicatedPlane(source, buffer, &ctx, 0, 4), source);
    EXPECT_EQ(buffer[0], 0);
}

TEST(ReplicatedPlane, ReplicatesOnlyWholeInputPixels) {
    // Host xExpand 7 becomes xExpand 1 with replicate 4: eight dots a pixel.
    HalftoneContext ctx{};
    ctx.replicate = 4;
    ctx.xExpand = 1;
    ctx.pixelFormat = 0;
    std::vector<uint8_t> source(200);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(InputPixelCount(&ctx, 1440), 180u);
    // 1447 dots leave 7 over after 180 pixels, and a part of a pixel is not counted.
    EXPECT_EQ(InputPixelCount(&ctx, 1447), 180u);

    std::vector<uint8_t> buffer(800, 0xEE);
    EXPECT_EQ(ReplicatedPlane(source.data(), buffer.data(), &ctx, 1, 1447), buffer.data());
    for (uint32_t k = 0; k < 720; ++k) ASSERT_EQ(buffer[k], k / 4) << k;
    EXPECT_EQ(buffer[720], 0xEE);

    // Two-byte pixels.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // 16 dots are two pixels, and each is repeated 4 times as a unit of two bytes: 16 bytes in
    // all.
    ReplicatedPlane(source.data(), buffer.data(), &ctx, 2, 16);
    const std::vector<uint8_t> expected = {0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 17), expected);
}

}  // namespace
}  // namespace tk
