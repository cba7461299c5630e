// The band driver on a hand-filled context with a recording kernel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "halftone/band/band_driver.h"

namespace tk {
namespace {

constexpr uint32_t kPlanes = 7;
constexpr size_t kSlotCopy = 16;

// One recorded kernel call. The pointers show which buffers the driver chose; the first 16 bytes
// of each slot are copied as well, because the tests look at the contents only after the driver
// has returned, when a buffer may have been reused.
struct KernelCall {
    const uint8_t *slots[4];
    uint8_t *rows[2];
    std::array<std::array<uint8_t, kSlotCopy>, 4> slotBytes;
    uint32_t planeStride;
    int32_t dotOffset;
    uint32_t pixelCount;
    uint32_t firstColumn;
    uint32_t rowCount;
    uint32_t rowIndex;
};

// The kernel is passed as a plain function and cannot carry state, so its log and its answers live
// at namespace scope. Building a Host resets all three, so a test must set a status after it has
// built its Host.
std::vector<KernelCall> calls;
TkStatus kernelStatus = TK_OK;
TkStatus scratchStatus = TK_OK;

// Dot code the recording kernel gives pixel i of plane r on row k.
uint8_t CodeOf(int k, uint32_t r, uint32_t i) { return static_cast<uint8_t>((k + r + i) % 3 + 1); }

// Writes the code of every pixel at its dot position and clears the rest of
// the last byte, as a band kernel does.
TkStatus RecordingKernel(HalftoneContext *, const uint8_t *const *slots, uint8_t *const *rows,
                         uint32_t planeStride, int32_t dotOffset, uint32_t pixelCount,
                         uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex) {
    KernelCall c{};
    for (int k = 0; k < 4; ++k) {
        c.slots[k] = slots[k];
        // The copy takes 16 bytes however few pixels the call has, so every slot that is not null
        // needs at least that many readable bytes.
        if (slots[k] != nullptr) std::memcpy(c.slotBytes[k].data(), slots[k], kSlotCopy);
    }
    c.rows[0] = rows[0];
    c.rows[1] = rows[1];
    c.planeStride = planeStride;
    c.dotOffset = dotOffset;
    c.pixelCount = pixelCount;
    c.firstColumn = firstColumn;
    c.rowCount = rowCount;
    c.rowIndex = rowIndex;
    calls.push_back(c);
    // The call for an odd pixel is told by its shape, stride 1 and two pixels. This call is
    // already in the log, so a size above 1 means that an even part came first; a lone odd pixel
    // is answered with kernelStatus instead.
    const bool scratch = planeStride == 1 && pixelCount == 2 && calls.size() > 1;
    const TkStatus st = scratch ? scratchStatus : kernelStatus;
    // A failing kernel is logged but writes nothing, so tests can tell from the output rows what
    // the driver did by itself.
    if (st != TK_OK) return st;
    for (int k = 0; k < 2; ++k) {
        for (uint32_t r = 0; r < kPlanes; ++r) {
            uint8_t *plane = rows[k] + r * planeStride;
            const uint32_t end = static_cast<uint32_t>(dotOffset) + pixelCount;
            // The upper bound rounds up to a whole byte of four dots. With offset 0 and two
            // pixels, end is 2 and the loop runs to 4, so positions 2 and 3 are cleared.
            for (uint32_t p = static_cast<uint32_t>(dotOffset); p < (end + 3) / 4 * 4; ++p) {
                // The first dot of a byte sits in its top two bits: position 0 has shift 6,
                // position 3 has shift 0.
                const uint32_t shift = 6 - 2 * (p % 4);
                const uint8_t code = p < end ? CodeOf(k, r, p - static_cast<uint32_t>(dotOffset)) : 0;
                plane[p / 4] = static_cast<uint8_t>((plane[p / 4] & ~(3u << shift)) | (code << shift));
            }
        }
    }
    return TK_OK;
}

// Byte the scratch pair leaves for plane r of row k: the pixel's code, then
// the filler's.
uint8_t ScratchByte(int k, uint32_t r) {
    // For plane 0 of row 0 the codes are 1 and 2, which gives 0x40 | 0x20 = 0x60; the low four
    // bits stay 0.
    return static_cast<uint8_t>(CodeOf(k, r, 0) << 6 | CodeOf(k, r, 1) << 4);
}

// A context and a call filled by hand, with the buffers they point to. The call holds the
// addresses of this object's own pointer arrays, so a Host must not be copied or moved once built.
// Tests edit ctx, call or the pointer arrays first and then use Run.
struct Host {
    static constexpr uint32_t kMaxPixels = 40;
    HalftoneContext ctx{};
    std::vector<uint8_t> ones, white, scratch, replicate0, replicate1, selectors;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<uint8_t>> outputs;
    const uint8_t *inputPlanes[4] = {};
    uint8_t *outputRows[2] = {};
    HalftoneCall call{};

    explicit Host(uint32_t pixelFormat = 1, int32_t xExpand = 0, uint32_t lutCount = 2)
        : ones(2 * kMaxPixels, 1),
          white(8 * 2 * kMaxPixels, pixelFormat == 6 || pixelFormat == 8 ? 0 : 0xFF),
          scratch(7 * 2 * kMaxPixels, 0x55),
          replicate0(8 * kMaxPixels, 0),
          replicate1(8 * kMaxPixels, 0),
          selectors(2 * kMaxPixels, 0),
          inputs(4),
          outputs(2, std::vector<uint8_t>(kPlanes * 12, 0xEE)) {
        // The log outlives a test, so without this reset the call counts of one Host would include
        // those of the one before.
        calls.clear();
        kernelStatus = TK_OK;
        scratchStatus = TK_OK;
        ctx.pixelFormat = pixelFormat;
        ctx.colourMode = 4;
        ctx.xResolution = ctx.yResolution = 720;
        ctx.dotBits = 2;
        ctx.xExpand = xExpand;
        ctx.maxPixels = kMaxPixels;
        ctx.lutCount = lutCount;
        ctx.replicate = 1;
        ctx.mode = 7;
        ctx.onesRow = ones.data();
        ctx.whiteRow = white.data();
        ctx.scratchOut = scratch.data();
        ctx.blocks[kBlockScratchOut] = {static_cast<uint32_t>(scratch.size()), scratch.data(), scratch.data()};
        ctx.blocks[kBlockReplicate0] = {static_cast<uint32_t>(replicate0.size()), replicate0.data(), replicate0.data()};
        ctx.blocks[kBlockReplicate1] = {static_cast<uint32_t>(replicate1.size()), replicate1.data(), replicate1.data()};
        ctx.blocks[kBlockSelectorReplicate0] = {kMaxPixels, selectors.data(), selectors.data()};
        ctx.blocks[kBlockSelectorReplicate1] = {kMaxPixels, selectors.data() + kMaxPixels, nullptr};
        // Input rows: every byte tells its slot and position.
        for (int k = 0; k < 4; ++k) {
            inputs[k].resize(16 * kMaxPixels);
            // Slot k holds values from 64k to 64k + 60, and the position repeats every 61 bytes:
            // byte 30 of slot 1 is 94, and byte 61 of slot 0 is 0 again.
            for (size_t i = 0; i < inputs[k].size(); ++i) inputs[k][i] = static_cast<uint8_t>(k * 64 + i % 61);
            inputPlanes[k] = inputs[k].data();
        }
        outputRows[0] = outputs[0].data();
        outputRows[1] = outputs[1].data();
        call.inputPlanes = inputPlanes;
        call.outputRows = outputRows;
        // Twelve bytes hold 48 dots, more than the 40 pixels a row may have, and a row of 7 planes
        // takes 84 bytes, the size of each output vector.
        call.planeStride = 12;
        call.rowCount = 2;
        call.rowIndex = 9;
    }

    TkStatus Run(uint32_t pixelCount, uint32_t dotOffset = 0, uint32_t firstColumn = 0) {
        call.pixelCount = pixelCount;
        call.dotOffset = dotOffset;
        call.firstColumn = firstColumn;
        // The resolution class and the screen state are derived here and not in the constructor,
        // so that a test may still change the context after building the Host.
        ctx.resolution = ClassifyResolution(ctx.xResolution, ctx.yResolution);
        BindScreenState(ctx);
        // The kernel is handed in, so the resolution pair does not choose it; the test of a pair
        // without a kernel has to go through BandDriver instead.
        return BandDriverWith(&ctx, call, RecordingKernel);
    }
    uint8_t Out(int k, uint32_t r, uint32_t byte) const { return outputs[k][r * call.planeStride + byte]; }
};

TEST(BandDriverKernels, ChoiceByResolutionPair) {
    struct Case {
        uint32_t x, y;
        BandKernel kernel;
    } const cases[] = {
        {720, 720, BandKernelSquare},   {1440, 1440, BandKernelSquare}, {360, 360, BandKernelSquare},
        {1440, 720, BandKernelDouble},  {720, 360, BandKernelDouble},   {2880, 1440, BandKernelDouble},
        {2880, 720, BandKernel2880},    {1440, 360, nullptr},           {360, 720, nullptr},
        {1080, 720, nullptr},
        // The band choice takes the double ratio without wrapping, before the square one.
        {0, 0, BandKernelDouble},       {0, 0x80000000u, nullptr},
    };
    // In 32 bits twice 0x80000000 is 0, which would match x = 0 as a double ratio; the nullptr
    // expected for that pair shows the product is not cut off.
    for (const Case &c : cases) EXPECT_EQ(ChooseBandKernel(c.x, c.y), c.kernel) << c.x << "x" << c.y;
}

TEST(BandDriverKernels, PairWithoutKernelIsRefusedBeforeAnythingIsWritten) {
    // The steps of Run are repeated by hand because BandDriver must look up the kernel itself, and
    // 1440 x 360 has none. The untouched 0xEE fill shows that the refusal came before any write.
    Host h;
    h.ctx.xResolution = 1440;
    h.ctx.yResolution = 360;
    h.ctx.resolution = ClassifyResolution(h.ctx.xResolution, h.ctx.yResolution);
    BindScreenState(h.ctx);
    h.call.pixelCount = 5;
    EXPECT_EQ(BandDriver(&h.ctx, h.call), TK_ERR_UNSUPPORTED);
    EXPECT_EQ(h.outputs[0], std::vector<uint8_t>(kPlanes * 12, 0xEE));
}

// The limit is firstColumn + pixelCount against the 40 pixels of the context: 11 + 30 is 41 and is
// refused, and so is an empty call at column 41. Cases with two faults pin the order: range before
// row count, input before output.
TEST(BandDriverChecks, RefusalsInOrder) {
    struct Case {
        const char *name;
        void (*edit)(Host &);
        uint32_t pixelCount, firstColumn;
        TkStatus expected;
    } const cases[] = {
        {"past the row", [](Host &) {}, 30, 11, TK_ERR_RANGE},
        {"empty call past the row", [](Host &) {}, 0, 41, TK_ERR_RANGE},
        {"past the row before row count", [](Host &h) { h.call.rowCount = 3; }, 41, 0, TK_ERR_RANGE},
        {"row count 0", [](Host &h) { h.call.rowCount = 0; }, 4, 0, TK_ERR_UNSUPPORTED},
        {"row count 3", [](Host &h) { h.call.rowCount = 3; }, 4, 0, TK_ERR_UNSUPPORTED},
        {"no input planes", [](Host &h) { h.call.inputPlanes = nullptr; }, 4, 0, TK_ERR_INPUT},
        {"no output rows", [](Host &h) { h.call.outputRows = nullptr; }, 4, 0, TK_ERR_RESERVED},
        {"no output row 0", [](Host &h) { h.outputRows[0] = nullptr; }, 4, 0, TK_ERR_RESERVED},
        {"no output row 1", [](Host &h) { h.outputRows[1] = nullptr; }, 4, 0, TK_ERR_RESERVED},
        {"missing input before missing output",
         [](Host &h) { h.call.inputPlanes = nullptr; h.call.outputRows = nullptr; }, 4, 0, TK_ERR_INPUT},
        {"missing output before a pair without kernel",
         [](Host &h) { h.outputRows[0] = nullptr; }, 4, 0, TK_ERR_RESERVED},
    };
    for (const Case &c : cases) {
        Host h;
        c.edit(h);
        EXPECT_EQ(h.Run(c.pixelCount, 0, c.firstColumn), c.expected) << c.name;
        // A refusal has to come before the kernel runs, so both the log and output row 0 must be
        // unchanged.
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(h.outputs[0], std::vector<uint8_t>(kPlanes * 12, 0xEE)) << c.name;
    }
}

// With one row the driver puts its own rows in slots 1 and 3 and sends the second output to
// scratchOut, so the host may leave those pointers null. The count is even, so no scratch pair is
// built either.
TEST(BandDriverChecks, SingleRowNeedsNoSecondOutputRow) {
    Host h;
    h.call.rowCount = 1;
    h.outputRows[1] = nullptr;
    h.inputPlanes[1] = nullptr;
    h.inputPlanes[3] = nullptr;
    EXPECT_EQ(h.Run(4), TK_OK);
}

TEST(BandDriverChecks, ThrownAwayRowMustFitScratchOut) {
    // scratchOut holds 560 bytes: six strides and the row's bytes must fit.
    Host h;
    // The larger rows, 7 planes of 200 bytes, replace the old ones, so the pointers taken in the
    // constructor must be set again.
    h.outputs.assign(2, std::vector<uint8_t>(7 * 200, 0));
    h.outputRows[0] = h.outputs[0].data();
    h.outputRows[1] = h.outputs[1].data();
    h.call.rowCount = 1;
    h.call.planeStride = 92;  // 552 + 2 bytes for 8 pixels
    EXPECT_EQ(h.Run(8), TK_OK);
    h.call.planeStride = 93;  // 558 + 2 fits, 558 + 3 does not
    EXPECT_EQ(h.Run(8, 3), TK_ERR_UNSUPPORTED);
    // The count is still 1 from the accepted call before, so the refusal at stride 93 came before
    // the kernel.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(h.Run(8, 0), TK_OK);
    // With two rows the host's second row is used and nothing is checked.
    h.call.rowCount = 2;
    // Six strides are now 1200 bytes, far past scratchOut, yet the call passes because the second
    // row goes to the host's own buffer.
    h.call.planeStride = 200;
    EXPECT_EQ(h.Run(8), TK_OK);
}

// An even count takes a single kernel call, and without replication the host's pointers, dot
// offset and column go through unchanged.
TEST(BandDriverSlots, TwoRowsTwoTables) {
    Host h;
    ASSERT_EQ(h.Run(6, 1, 3), TK_OK);
    ASSERT_EQ(calls.size(), 1u);
    const KernelCall &c = calls[0];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.slots[k], h.inputPlanes[k]) << k;
    EXPECT_EQ(c.rows[0], h.outputRows[0]);
    EXPECT_EQ(c.rows[1], h.outputRows[1]);
    EXPECT_EQ(c.planeStride, 12u);
    EXPECT_EQ(c.dotOffset, 1);
    EXPECT_EQ(c.pixelCount, 6u);
    EXPECT_EQ(c.firstColumn, 3u);
    EXPECT_EQ(c.rowCount, 2u);
    EXPECT_EQ(c.rowIndex, 9u);
}

// With one table there is nothing to select between, so the host's selector rows may be null and
// the row of ones stands in for both.
TEST(BandDriverSlots, OneTableUsesOnesRowForBothSelectors) {
    Host h(1, 0, 1);
    h.inputPlanes[2] = h.inputPlanes[3] = nullptr;  // not read
    ASSERT_EQ(h.Run(4), TK_OK);
    EXPECT_EQ(calls[0].slots[2], h.ones.data());
    EXPECT_EQ(calls[0].slots[3], h.ones.data());
}

// The kernel still works on two rows when the host asks for one: the driver feeds it a white
// second row with a selector of ones and lets its output fall into scratchOut. Only the host's row
// 0 may change.
TEST(BandDriverSlots, SingleRowWritesOnlyRowZero) {
    Host h;
    h.call.rowCount = 1;
    ASSERT_EQ(h.Run(6), TK_OK);
    const KernelCall &c = calls[0];
    EXPECT_EQ(c.slots[1], h.white.data());
    EXPECT_EQ(c.slots[2], h.inputPlanes[2]);
    EXPECT_EQ(c.slots[3], h.ones.data());
    EXPECT_EQ(c.rows[1], h.scratch.data());
    EXPECT_EQ(c.rowCount, 2u);
    EXPECT_EQ(h.outputs[1], std::vector<uint8_t>(kPlanes * 12, 0xEE));
    EXPECT_EQ(h.Out(0, 0, 0), 0x6D);  // codes 1, 2, 3, 1
    // The kernel's row 1 codes 2, 3, 1, 2 make 0xB6 here, so the fill value 0x55 must be gone.
    EXPECT_NE(h.scratch[0], 0x55);
}

// When pixels are replicated, the slots point at the context's block buffers and no longer at the
// host's rows.
TEST(BandDriverSlots, ReplicatedPlanes) {
    Host h(1, 3, 2);
    h.ctx.replicate = 2;
    ASSERT_EQ(h.Run(16), TK_OK);  // 16 dots: 2 input pixels, each written twice
    const KernelCall &c = calls[0];
    EXPECT_EQ(c.slots[0], h.replicate0.data());
    EXPECT_EQ(c.slots[1], h.replicate1.data());
    EXPECT_EQ(c.slots[2], h.selectors.data());
    EXPECT_EQ(c.slots[3], h.selectors.data() + Host::kMaxPixels);
    // Pixel 0 is bytes 0, 1, 2 and pixel 1 is bytes 3, 4, 5, each written twice for 12 bytes in
    // all; the four zeros after them are the buffer's initial fill.
    const std::array<uint8_t, kSlotCopy> colour0 = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 0, 0, 0, 0};
    EXPECT_EQ(c.slotBytes[0], colour0);
    EXPECT_EQ(c.slotBytes[1][0], 64);
    EXPECT_EQ((std::array<uint8_t, 4>{c.slotBytes[2][0], c.slotBytes[2][1], c.slotBytes[2][2], c.slotBytes[2][3]}),
              (std::array<uint8_t, 4>{128, 128, 129, 129}));
    EXPECT_EQ(c.slotBytes[3][0], 192);
}

// The driver reads the rows itself to replicate them, so a null row it needs is refused as input.
// Slots 1 and 3 are not needed for a single row, nor slots 2 and 3 with a single table.
TEST(BandDriverSlots, ReplicationRefusesMissingRows) {
    struct Case {
        int missing;
        uint32_t rowCount, lutCount;
        TkStatus expected;
    } const cases[] = {
        {0, 2, 2, TK_ERR_INPUT}, {1, 2, 2, TK_ERR_INPUT}, {2, 2, 2, TK_ERR_INPUT}, {3, 2, 2, TK_ERR_INPUT},
        {1, 1, 2, TK_OK},        {3, 1, 2, TK_OK},        {2, 2, 1, TK_OK},        {3, 2, 1, TK_OK},
    };
    for (const Case &c : cases) {
        Host h(1, 3, c.lutCount);
        h.ctx.replicate = 2;
        h.call.rowCount = c.rowCount;
        h.inputPlanes[c.missing] = nullptr;
        EXPECT_EQ(h.Run(16), c.expected) << "slot " << c.missing << " rows " << c.rowCount;
    }
}

// An odd last pixel is screened as a pair of its own: the pixel, then a filler that is white in
// colour and 1 in the selector. The expected bytes follow from the fill of the input rows. At 3
// bytes a pixel, pixel 10 starts at byte 30, so slot 0 has 30, 31, 32 and slot 1 has 94, 95, 96.
// With two candidates it starts at byte 60 and the values wrap to 0 after it; at 8 bytes a pixel
// it starts at byte 80, and 80 % 61 is 19.
TEST(BandDriverOddPixel, ScratchPairInput) {
    struct Case {
        const char *name;
        uint32_t pixelFormat;
        int32_t xExpand;
        uint32_t rowCount;
        std::array<uint8_t, kSlotCopy> colour0, colour1;
        std::array<uint8_t, 4> selector0, selector1;
    } const cases[] = {
        {"colour", 1, 0, 2,
         {30, 31, 32, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {94, 95, 96, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {138, 1, 1, 1}, {202, 1, 1, 1}},
        {"colour, single row", 1, 0, 1,
         {30, 31, 32, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {138, 1, 1, 1}, {1, 1, 1, 1}},
        {"two candidates", 1, -1, 2,
         {60, 0, 1, 2, 3, 4, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {124, 64, 65, 66, 67, 68, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {148, 149, 1, 1}, {212, 213, 1, 1}},
        {"direct", 8, 0, 2,
         {19, 20, 21, 22, 23, 24, 25, 26, 0, 0, 0, 0, 0, 0, 0, 0},
         {83, 84, 85, 86, 87, 88, 89, 90, 0, 0, 0, 0, 0, 0, 0, 0},
         {138, 1, 1, 1}, {202, 1, 1, 1}},
        {"direct, single row", 6, 0, 1,
         {19, 20, 21, 22, 23, 24, 25, 26, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {138, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        Host h(c.pixelFormat, c.xExpand, 2);
        h.call.rowCount = c.rowCount;
        ASSERT_EQ(h.Run(11, 0, 20), TK_OK) << c.name;  // even part of 10, odd pixel 10
        ASSERT_EQ(calls.size(), 2u) << c.name;
        const KernelCall &s = calls[1];
        // Two dots of 2 bits fit in one byte, so each plane of the scratch pair needs just one
        // byte.
        EXPECT_EQ(s.planeStride, 1u) << c.name;
        EXPECT_EQ(s.dotOffset, 0) << c.name;
        EXPECT_EQ(s.pixelCount, 2u) << c.name;
        // The column moves on by the even part, 20 + 10, while the row index stays as the host
        // gave it.
        EXPECT_EQ(s.firstColumn, 30u) << c.name;
        EXPECT_EQ(s.rowCount, 2u) << c.name;
        EXPECT_EQ(s.rowIndex, 9u) << c.name;
        EXPECT_EQ(s.slotBytes[0], c.colour0) << c.name;
        EXPECT_EQ(s.slotBytes[1], c.colour1) << c.name;
        // The scratch pair has at most two selector bytes for each of its two pixels, so four
        // bytes are compared.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.slotBytes[2][i], c.selector0[i]) << c.name << " selector 0 byte " << i;
            EXPECT_EQ(s.slotBytes[3][i], c.selector1[i]) << c.name << " selector 1 byte " << i;
        }
    }
}

// Here the scratch byte lands on a byte boundary and is stored whole, with the filler's code and
// two zero dots after the pixel. For plane 0 of row 0 byte 1 becomes 0x60.
TEST(BandDriverOddPixel, MergeAtTheStartOfAByteReplacesIt) {
    Host h;
    ASSERT_EQ(h.Run(5), TK_OK);  // odd pixel at dot position 4: byte 1, shift 0
    for (int k = 0; k < 2; ++k) {
        for (uint32_t r = 0; r < kPlanes; ++r) {
            EXPECT_EQ(h.Out(k, r, 1), ScratchByte(k, r)) << k << "/" << r;
            EXPECT_EQ(h.Out(k, r, 2), 0xEE) << k << "/" << r;  // nothing after it
        }
    }
}

// Inside a byte the scratch byte is shifted right to the pixel's position and replaces everything
// from there on. For 3 pixels at offset 1 the byte ends as 0xD9: the host's top dot 3, the codes 1
// and 2, then the odd pixel's 1, while the filler is shifted out.
TEST(BandDriverOddPixel, MergeInsideAByteKeepsTheDotsBeforeIt) {
    struct Case {
        uint32_t pixelCount, dotOffset;
        uint8_t before;  // plane 0, row 0 byte after the call; the host left 0xEE
    } const cases[] = {
        // Even part of 2 at positions 1 and 2, the odd pixel at position 3.
        {3, 1, static_cast<uint8_t>(0xC0 | 1 << 4 | 2 << 2 | CodeOf(0, 0, 0))},
        // No even part: the odd pixel at position 2 replaces 2 and 3, the
        // host's positions 0 and 1 stay.
        {1, 2, static_cast<uint8_t>(0xE0 | CodeOf(0, 0, 0) << 2 | CodeOf(0, 0, 1))},
        // At position 1: positions 1 to 3 become the pixel, the filler and 0.
        {1, 1, static_cast<uint8_t>(0xC0 | CodeOf(0, 0, 0) << 4 | CodeOf(0, 0, 1) << 2)},
    };
    for (const Case &c : cases) {
        Host h;
        ASSERT_EQ(h.Run(c.pixelCount, c.dotOffset), TK_OK);
        EXPECT_EQ(h.Out(0, 0, 0), c.before) << c.pixelCount << "@" << c.dotOffset;
        // The odd pixel follows the even part: 3 pixels at offset 1 give p = 1 + 2 = 3, shift 6
        // and keep 0xFC, so only the last dot is compared with the scratch byte.
        const uint32_t p = c.dotOffset + (c.pixelCount & ~1u);
        const uint32_t shift = 2 * (p % 4);
        const uint8_t keep = static_cast<uint8_t>(~(0xFFu >> shift));
        for (int k = 0; k < 2; ++k)
            for (uint32_t r = 0; r < kPlanes; ++r)
                EXPECT_EQ(h.Out(k, r, 0) & ~keep & 0xFF, ScratchByte(k, r) >> shift) << k << "/" << r;
    }
}

// A failure at the odd pixel does not undo the even part, so a host may get an error together with
// rows that are partly written. The four blocks stop the driver at different points, and the
// number of logged calls tells how far it got.
TEST(BandDriverOddPixel, FailuresAfterTheEvenPart) {
    {
        Host h(1, 1, 2);  // a positive xExpand cannot screen an odd pixel
        EXPECT_EQ(h.Run(7), TK_ERR_UNSUPPORTED);
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(h.Out(0, 0, 0), 0x6D);  // the even part is written
    }
    {
        Host h;
        h.inputPlanes[1] = nullptr;  // the scratch fill would read it
        // With one pixel there is no even part, so the missing row is met while the scratch input
        // is filled, before any kernel call.
        EXPECT_EQ(h.Run(1), TK_ERR_INPUT);
        EXPECT_TRUE(calls.empty());
    }
    {
        Host h;
        kernelStatus = TK_ERR_DOT_BITS;
        EXPECT_EQ(h.Run(5), TK_ERR_DOT_BITS);
        // An even part that fails ends the call with its own status, and the odd pixel is not
        // tried.
        EXPECT_EQ(calls.size(), 1u);
    }
    {
        Host h;
        scratchStatus = TK_ERR_RANGE;
        // The first call succeeds under kernelStatus and the second returns scratchStatus, which
        // must reach the host and keep the scratch byte out of its row.
        EXPECT_EQ(h.Run(5), TK_ERR_RANGE);
        EXPECT_EQ(calls.size(), 2u);
        EXPECT_EQ(h.Out(0, 0, 1), 0xEE);  // nothing merged
    }
}

// A lone pixel has no even part to refuse a dot position before the row:
// the merge must not write in front of it.
TEST(BandDriverOddPixel, NegativeDotOffsetIsRefusedBeforeTheMerge) {
    for (const int32_t dotOffset : {-1, -3, -4, -9}) {
        Host h;
        // The rows begin 4 bytes into their buffers, so a write in front of them would hit the
        // 0xEE fill and be noticed. Offset -9 would reach 3 bytes back, still inside the buffer.
        for (int k = 0; k < 2; ++k) h.outputRows[k] = h.outputs[k].data() + 4;
        // The offset travels in an unsigned field, so -1 arrives as 0xFFFFFFFF and has to be read
        // as signed to be refused.
        EXPECT_EQ(h.Run(1, static_cast<uint32_t>(dotOffset)), TK_ERR_INPUT) << dotOffset;
        EXPECT_TRUE(calls.empty()) << dotOffset;
        for (int k = 0; k < 2; ++k)
            for (const uint8_t b : h.outputs[k]) ASSERT_EQ(b, 0xEE) << dotOffset;
    }
}

TEST(BandDriverOddPixel, EvenAndEmptyCounts) {
    Host h;
    EXPECT_EQ(h.Run(0), TK_OK);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(h.Run(8), TK_OK);
    EXPECT_EQ(calls.size(), 1u);
    // A lone pixel adds one call, the scratch pair, because an empty even part is not sent to the
    // kernel; the log holds the call for 8 pixels as well.
    EXPECT_EQ(h.Run(1), TK_OK);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].pixelCount, 2u);
}

}  // namespace
}  // namespace tk
