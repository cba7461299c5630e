// `tintkern demo` on a small page: every run that the library can do writes a
// preview and its dot planes that decode, and the ink follows the page's
// tones.  Runs the library refuses with TK_ERR_UNSUPPORTED (a mode not built
// yet) are listed and skipped, never counted as passing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "input.h"
#include "resources.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;

constexpr double kPageWidthIn = 1.2, kPageHeightIn = 0.9, kPreviewDpi = 60;

// The preview and the dot planes of a run exist and decode, at their sizes.
void CheckOutputs(const fs::path &out, const Json &r) {
    const fs::path dir = out / r["folder"].get<std::string>();
    const uint32_t xdpi = r["resolution"][0], ydpi = r["resolution"][1];
    const uint32_t width = static_cast<uint32_t>(kPageWidthIn * xdpi + 0.5);
    const uint32_t height = static_cast<uint32_t>(kPageHeightIn * ydpi + 0.5);
    const RgbImage preview = ReadImage(dir / "preview.png");
    EXPECT_EQ(preview.width, static_cast<uint32_t>(kPageWidthIn * kPreviewDpi + 0.5));
    EXPECT_EQ(preview.height, static_cast<uint32_t>(kPageHeightIn * kPreviewDpi + 0.5));
    const bool colour = r["coverage"].size() == 7;
    ASSERT_EQ(r["planes"].size(), colour ? 7u : 1u);
    for (const auto &file : r["planes"]) {
        const GreyImage plane = ReadPngGrey(dir / file.get<std::string>());
        EXPECT_EQ(plane.width, width);
        EXPECT_EQ(plane.height, height);
        EXPECT_EQ(plane.bitDepth, r["dotBits"].get<int>());
    }
}

// The grey steps run from white to black: the white step lays down next to
// no ink, the black one a lot (counting each ink by how much it darkens the
// paper), and the simulated print darkens with every step.  (The ink itself
// need not rise at every step: black replacing colour inks prints a darker
// grey with less ink.)  Saturated patches carry more ink than their pastel
// counterparts.
void CheckTones(const Json &r) {
    std::vector<double> ink, light;
    for (const auto &p : r["patches"])
        if (p["greyStep"].get<bool>()) {
            ink.push_back(p["inkDarkness"]);
            light.push_back(p["reflectance"]);
        }
    ASSERT_EQ(ink.size(), 11u);
    EXPECT_LT(ink.front(), 0.01);
    EXPECT_GT(ink.back(), 0.6);
    EXPECT_GT(light.front(), 0.97);
    EXPECT_LT(light.back(), 0.2);
    for (size_t i = 1; i < ink.size(); ++i) EXPECT_LT(light[i], light[i - 1] + 0.01) << "step " << i;
    if (r["coverage"].size() != 7) return;
    std::map<std::string, double> byName;
    for (const auto &p : r["patches"]) byName[p["name"]] = p["inkDarkness"];
    for (const char *c : {"red", "green", "blue", "cyan", "magenta", "yellow"})
        EXPECT_GT(byName[c], byName[std::string("pastel ") + c]) << c;
}

// One demo run serves all checks: ctest runs each test in its own process.
TEST(Demo, SmallPageInEveryMode) {
    const testing::ScratchDir scratch("demo");
    const fs::path out = scratch.Path() / "out";
    const auto run = testing::RunTool("demo --out " + out.string() + " --size 1.2x0.9 --preview-dpi 60 --store " +
                                      testing::TestStore());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(fs::exists(out / "summary.json")) << run.out;
    const Bytes text = ReadFileBytes(out / "summary.json");
    const Json summary = Json::parse(text.begin(), text.end());

    // The summary, the page and the store.
    EXPECT_NE(run.out.find("dots/s"), std::string::npos);
    EXPECT_EQ(summary["runs"].size(), 11u);  // modes 3, 6, 8 mono, 8 colour and 7 at their pairs
    const RgbImage page = ReadImage(out / "page.png");
    EXPECT_EQ(page.width, static_cast<uint32_t>(kPageWidthIn * kPreviewDpi + 0.5));
    EXPECT_EQ(summary["store"], testing::TestStore());
    // Every mode screens now: a run the library refuses is a failure here.
    std::vector<Json> done;
    for (const auto &r : summary["runs"]) {
        EXPECT_EQ(r["status"], "ok") << r.dump();
        if (r["status"] == "ok") done.push_back(r);
    }
    ASSERT_EQ(done.size(), summary["runs"].size());

    for (const Json &r : done) {
        SCOPED_TRACE("mode " + r["mode"].get<std::string>() + " at " + r["resolution"].dump());
        CheckOutputs(out, r);
        CheckTones(r);
    }
}

// --quiet leaves standard output empty; the files are written all the same.
TEST(Demo, QuietPrintsNothing) {
    const testing::ScratchDir scratch("demo-quiet");
    const fs::path out = scratch.Path() / "out";
    const auto run = testing::RunToolStreams("demo --quiet --modes 3 --no-planes --size 0.3x0.2 --preview-dpi 30 --out " +
                                             out.string() + " --store " + testing::TestStore());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::exists(out / "summary.txt"));
}

}  // namespace
}  // namespace tktool
