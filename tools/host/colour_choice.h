// The colour choices a host makes by name (media, quality, style, flavour),
// resolved through the store's manifest into the settings of a colour
// negotiation, and the print resolution pair they may depend on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host.h"

namespace tktool {

// Colour choices by name (resolved through the store's manifest) plus the
// user's adjustments and raw key overrides.
struct ColourOptions {
    std::string media, quality, style, flavour;
    int32_t brightness = 0, contrast = 0, saturation = 0;
    int32_t redOffset = 0, greenOffset = 0, blueOffset = 0;
    int32_t gamma = 0;
    bool calibrate = false;
    std::optional<int64_t> key3, key4, key5, key6, key8, key9, tableSelect, mode, greyStyle, pixelLayout,
        limitSelect, greyLimit;
};

struct Resolution {
    uint32_t x = 720, y = 720;
};
Resolution ParseResolution(const std::string &text);  // "1440x720"

// The names a colour negotiation is made with, as asked or by default, and
// the resolution pair the quality's tables were made for when the store
// says.
struct ColourNames {
    std::string media, quality, style, flavour;
    std::optional<Resolution> madeFor;
};
ColourNames ResolveColourNames(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                               std::optional<Resolution> res = std::nullopt);

// Builds the ColourSettings a host passes for a screening mode: monochrome
// modes ask for the black-only grey line, the one-bit monochrome mode for a
// table with a dot weight.  Without a quality asked for, a store that names
// the resolution pair of each quality gets the quality nearest to `res`.
ColourSettings ResolveColour(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                             std::optional<Resolution> res = std::nullopt);

// The quality a store names for a print resolution pair: the one whose pair
// lays the nearest amount of ink on a square inch.
std::optional<std::string> QualityForResolution(const ResourceStore &store, const Resolution &res);

}  // namespace tktool
