// What a person meets at the command line: options checked before anything
// is negotiated, print sizes, output folders that hold one run, records that
// name what was used, and outputs a viewer can read at the right size.
#include <gtest/gtest.h>
#include <png.h>
#include <vips/vips8>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

std::string Store() { return " --store " + testing::TestStore(); }

// A flat grey picture, saved by the image library with its resolution
// (dots per inch) when given.
void SavePicture(const fs::path &file, int width, int height, std::optional<double> dpi = std::nullopt,
                 const char *saveOptions = "") {
    StartImageLibrary();
    VImage image = (VImage::black(width, height, VImage::option()->set("bands", 3)) + 128).cast(VIPS_FORMAT_UCHAR);
    if (dpi) image = image.copy(VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
    image.write_to_file((file.string() + saveOptions).c_str());
}

// A PNG with no resolution chunk: the image library always writes one, so
// it is cut out of the file.
void SaveUntaggedPng(const fs::path &file, int width, int height) {
    SavePicture(file, width, height);
    Bytes bytes = ReadFileBytes(file);
    Bytes kept(bytes.begin(), bytes.begin() + 8);
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = (size_t{bytes[at]} << 24) | (size_t{bytes[at + 1]} << 16) |
                              (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (std::memcmp(&bytes[at + 4], "pHYs", 4) != 0)
            kept.insert(kept.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 12 + length));
        at += 12 + length;
    }
    WriteFileBytes(file, kept);
}

Json ReadJson(const fs::path &file) {
    const Bytes text = ReadFileBytes(file);
    return Json::parse(text.begin(), text.end());
}

std::set<std::string> Entries(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Every bad option is a usage error, found before any negotiation: exit 2,
// one message naming the option, its value and what it may be, nothing
// written.
TEST(Options, BadValuesExitTwoWithTheValidOnes) {
    const testing::ScratchDir scratch("options");
    const fs::path pic = scratch.Path() / "pic.png";
    SavePicture(pic, 8, 6, 300);
    const std::string screen = "screen " + pic.string() + Store() + " --out " + (scratch.Path() / "out").string();
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {screen + " --brightness 80", "--brightness 80 is out of range (-50 to 50)"},
        {screen + " --contrast -51", "--contrast -51 is out of range (-50 to 50)"},
        {screen + " --saturation 51", "--saturation 51 is out of range (-50 to 50)"},
        {screen + " --red 70", "--red 70 is out of range (-50 to 50)"},
        {screen + " --green -60", "--green -60 is out of range (-50 to 50)"},
        {screen + " --blue 99", "--blue 99 is out of range (-50 to 50)"},
        {screen + " --gamma 50", "--gamma 50 is out of range (100 to 300, 150 neutral)"},
        {"lut" + Store() + " --gamma 99", "--gamma 99 is out of range (100 to 300, 150 neutral)"},
        {"chart" + Store() + " --brightness -70 --out " + (scratch.Path() / "c").string(),
         "--brightness -70 is out of range (-50 to 50)"},
        {screen + " --quality Draft", "--quality Draft is not one of Normal, Fine, Super"},
        {screen + " --media Velvet", "--media Velvet is not one of Plain, Matte, Photo, Glossy, Film"},
        {screen + " --style Vivid", "--style Vivid is not one of Standard, Corrected, Mono"},
        {screen + " --flavour weight", "--flavour weight does not apply to mode 7 (it takes gcr, grey, plain)"},
        {screen + " --flavour cmyk", "--flavour cmyk does not apply to mode 7 (it takes gcr, grey, plain)"},
        {screen + " --mode 8-mono --flavour gcr", "--flavour gcr does not apply to mode 8 mono (it takes weight)"},
        {screen + " --mode 3 --flavour grey", "--flavour grey does not apply to mode 3 (it takes gcr, plain)"},
        {screen + " --style Mono", "--style Mono does not apply to mode 7 (it takes Standard, Corrected)"},
        {screen + " --mode 8", "--mode 8: 8-mono or 8-colour?"},
        {"chart --mode 8" + Store(), "--mode 8: 8-mono or 8-colour?"},
        {screen + " --mode 9", "unknown mode \"9\" (modes: 3, 6, 8-mono, 8-colour, 7)"},
        {screen + " --width 0", "--width 0: a print size must be more than 0 inches"},
        {screen + " --height -2", "--height -2: a print size must be more than 0 inches"},
        {screen + " --size 0x2", "--size 0x2: a print size must be more than 0 inches"},
        {screen + " --size 3x-1", "--size 3x-1: a print size must be more than 0 inches"},
        {screen + " --width 41", "--width 41: a print size must be at most 40 inches"},
        {screen + " --dpi 0", "--dpi 0: must be more than 0"},
        {screen + " --stretch", "--stretch needs --size"},
        {screen + " --planes jpeg", "--planes jpeg is not one of png, tiff, none"},
        {screen + " --intent vivid", "--intent vivid is not one of perceptual, relative, saturation, absolute"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunToolStreams(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tintkern: " + c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(scratch.Path() / "out"));
    }
}

// Names are taken in any case and recorded as the store spells them; the
// colour mode's other spelling is taken too.
TEST(Options, NamesInAnyCase) {
    const testing::ScratchDir scratch("names");
    const fs::path pic = scratch.Path() / "pic.png";
    SavePicture(pic, 8, 6, 300);
    struct Case {
        std::string args;
        std::string mode, media, quality, style;
    };
    const Case cases[] = {
        {"--mode 8-MONO --media photo --quality FINE --style standard --intent Relative --planes PNG --res 1440x720",
         "8 mono", "Photo", "Fine", "Standard"},
        {"--mode 8-color --media GLOSSY --style corrected --planes Tiff", "8 colour", "Glossy", "Normal", "Corrected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path out = scratch.Path() / "out";
        const auto run = testing::RunTool("screen " + pic.string() + " " + c.args + " --no-preview --out " +
                                          out.string() + Store());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const Json record = ReadJson(out / "run.json");
        EXPECT_EQ(record["mode"], c.mode);
        EXPECT_EQ(record["colour"]["media"], c.media);
        EXPECT_EQ(record["colour"]["quality"], c.quality);
        EXPECT_EQ(record["colour"]["style"], c.style);
    }
}

// A choice that prints exactly as the mode's default does is said to, on
// standard error and in the record, never ignored in silence.
TEST(Options, ChoiceWithoutEffectIsWarned) {
    const testing::ScratchDir scratch("no-effect");
    const fs::path pic = scratch.Path() / "pic.png";
    SavePicture(pic, 8, 6, 300);
    const fs::path out = scratch.Path() / "out";
    const auto run = testing::RunToolStreams("screen " + pic.string() + " --flavour grey --no-preview --out " +
                                             out.string() + Store());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string warning = "--flavour grey prints as gcr does in mode 7";
    EXPECT_NE(run.err.find("tintkern: warning: " + warning), std::string::npos) << run.err;
    const Json warnings = ReadJson(out / "run.json")["warnings"];
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].get<std::string>().find(warning), std::string::npos) << warnings;
}

// How large a picture prints, rule by rule.  Pictures are 40 x 30 pixels
// (square ones 30 x 30); a tag the file does not carry, or one below 50 dpi,
// counts as none.  Screened at a low resolution, to be quick.
TEST(Sizes, EachRule) {
    const testing::ScratchDir scratch("sizes");
    const fs::path dir = scratch.Path();
    SaveUntaggedPng(dir / "untagged.png", 40, 30);
    SavePicture(dir / "untagged.jpg", 40, 30, std::nullopt, "[strip]");
    SavePicture(dir / "at72.png", 40, 30, 72);
    SavePicture(dir / "at72.jpg", 40, 30, 72);
    SavePicture(dir / "at300.tif", 40, 30, 300);
    SavePicture(dir / "at20.png", 40, 30, 20);
    SavePicture(dir / "square.png", 30, 30, 300);
    struct Case {
        std::string picture, args;
        double width, height;
        std::string how;
    };
    const Case cases[] = {
        {"untagged.png", "", 4, 3, "4 in wide by default"},
        {"untagged.jpg", "", 4, 3, "4 in wide by default"},
        {"at20.png", "", 4, 3, "4 in wide by default"},
        {"at72.png", "", 40 / 72.0, 30 / 72.0, "at the picture's 72 dpi"},
        {"at72.jpg", "", 40 / 72.0, 30 / 72.0, "at the picture's 72 dpi"},
        {"at300.tif", "", 40 / 300.0, 30 / 300.0, "at the picture's 300 dpi"},
        {"at300.tif", "--dpi 100", 0.4, 0.3, "at 100 dpi as asked"},
        {"at300.tif", "--width 1", 1, 0.75, "as asked"},
        {"at300.tif", "--height 1", 4 / 3.0, 1, "as asked"},
        {"square.png", "--size 3x2", 2, 2, "inside 3 x 2 in as asked"},
        {"at300.tif", "--size 2x3", 2, 1.5, "inside 2 x 3 in as asked"},
        {"square.png", "--size 3x2 --stretch", 3, 2, "stretched to 3 x 2 in as asked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture + " " + c.args);
        const fs::path out = dir / "out";
        const auto run = testing::RunTool("screen " + (dir / c.picture).string() + " " + c.args +
                                          " --mode 8-mono --res 180x180 --no-preview --planes none --out " +
                                          out.string() + Store());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const Json record = ReadJson(out / "run.json");
        EXPECT_NEAR(record["printInches"][0].get<double>(), c.width, 1e-3);
        EXPECT_NEAR(record["printInches"][1].get<double>(), c.height, 1e-3);
        EXPECT_EQ(record["dots"][0], std::lround(c.width * 180));
        EXPECT_EQ(record["dots"][1], std::lround(c.height * 180));
        EXPECT_EQ(record["printSize"], c.how);
    }
}

// An output folder holds one run: the tool's own earlier output is replaced
// whole, a folder of other files is refused unless --force (and then keeps
// them), and a page whose files cannot all be put in place leaves none of
// them under their final names.
TEST(OutputFolders, HoldOneRun) {
    const testing::ScratchDir scratch("folders");
    const fs::path dir = scratch.Path();
    SavePicture(dir / "a.png", 8, 6, 300);
    SavePicture(dir / "b.png", 8, 6, 300);
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    const fs::path out = dir / "out";
    const auto screen = [&](const std::string &args) {
        return testing::RunToolStreams("screen " + args + " --out " + out.string() + Store());
    };
    const std::set<std::string> black = {".tintkern-output", "plane0-black.png", "preview.png", "overview.png",
                                         "run.json"};

    ASSERT_EQ(screen(a + " --mode 7").exitCode, 0);
    EXPECT_EQ(Entries(out).size(), 11u);  // seven planes, preview, overview, record, marker
    ASSERT_EQ(screen(a + " --mode 3").exitCode, 0);
    EXPECT_EQ(Entries(out), black);
    ASSERT_EQ(screen(a + " " + b + " --mode 3").exitCode, 0);
    EXPECT_EQ(Entries(out), (std::set<std::string>{".tintkern-output", "a", "b"}));
    ASSERT_EQ(screen(a + " --mode 3").exitCode, 0);
    EXPECT_EQ(Entries(out), black);

    fs::remove_all(out);
    fs::create_directories(out);
    WriteFileBytes(out / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
    const auto refused = screen(a);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(out.string() + " is not empty and not an output of tintkern"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Entries(out), (std::set<std::string>{"notes.txt"}));
    ASSERT_EQ(screen(a + " --mode 3 --force").exitCode, 0);
    std::set<std::string> kept = black;
    kept.insert("notes.txt");
    EXPECT_EQ(Entries(out), kept);

    // A file standing where the record goes: the page fails, and its planes
    // and preview, finished first, are not left under their final names.
    fs::remove_all(out);
    fs::create_directories(out / "run.json");
    WriteFileBytes(out / "run.json" / "x", Bytes{1});
    const auto failed = screen(a + " --mode 3 --force");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("run.json"), std::string::npos) << failed.err;
    for (const auto &name : Entries(out)) EXPECT_TRUE(name == "run.json" || name == ".tintkern-output") << name;

    const auto storeInside = testing::RunToolStreams("screen " + a + " --out " + out.string() + " --store " +
                                                     (out / "store").string());
    EXPECT_EQ(storeInside.exitCode, 2);
    EXPECT_NE(storeInside.err.find("lies inside"), std::string::npos) << storeInside.err;

    WriteFileBytes(dir / "file", Bytes{1});
    const auto notFolder = testing::RunToolStreams("screen " + a + " --out " + (dir / "file").string() + Store());
    EXPECT_EQ(notFolder.exitCode, 2);
    EXPECT_NE(notFolder.err.find("is not a folder"), std::string::npos) << notFolder.err;
}

// Without --store every command uses one store: $TINTKERN_STORE, else
// tintkern/store in the user's data folder.
TEST(Store, OneDefaultForEveryCommand) {
    const testing::ScratchDir scratch("default-store");
    const fs::path data = scratch.Path() / "data";
    fs::create_directories(data / "tintkern");
    fs::copy(testing::TestStore(), data / "tintkern" / "store", fs::copy_options::recursive);
    const std::string env = "env -u TINTKERN_STORE XDG_DATA_HOME=" + data.string() + " HOME=" +
                            (scratch.Path() / "home").string() + " ";
    SavePicture(scratch.Path() / "pic.png", 8, 6, 300);
    const std::string store = (data / "tintkern" / "store").string();
    const auto lut = testing::RunToolStreams("lut --no-table", env);
    ASSERT_EQ(lut.exitCode, 0) << lut.err;
    EXPECT_NE(lut.out.find(store + "/100.res"), std::string::npos);
    const fs::path out = scratch.Path() / "out";
    const auto screen =
        testing::RunToolStreams("screen " + (scratch.Path() / "pic.png").string() + " --out " + out.string(), env);
    ASSERT_EQ(screen.exitCode, 0) << screen.err;
    EXPECT_EQ(ReadJson(out / "run.json")["store"], store);
    EXPECT_FALSE(fs::exists(scratch.Path() / "home"));
    const auto named = testing::RunToolStreams("lut --no-table", "env TINTKERN_STORE=" + testing::TestStore() + " ");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find(testing::TestStore() + "/100.res"), std::string::npos);
}

// The record of a page names the colour choices the negotiation used, warns
// when the table was made for another resolution, and gives the tool, its
// command line and a unit for every figure.
TEST(Records, NameWhatWasUsedWithUnits) {
    const testing::ScratchDir scratch("records");
    const fs::path pic = scratch.Path() / "pic.png";
    SavePicture(pic, 8, 6, 300);
    const fs::path out = scratch.Path() / "out";
    const auto run = testing::RunToolStreams("screen " + pic.string() + " --res 1440x720 --quality normal --out " +
                                             out.string() + Store());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("tintkern: warning: --quality Normal has tables made for 720x720, not 1440x720 "
                           "(Fine is made for it)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("media Photo, quality Normal (tables for 720x720), style Standard, flavour gcr, "
                           "table 1001"),
              std::string::npos)
        << run.out;
    const Json record = ReadJson(out / "run.json");
    EXPECT_EQ(record["tool"]["name"], "tintkern");
    EXPECT_EQ(record["tool"]["version"], TINTKERN_VERSION);
    ASSERT_TRUE(record["commandLine"].is_array());
    EXPECT_EQ(record["commandLine"][1], "screen");
    EXPECT_NE(record["commandLine"].dump().find("\"normal\""), std::string::npos);
    const Json &colour = record["colour"];
    EXPECT_EQ(colour["quality"], "Normal");
    EXPECT_EQ(colour["table"]["resource"], 1001);
    EXPECT_EQ(colour["table"]["madeFor"], Json::array({720, 720}));
    EXPECT_FALSE(colour["negotiation"].empty());
    ASSERT_EQ(record["warnings"].size(), 1u);

    // Every figure has its unit: each key of the record that holds numbers,
    // but identifiers and codes.
    const std::set<std::string> identifiers = {"colour", "halftoneNegotiation", "dotKey", "tool"};
    for (const auto &[key, value] : record.items()) {
        if (identifiers.count(key) || key == "units") continue;
        bool numbers = false;
        const std::function<void(const Json &)> walk = [&](const Json &j) {
            numbers = numbers || j.is_number();
            if (j.is_structured())
                for (const auto &v : j) walk(v);
        };
        walk(value);
        EXPECT_TRUE(!numbers || record["units"].contains(key)) << key;
    }
    EXPECT_EQ(record["units"]["coverage"], "share of paper, 0 to 1");
    EXPECT_EQ(record["units"]["printInches"], "in");
}

// The planes and the preview carry their resolution, the record a key of the
// dot codes, and an overview sheet lies beside them; the run ends by saying
// where its pictures are.
TEST(Outputs, CarryTheirResolutionAndAKey) {
    const testing::ScratchDir scratch("outputs");
    const fs::path pic = scratch.Path() / "pic.png";
    SavePicture(pic, 16, 12, 300);
    for (const char *mode : {"7", "8-mono"}) {
        SCOPED_TRACE(mode);
        const fs::path out = scratch.Path() / mode;
        const auto run = testing::RunTool("screen " + pic.string() + " --res 1440x720 --width 0.3 --mode " +
                                          std::string(mode) + " --preview-dpi 90 --out " + out.string() + Store());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("simulated print: " + (out / "preview.png").string() + ", overview: " +
                               (out / "overview.png").string()),
                  std::string::npos)
            << run.out;
        const Json record = ReadJson(out / "run.json");
        for (const auto &file : record["planes"]) {
            const VImage plane = VImage::new_from_file((out / file.get<std::string>()).string().c_str());
            EXPECT_NEAR(plane.xres() * 25.4, 1440, 0.1);
            EXPECT_NEAR(plane.yres() * 25.4, 720, 0.1);
        }
        const VImage preview = VImage::new_from_file((out / "preview.png").string().c_str());
        EXPECT_NEAR(preview.xres() * 25.4, 90, 0.1);
        EXPECT_NEAR(preview.yres() * 25.4, 90, 0.1);
        const VImage overview = VImage::new_from_file((out / "overview.png").string().c_str());
        EXPECT_GE(overview.width(), 3 * preview.width());
        EXPECT_GT(overview.height(), preview.height());

        const int bits = record["dotBits"];
        const Json &key = record["dotKey"];
        ASSERT_EQ(key.size(), size_t{1} << bits);
        for (int code = 0; code < (1 << bits); ++code) {
            EXPECT_EQ(key[code]["code"], code);
            EXPECT_EQ(key[code]["planeGrey"], (1 << bits) - 1 - code);
        }
        EXPECT_EQ(key[0]["dot"], "none");
        EXPECT_EQ(key.back()["dot"], "large");
        EXPECT_EQ(key.back()["area"], 1.0);
    }
}

}  // namespace
}  // namespace tktool
