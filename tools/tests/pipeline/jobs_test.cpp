// Whole jobs through `tintkern screen` and pages streamed into their folders:
// the same dots on any number of workers, TIFF separations against PNG
// planes, the streamed figures against the whole-page measure, every sink fed
// in order, bad input named.  Every picture is made here, at a few pixels.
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

#include "colour_choice.h"
#include "dot_planes.h"
#include "host.h"
#include "image.h"
#include "input.h"
#include "job.h"
#include "measure.h"
#include "output.h"
#include "output_folder.h"
#include "page_stream.h"
#include "pictures.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;
using testing::Picture;
using vips::VImage;

Bytes FileBytes(const fs::path &p) { return ReadFileBytes(p); }

// Every file of a job's output folder but the reports (they carry timings)
// and the folder's mark.
std::map<std::string, Bytes> Results(const fs::path &dir) {
    std::map<std::string, Bytes> out;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "run.json" && e.path().filename() != kOutputMark)
            out[fs::relative(e.path(), dir).string()] = FileBytes(e.path());
    return out;
}

std::string Store() { return " --store " + testing::TestStore(); }

// Two pages of 2 x 1.5 in: flat colours, then a grey ramp.
const std::string kTwoPagePdf = TINTKERN_TOOL_TEST_DATA "/two-pages.pdf";

// A smooth colour picture of a few dozen pixels.
VImage Gradient(int width, int height, int shift) {
    std::vector<double> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            v.push_back((x * 255) / width);
            v.push_back((y * 255) / height);
            v.push_back((shift * 60 + x + y) % 256);
        }
    return Picture(width, height, 3, v, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR);
}

// The pages of a multi-page TIFF come out the same whether one worker
// screens them or two, and each page the same as when screened alone: every
// page starts the band mode's generator afresh.
TEST(Jobs, MultiPageTiffIsTheSameOnOneOrTwoWorkers) {
    const testing::ScratchDir scratch("multipage");
    const fs::path dir = scratch.Path();
    VImage joined = Gradient(24, 16, 0).join(Gradient(24, 16, 1), VIPS_DIRECTION_VERTICAL)
                        .join(Gradient(24, 16, 2), VIPS_DIRECTION_VERTICAL)
                        .copy();
    joined.set("page-height", 16);
    joined.write_to_file((dir / "scan.tif").string().c_str());
    Gradient(24, 16, 2).write_to_file((dir / "third.tif").string().c_str());
    const std::string common = " --mode 7 --res 1440x720 --width 0.4" + Store();
    const auto one = testing::RunTool("screen " + (dir / "scan.tif").string() + common + " --jobs 1 --out " +
                                      (dir / "one").string());
    ASSERT_EQ(one.exitCode, 0) << one.out;
    const auto two = testing::RunTool("screen " + (dir / "scan.tif").string() + common + " --jobs 2 --out " +
                                      (dir / "two").string());
    ASSERT_EQ(two.exitCode, 0) << two.out;
    const auto alone = testing::RunTool("screen " + (dir / "third.tif").string() + common + " --out " +
                                        (dir / "alone").string());
    ASSERT_EQ(alone.exitCode, 0) << alone.out;

    const auto a = Results(dir / "one"), b = Results(dir / "two");
    EXPECT_EQ(a.size(), 3u * 9u);  // a folder per page: a PNG per ink, the preview and the overview
    EXPECT_TRUE(a == b);
    for (const auto &[name, bytes] : Results(dir / "alone")) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(a.count("scan-p3/" + name));
        EXPECT_TRUE(a.at("scan-p3/" + name) == bytes);
    }
    EXPECT_TRUE(fs::exists(dir / "one" / "scan-p1" / "run.json"));
    // Viewers are told the preview is sRGB.
    const Bytes preview = a.at("scan-p1/preview.png");
    const std::string chunk = "sRGB";
    EXPECT_NE(std::search(preview.begin(), preview.end(), chunk.begin(), chunk.end()), preview.end());
}

// The TIFF of the separations holds the same dots as the PNG planes, a page
// per ink named by it, with the print resolution.
TEST(Jobs, TiffSeparationsMatchThePngPlanes) {
    const testing::ScratchDir scratch("separations");
    const fs::path dir = scratch.Path();
    Gradient(30, 20, 0).write_to_file((dir / "pic.png").string().c_str());
    for (const char *mode : {"7", "8-mono"}) {
        SCOPED_TRACE(mode);
        const std::string common = " --res 1440x720 --width 0.4 --mode " + std::string(mode) + Store();
        const fs::path png = dir / (std::string("png-") + mode), tiff = dir / (std::string("tiff-") + mode);
        ASSERT_EQ(testing::RunTool("screen " + (dir / "pic.png").string() + common + " --out " + png.string())
                      .exitCode,
                  0);
        const auto run = testing::RunTool("screen " + (dir / "pic.png").string() + common + " --planes tiff --out " +
                                          tiff.string());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const auto pages = ReadTiffSeparations(tiff / "separations.tif");
        std::vector<fs::path> planes;
        for (const auto &e : fs::directory_iterator(png))
            if (e.path().filename().string().rfind("plane", 0) == 0) planes.push_back(e.path());
        std::sort(planes.begin(), planes.end());
        ASSERT_EQ(pages.size(), planes.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            const GreyImage plane = ReadPngGrey(planes[i]);
            std::string ink = pages[i].name;
            std::replace(ink.begin(), ink.end(), ' ', '-');
            EXPECT_NE(planes[i].filename().string().find(ink), std::string::npos) << pages[i].name;
            EXPECT_EQ(pages[i].bits, plane.bitDepth);
            EXPECT_EQ(pages[i].xdpi, 1440);
            EXPECT_EQ(pages[i].ydpi, 720);
            ASSERT_EQ(pages[i].codes.size(), plane.pixels.size());
            const int top = (1 << plane.bitDepth) - 1;
            size_t differing = 0;
            for (size_t k = 0; k < plane.pixels.size(); ++k) differing += pages[i].codes[k] != top - plane.pixels[k];
            EXPECT_EQ(differing, 0u);
        }
    }
}

// The fidelity figures measured as the page streams by equal those measured
// on the whole page and its dots afterwards, to the last bit: colour and
// monochrome, on a picture with flat white and black areas (runs of equal
// cells) beside a gradient.  The page's wall time covers all of its parts.
TEST(Jobs, StreamedFidelityEqualsTheWholePageMeasure) {
    const testing::ScratchDir scratch("fidelity");
    const fs::path dir = scratch.Path();
    std::vector<double> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool white = y < 6, black = x >= 28 && y >= 18;
            pixels.push_back(white ? 255 : black ? 0 : (x * 255) / 40);
            pixels.push_back(white ? 255 : black ? 0 : (y * 255) / 30);
            pixels.push_back(white ? 255 : black ? 0 : (60 + x + y) % 256);
        }
    Picture(40, 30, 3, pixels, VIPS_INTERPRETATION_sRGB, VIPS_FORMAT_UCHAR)
        .write_to_file((dir / "pic.png").string().c_str());
    for (const char *mode : {"7", "6", "8-mono"}) {
        SCOPED_TRACE(mode);
        const fs::path out = dir / mode;
        const auto run = testing::RunTool("screen " + (dir / "pic.png").string() + " --res 720x720 --width 0.5 --mode " +
                                          mode + " --out " + out.string() + Store());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("fidelity: dE00 mean"), std::string::npos) << run.out;
        const Bytes text = ReadFileBytes(out / "run.json");
        const Json report = Json::parse(text.begin(), text.end());
        const uint32_t w = report["dots"][0], h = report["dots"][1];
        const double wall = report["wallSeconds"];
        const Json &parts = report["wallParts"];
        EXPECT_GE(wall, parts["setUp"].get<double>() + parts["stream"].get<double>() + parts["finish"].get<double>());
        EXPECT_LE(report["halftoneSeconds"].get<double>(),
                  report["halftoneSpanSeconds"][1].get<double>() - report["halftoneSpanSeconds"][0].get<double>());
        EXPECT_LE(report["halftoneSpanSeconds"][1].get<double>(), wall);

        const PageInfo info = ListPages(dir / "pic.png")[0];
        PageSource source(info, ColourIntake{}, w, h);
        RgbImage page;
        page.width = w;
        page.height = h;
        page.pixels.resize(size_t{w} * h * 3);
        source.Read(0, h, page.pixels.data());
        std::vector<fs::path> files;
        for (const auto &f : report["planes"]) files.push_back(out / f.get<std::string>());
        const int bits = report["dotBits"];
        DotPlanes planes(w, h, bits, files.size() == 1 ? 1 : 7);
        const ResourceStore store = ResourceStore::Open(testing::TestStore());
        std::vector<PreviewInk> inks;
        for (size_t p = 0; p < files.size(); ++p) {
            const GreyImage grey = ReadPngGrey(files[p]);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const int code = (1 << bits) - 1 - grey.pixels[size_t{y} * w + x];
                    planes.Row(static_cast<uint32_t>(p), y)[x * bits / 8] |=
                        static_cast<uint8_t>(code << (8 - bits - static_cast<int>((x * bits) % 8)));
                }
        }
        if (files.size() == 1) inks.push_back({0, store.BlackInk().rgb});
        else
            for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
        const PrintFigures whole = SimulateAndMeasure(page, planes, inks, 720, 720, 180, files.size() == 1).figures;
        // As text: a darkest neutral the whole-page measure finds no cell for
        // is not a number there and no value here, both written as null.
        EXPECT_EQ(report["fidelity"].dump(), FiguresToJson(whole).dump());
    }
}

// Every sink of a stream takes every row of dots, in order, each on a thread
// of its own, and the progress only rises; an error in one sink stops the
// whole page and reaches the caller instead of leaving the others waiting.
TEST(Jobs, EverySinkTakesEveryRowAndAnErrorStopsThePage) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const ScreeningMode &mode = *FindMode("7");
    const Resolution res{720, 720};
    const ColourSession colour(store, ResolveColour(store, ColourOptions{}, &mode, res));
    RgbImage page;
    page.width = 61;
    page.height = 203;  // several bands and a short last one
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (int c = 0; c < 3; ++c) page.pixels.push_back(static_cast<uint8_t>((x * 4 + y * (c + 1)) % 256));
    const size_t rowBytes = PlaneRowBytes(page.width, static_cast<int>(mode.dotBits)) * mode.planes;
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a sink fails" : "all sinks take every row");
        HalftoneSession session(store, mode, res.x, res.y, page.width + 1, &colour.Lut());
        ImageRows source(page);
        std::vector<Bytes> taken(2);
        const auto take = [&](size_t k) {
            return [&, k](const uint8_t *row, size_t) {
                if (fail && k == 1 && taken[k].size() == 100 * rowBytes) throw ImageError("disk full");
                taken[k].insert(taken[k].end(), row, row + rowBytes);
            };
        };
        uint32_t last = 0;
        bool falling = false;
        const auto progress = [&](uint32_t done) {
            falling = falling || done < last;
            last = done;
        };
        if (fail) {
            EXPECT_THROW(StreamPage(session, mode, source, {take(0), take(1)}, progress), ImageError);
            continue;
        }
        const StreamedPage r = StreamPage(session, mode, source, {take(0), take(1)}, progress);
        EXPECT_EQ(taken[0].size(), page.height * rowBytes);
        EXPECT_TRUE(taken[0] == taken[1]);
        EXPECT_EQ(last, page.height);
        EXPECT_FALSE(falling);
        EXPECT_EQ(r.sinkCpuSeconds.size(), 2u);
    }
}

// A document's pages print at their own size, drawn at the print
// resolution; --pages picks some of them.
TEST(Jobs, DocumentPagesPrintAtTheirSizeAndCanBeChosen) {
    const testing::ScratchDir scratch("pdf");
    const fs::path out = scratch.Path() / "out";
    const auto readRun = [](const fs::path &file) {
        const Bytes text = FileBytes(file);
        return Json::parse(text.begin(), text.end());
    };
    auto run = testing::RunTool("screen " + kTwoPagePdf + " --res 1440x720 --no-preview --planes none -q --out " +
                                out.string() + Store());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (int page = 1; page <= 2; ++page) {
        const Json r = readRun(out / ("two-pages-p" + std::to_string(page)) / "run.json");
        EXPECT_EQ(r["dots"], Json::array({2880, 1080}));
        EXPECT_EQ(r["printSize"], "at the document's page size");
        EXPECT_EQ(r["source"]["page"], page);
    }
    fs::remove_all(out);
    run = testing::RunTool("screen " + kTwoPagePdf + " --pages 2 --no-preview --planes none -q --out " + out.string() +
                           Store());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const Json r = readRun(out / "run.json");
    EXPECT_EQ(r["source"]["page"], 2);
    EXPECT_EQ(r["dots"], Json::array({1440, 1080}));
    // The grey ramp of page 2 prints with ink; page 1 was not screened.
    EXPECT_GT(r["coverage"]["K"].get<double>() + r["coverage"]["k"].get<double>(), 0.05);
    EXPECT_FALSE(fs::exists(out / "two-pages-p1"));
}

// A damaged or unreadable picture: a message naming the file and the fault,
// exit 1, and no file left in the output folder, finished or not.
TEST(Jobs, BadInputIsNamedAndLeavesNothing) {
    const testing::ScratchDir scratch("bad");
    const fs::path dir = scratch.Path();
    Gradient(64, 48, 0).write_to_file((dir / "whole.jpg[Q=90]").string().c_str());
    const Bytes jpeg = FileBytes(dir / "whole.jpg");
    WriteFileBytes(dir / "cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    WriteFileBytes(dir / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(dir / "bad.icc", Bytes(200, 7));
    const Bytes pdf = FileBytes(kTwoPagePdf);
    WriteFileBytes(dir / "broken.pdf", Bytes(pdf.begin(), pdf.begin() + 300));
    struct Case {
        std::string args;
        int exitCode;
        std::string mentions;
    };
    const Case cases[] = {
        {(dir / "cut.jpg").string(), 1, "cut.jpg: Premature end of input file"},
        {(dir / "notes.txt").string(), 1, "notes.txt: not a JPEG, TIFF, PNG or PNM image, nor a PDF or SVG document"},
        {(dir / "whole.jpg").string() + " " + (dir / "missing.png").string(), 1, "missing.png: no such file"},
        {(dir / "whole.jpg").string() + " --input-profile " + (dir / "bad.icc").string(), 1,
         "bad.icc: not an ICC profile"},
        {(dir / "whole.jpg").string() + " --intent vivid", 2, "--intent vivid is not one of"},
        {(dir / "whole.jpg").string() + " --planes jpeg", 2, "--planes jpeg is not one of"},
        {(dir / "broken.pdf").string(), 1, "broken.pdf: "},
        {kTwoPagePdf + " --pages 3", 2, "none of pages 3 (it has 2)"},
        {kTwoPagePdf + " --pages 2-1", 2, "bad page list \"2-1\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const auto run = testing::RunTool("screen " + c.args + " --width 0.3 --out " + out.string() + Store());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
        size_t files = 0;
        if (fs::exists(out))
            for (const auto &e : fs::recursive_directory_iterator(out))
                files += e.is_regular_file() && e.path().filename() != kOutputMark;
        EXPECT_EQ(files, 0u);
    }
}

}  // namespace
}  // namespace tktool
