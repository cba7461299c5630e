/*
 * Negotiates a colour table from the given options and writes it as JSON, to a file or to standard
 * output. On request WriteSlices also paints the table as a set of PNG images, which show roughly
 * what colour its ink amounts would make.
 */
#include "commands.h"

#include <cstdio>
#include <iostream>

#include "colour_rules.h"
#include "command_support.h"
#include "preview.h"
#include "sample_store.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

// Writes one image per level of the first axis, with the second axis running down and the third
// across, in squares of kCell pixels.
void WriteSlices(const ResourceStore &store, const ColourSession &colour, const fs::path &dir) {
    const LutRecord &lut = colour.Lut();
    if (!lut.table || lut.channels == 0) throw StoreError("the colour table is empty; no slices to write");
    MakeDir(dir);
    constexpr uint32_t kCell = 16;
    const uint32_t n1 = lut.gridCount[0], n2 = lut.gridCount[1], n3 = lut.gridCount[2];
    // A count of 0 means the table has three inputs. Taking it as 1 lets the same index formula
    // serve both kinds.
    const uint32_t n4 = lut.gridCount[3] ? lut.gridCount[3] : 1;
    std::vector<std::pair<int, std::array<double, 3>>> inks;  // table channel, linear ink colour
    // An ink whose channel lies past the table's channels is left out, since reading it would run
    // into the next entry.
    for (const auto &ink : store.Inks())
        if (ink.tableChannel < static_cast<int>(lut.channels))
            inks.push_back({ink.tableChannel, {SrgbToLinear(ink.rgb[0]), SrgbToLinear(ink.rgb[1]), SrgbToLinear(ink.rgb[2])}});
    for (uint32_t i = 0; i < n1; ++i) {
        RgbImage img;
        img.width = n3 * kCell;
        img.height = n2 * kCell;
        img.pixels.resize(size_t{img.width} * img.height * 3);
        for (uint32_t j = 0; j < n2; ++j)
            for (uint32_t k = 0; k < n3; ++k) {
                // The black input level 0 of a four-input table.
                const uint8_t *e = lut.table + (((size_t{i} * n2 + j) * n3 + k) * n4) * lut.channels;
                // Starts from white paper and lets each ink filter the light in turn. An ink of
                // linear value 0.5 at table level 51 (0.2 of full) leaves 1 - 0.2 x 0.5 = 0.9.
                double light[3] = {1, 1, 1};
                for (const auto &[ch, rgb] : inks)
                    for (int c = 0; c < 3; ++c) light[c] *= 1.0 - (e[ch] / 255.0) * (1.0 - rgb[c]);
                for (uint32_t y = 0; y < kCell; ++y)
                    for (uint32_t x = 0; x < kCell; ++x) {
                        uint8_t *p = img.Row(j * kCell + y) + 3 * (k * kCell + x);
                        for (int c = 0; c < 3; ++c) p[c] = LinearToSrgb(light[c]);
                    }
            }
        char name[64];
        std::snprintf(name, sizeof name, "slice-%02u-axis1-%03u.png", i, lut.axis1[i]);
        WritePngRgb(dir / name, img);
    }
}

}  // namespace

int RunLut(const LutOptions &o) {
    CheckColourRanges(o.colour);
    const ResourceStore store = OpenCommandStore(o.store);
    const ScreeningMode *monoMode = o.mono ? FindMode("6") : nullptr;
    ColourOptions options = o.colour;
    CheckColourOptions(store, options, monoMode);
    ColourSession colour(store, ResolveColour(store, options, monoMode));
    Warn(ColourWarnings(store, options, monoMode, std::nullopt, colour));
    Json j;
    j["negotiation"] = StepsToJson(colour.Steps());
    j["lut"] = LutToJson(colour, o.table);
    const std::string text = Pretty(j);
    if (o.out) WriteText(*o.out, text);
    else std::cout << text;
    if (o.slices) WriteSlices(store, colour, *o.slices);
    return 0;
}

}  // namespace tktool
