// A page screened as a stream of bands: one thread decodes and resamples the
// picture a band of rows ahead, the calling thread screens, and a thread per
// sink takes the finished rows of dots away (files and ink counts on one,
// the preview on another), so that memory holds a few bands whatever the
// page's size, the kinds of work overlap and no one sink holds the others
// back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host.h"
#include "input.h"

namespace tktool {

struct StreamedPage {
    double halftoneSeconds = 0;  // time spent inside Halftone
    // Processor time of each stage's thread (unlike wall-clock time, not
    // inflated by other programs on a busy machine).
    double screenCpuSeconds = 0;  // the screening thread
    double readCpuSeconds = 0;    // decoding, colour conversion and resampling of the picture
    std::vector<double> sinkCpuSeconds;  // each sink's thread, in the order of the sinks
    double wallSeconds = 0;      // the whole stream, first row read to last row written
    // From the stream's start to the start of the first Halftone call and to
    // the end of the last.
    double firstCallSeconds = 0, lastCallSeconds = 0;
    // Wall time the screening thread waited for a band of picture rows and
    // for room to put its dots.
    double waitInputSeconds = 0, waitOutputSeconds = 0;
    uint64_t calls = 0;
};

// Called for every print row in order, on the sink's own thread: the row's
// planes, plane p at row + p x planeStride, packed as the library writes
// them.  May throw; the stream then stops and the error reaches the caller.
using DotRowSink = std::function<void(const uint8_t *row, size_t planeStride)>;
// Called for every page row in order, on the reading thread: the row as 8-bit
// sRGB, three bytes a pixel.
using PageRowSink = std::function<void(const uint8_t *rgb, uint32_t y)>;
// Rows every sink has taken, from one of the sinks' threads, rising.
using RowProgress = std::function<void(uint32_t rowsDone)>;

// Screens the page `source` produces through `session` (negotiated for
// `mode` with room for the page's width).  Monochrome modes receive the grey
// of each pixel's CIE lightness.  Halftone runs on the calling
// thread, so the band mode's generator is this thread's.  Throws the first
// error of any stage: LibraryError for a failing Halftone call (naming the
// row), ImageError for the picture or an output file.
StreamedPage StreamPage(const HalftoneSession &session, const ScreeningMode &mode, RowSource &source,
                        const std::vector<DotRowSink> &sinks, const RowProgress &progress = {},
                        const PageRowSink &pageRows = {});

}  // namespace tktool
