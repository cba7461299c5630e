// Pictures made through the image library for the tests, at a few pixels.
#pragma once

#include <vips/vips8>

#include <vector>

#include "input.h"

namespace tktool::testing {

// A picture of `pixels` (band values, row by row) in the given
// interpretation and format.
inline vips::VImage Picture(int width, int height, int bands, const std::vector<double> &pixels,
                            VipsInterpretation interpretation, VipsBandFormat format) {
    StartImageLibrary();
    std::vector<double> data(pixels);
    const vips::VImage image = vips::VImage::new_from_memory(data.data(), data.size() * sizeof(double), width,
                                                             height, bands, VIPS_FORMAT_DOUBLE)
                                   .cast(format);
    // The picture owns its pixels from here on.
    size_t size = 0;
    void *owned = image.write_to_memory(&size);
    return vips::VImage::new_from_memory_steal(owned, size, width, height, bands, format)
        .copy(vips::VImage::option()->set("interpretation", interpretation));
}

}  // namespace tktool::testing
