// How large a page prints: the picture at a given resolution, inside a box
// (or stretched to it), as wide or high as asked, a document's page at its
// own size, a picture at its resolution tag, or 4 inches wide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "input.h"

namespace tktool {

// What the user asked for; nothing asked leaves the choice to the picture.
struct SizeRequest {
    std::optional<double> widthIn, heightIn;  // one of them keeps the picture's aspect
    std::optional<double> dpi;                // the picture's pixels at this resolution
    std::optional<std::pair<double, double>> box;  // the page fits inside, keeping its aspect
    bool stretch = false;                          // the page takes the box's size exactly
};

struct PrintSize {
    double w = 0, h = 0;  // inches
    std::string how;      // "as asked", "at the picture's 300 dpi", ...
    uint32_t width = 0, height = 0;  // print cells at the resolution pair
};

// The print size of `page` at xdpi x ydpi.  Throws UsageError (naming the
// page by `name`) for a size outside 0 to 40 inches a side or a page too
// large to screen.
PrintSize PrintSizeOf(const PageInfo &page, const SizeRequest &request, uint32_t xdpi, uint32_t ydpi,
                      const std::string &name);

}  // namespace tktool
