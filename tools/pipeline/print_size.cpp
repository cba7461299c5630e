/*
 * Works out a page's printed size in inches and in device dots. The first source that applies
 * wins: a requested dpi, a box, a single side or both, the document's page size, the picture's own
 * resolution, then a default width. Whichever is chosen, the result passes the same limits before
 * and after it is turned into dots.
 */
#include "print_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "status.h"

namespace tktool {

namespace {

constexpr double kDefaultWidthIn = 4.0, kMaxSideIn = 40.0;
constexpr uint64_t kMaxDots = uint64_t{1} << 31;

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A size as a person writes it: "3", "2.5".
std::string Short(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

PrintSize PrintSizeOf(const PageInfo &p, const SizeRequest &o, uint32_t xdpi, uint32_t ydpi,
                      const std::string &name) {
    PrintSize s;
    // Height over width in inches, which allows for unequal resolutions: 1000 x 1000 pixels at 200
    // x 100 dpi is 5 x 10 in, so 2. A page with xdpi must have ydpi too.
    const double aspect = p.xdpi ? (p.height / *p.ydpi) / (p.width / *p.xdpi)
                                 : static_cast<double>(p.height) / p.width;
    if (o.dpi) {
        if (*o.dpi <= 0) throw UsageError("--dpi must be positive");
        s.w = p.width / *o.dpi;
        s.h = p.height / *o.dpi;
        s.how = "at " + Fixed(*o.dpi, 0) + " dpi as asked";
    } else if (o.box) {
        const auto [w, h] = *o.box;
        const std::string box = Short(w) + " x " + Short(h) + " in";
        if (o.stretch) {
            s.w = w;
            s.h = h;
            s.how = "stretched to " + box + " as asked";
        } else {
            // The tighter side decides: aspect 2 in a 4 x 6 box gives min(4, 3) = 3 wide and 6
            // high.
            s.w = std::min(w, h / aspect);
            s.h = s.w * aspect;
            s.how = "inside " + box + " as asked";
        }
    } else if (o.widthIn || o.heightIn) {
        // A missing side follows from the aspect; when both are given they are used as they are,
        // even if that distorts the page.
        s.w = o.widthIn ? *o.widthIn : *o.heightIn / aspect;
        s.h = o.heightIn ? *o.heightIn : s.w * aspect;
        s.how = "as asked";
    } else if (p.document) {
        s.w = p.width / *p.xdpi;
        s.h = p.height / *p.ydpi;
        // An implausibly large picture falls through to the default: 7200 pixels at 72 dpi would
        // be 100 in.
        s.how = "at the document's page size";
    } else if (p.xdpi && p.width / *p.xdpi <= kMaxSideIn && p.height / *p.ydpi <= kMaxSideIn) {
        s.w = p.width / *p.xdpi;
        s.h = p.height / *p.ydpi;
        s.how = "at the picture's " + Fixed(*p.xdpi, 0) + " dpi";
    } else {
        s.w = kDefaultWidthIn;
        s.h = kDefaultWidthIn * aspect;
        s.how = "4 in wide by default";
    }
    // Written as a negation so that NaN is refused as well.
    if (!(s.w > 0 && s.h > 0 && s.w <= kMaxSideIn && s.h <= kMaxSideIn))
        throw UsageError(name + ": print size " + Fixed(s.w, 2) + " x " + Fixed(s.h, 2) +
                         " in; a page prints more than 0 and at most 40 inches a side");
    // A tiny side still gets one dot: 0.001 in at 300 dpi rounds to 0.
    s.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(s.w * xdpi)));
    s.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(s.h * ydpi)));
    if (uint64_t{s.width} * s.height > kMaxDots) throw UsageError(name + ": the page is too large at this resolution");
    return s;
}

}  // namespace tktool
