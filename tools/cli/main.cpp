// tintkern: the host tool.  A command-line printer driver for the library:
// it builds a sample resource store, negotiates colour tables and screening
// resources, screens pages in every mode and shows what would be printed.
#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "colour_rules.h"
#include "commands.h"
#include "image.h"
#include "job.h"

using namespace tktool;

namespace {

// Each option is bound by reference to a field of `c`, so `c` must stay in place until parsing is
// done. What is not given keeps its initial value; for the names that is an empty string, which
// ResolveColourNames later fills from the resolution or the store.
void AddColourOptions(CLI::App &cmd, ColourOptions &c) {
    cmd.add_option("--media", c.media, "Media name of the store (Plain, Matte, Photo, Glossy, Film)");
    cmd.add_option("--quality", c.quality, "Quality name (Normal, Fine, Super; by default the one of the resolution pair)");
    cmd.add_option("--style", c.style, "Colour style (Standard, Corrected, Mono)");
    cmd.add_option("--flavour", c.flavour, "Table flavour (gcr, grey, plain, cmyk, weight)");
    cmd.add_option("--brightness", c.brightness, "Brightness, -50 to 50");
    cmd.add_option("--contrast", c.contrast, "Contrast, -50 to 50");
    cmd.add_option("--saturation", c.saturation, "Saturation, -50 to 50");
    cmd.add_option("--red", c.redOffset, "Red offset, -50 to 50");
    cmd.add_option("--green", c.greenOffset, "Green offset, -50 to 50");
    cmd.add_option("--blue", c.blueOffset, "Blue offset, -50 to 50");
    cmd.add_option("--gamma", c.gamma, "Gamma times 100, 100 to 300 (150 is neutral)");
    cmd.add_flag("--calibrate", c.calibrate, "Pass the store's ink-code record: calibration curves apply");
    // The raw settings are optional values, so a setting given as 0 differs from one not given.
    // ResolveColour applies them after the names: --key3, for one, replaces the number that
    // --media led to.
    auto *adv = cmd.add_option_group("keys", "Raw settings of ColourParams and ColourSelect (override the names)");
    adv->add_option("--key3", c.key3);
    adv->add_option("--key4", c.key4);
    adv->add_option("--key5", c.key5);
    adv->add_option("--key6", c.key6);
    adv->add_option("--key8", c.key8);
    adv->add_option("--key9", c.key9);
    adv->add_option("--table-select", c.tableSelect);
    adv->add_option("--colour-mode", c.mode, "ColourParams mode (0, 1 or 4)");
    adv->add_option("--grey-style", c.greyStyle);
    adv->add_option("--pixel-layout", c.pixelLayout);
    adv->add_option("--limit-select", c.limitSelect);
    adv->add_option("--grey-limit", c.greyLimit);
}

// "3.2x2.4" in inches.
void ParseSize(const std::string &text, double &w, double &h) {
    // The whole part must be consumed for a number to count, so "2.4in" and an empty side are
    // refused. from_chars ignores the locale: the decimal sign is a point everywhere.
    const auto number = [](std::string_view part, double &v) {
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        return ec == std::errc() && end == part.data() + part.size();
    };
    // The first x splits the text: in "3.2x2.4" it stands at index 3, leaving "3.2" and "2.4". The
    // test for npos has to come first, as x + 1 would otherwise wrap to 0 and read the whole text
    // as the height. Only the form is checked here, not the range.
    const size_t x = text.find_first_of("xX");
    const std::string_view all(text);
    if (x == std::string::npos || !number(all.substr(0, x), w) || !number(all.substr(x + 1), h))
        throw UsageError("size \"" + text + "\" is not of the form 3.2x2.4 (inches)");
}

// Gives up to six significant digits without trailing zeros, so that messages read "40" and not
// "40.000000".
std::string Short(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A print size a page may take, in inches: --width, --height, a side of --size.
void CheckInches(const std::string &option, const std::string &given, double inches) {
    constexpr double kMaxSideIn = 40;
    // Written as a negation so that NaN, which from_chars accepts as text, is refused too; `inches
    // <= 0` would let it through. Infinity fails the upper limit below.
    if (!(inches > 0)) throw UsageError(option + " " + given + ": a print size must be more than 0 inches");
    if (inches > kMaxSideIn)
        throw UsageError(option + " " + given + ": a print size must be at most " + Short(kMaxSideIn) + " inches");
}

// The command path the arguments name ("tintkern resources"), and the first
// word that names no command where one is expected (empty when all do).
struct CommandPath {
    std::string path = "tintkern";
    std::string unknown;
    std::string known;  // the commands that were expected there
};

// Follows the leading arguments down the parser's tree of commands without parsing anything. For
// "tintkern resources icc out.icc" the path becomes "tintkern resources icc"; for "tintkern
// resources foo" it stays "tintkern resources", with "foo" as the unknown word and "build, icc,
// inspect" as the known ones.
CommandPath WalkCommands(CLI::App &app, int argc, char **argv) {
    CommandPath result;
    CLI::App *at = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // The walk ends at the first option, because the word after it may be the option's value
        // and not a command. `unknown` then stays empty and the parser judges the rest.
        if (word.empty() || word[0] == '-') break;
        // Option groups are nameless subcommands of the parser.
        const auto subs = at->get_subcommands([](CLI::App *sub) { return !sub->get_name().empty(); });
        // A command without subcommands ends the path. The words that follow are its own
        // arguments, such as the pictures of "screen", and must not be reported as unknown
        // commands.
        if (subs.empty()) break;
        CLI::App *next = nullptr;
        for (CLI::App *sub : subs)
            if (sub->get_name() == word) next = sub;
        if (next == nullptr) {
            result.unknown = word;
            for (CLI::App *sub : subs) result.known += (result.known.empty() ? "" : ", ") + sub->get_name();
            break;
        }
        result.path += " " + word;
        at = next;
    }
    return result;
}

// Returns the status for main to pass on instead of exiting itself. The command path makes the
// hint point to the help of the command in use, for example 'tintkern resources icc --help'.
int UsageFailure(const std::string &message, const CommandPath &command) {
    std::cerr << "tintkern: " << message << "\nRun '" << command.path << " --help' for usage.\n";
    return 2;
}

}  // namespace

// Declares all commands first, binding their options to the local structs and strings below, then
// parses, converts the strings that need it and runs the one command chosen. The locals are
// written during parsing, so they have to outlive the call to app.parse.
int main(int argc, char **argv) {
    CLI::App app{"tintkern: host tool of the Tintkern colour and screening engine"};
    // Exactly one command is required, so the chain of tests after parsing finds one to run.
    app.require_subcommand(1);
    // The text is joined by literal concatenation, so TINTKERN_VERSION has to be defined as a
    // string literal.
    app.set_version_flag("--version", "tintkern " TINTKERN_VERSION);

    // Keeps the full command line, program name included; demo, screen and chart each get a copy
    // in their options.
    const RunOrigin origin{TINTKERN_VERSION, std::vector<std::string>(argv, argv + argc)};
    const std::string defaultStore = DefaultStoreDir().string();
    const std::string storeHelp = "Resource store (default: " + defaultStore + ", built when missing)";

    DemoOptions demo;
    demo.origin = origin;
    // These are taken as text and converted after parsing. Empty means not given, which leaves the
    // defaults of DemoOptions in force.
    std::string demoSize, demoStore;
    auto *demoCmd = app.add_subcommand("demo", "Screen the built-in test page in every mode and show the results");
    // capture_default_str records the value the variable holds at this moment for the help text,
    // so defaults have to be set before the option is declared.
    demoCmd->add_option("--out", demo.out, "Output folder")->capture_default_str();
    demoCmd->add_option("--store", demoStore, storeHelp);
    demoCmd->add_flag("--force", demo.force, "Write into --out even when it holds files not of the tool's");
    demoCmd->add_option("--size", demoSize, "Page size in inches, WxH (default 3.2x2.4)");
    demoCmd->add_option("--preview-dpi", demo.previewDpi, "Resolution of the previews")->capture_default_str();
    demoCmd->add_option("--modes", demo.modes, "Modes to run (3, 6, 8-mono, 8-colour, 7); default all")->delimiter(',');
    // The field starts out true and the flag turns it off, hence a callback in place of a plain
    // binding, which would set it to true.
    demoCmd->add_flag("--no-planes", [&](int64_t) { demo.planes = false; }, "Do not write the dot planes");
    demoCmd->add_flag("--strict", demo.strict, "Fail also when a mode is not available");
    demoCmd->add_option("--jobs", demo.jobs, "Runs screened at once (default: one per core)");
    demoCmd->add_flag("--quiet,-q", demo.quiet, "Print nothing but errors");

    ScreenOptions screen;
    screen.origin = origin;
    std::string screenRes = "720x720", screenSize, screenIntent = "perceptual", screenPlanes = "png",
                screenProfile;
    std::vector<std::string> screenImages;
    // The zeros are only placeholders. Whether a value was given is asked of the option itself
    // further down, so an explicit "--width 0" is reported as an error and not taken for a missing
    // option.
    double screenWidth = 0, screenHeight = 0, screenDpi = 0;
    auto *screenCmd = app.add_subcommand("screen", "Screen pictures: every page of each, as one job");
    screenCmd->add_option("images", screenImages, "JPEG, TIFF (every page), PNG or PNM pictures, PDF or SVG documents")->required();
    screenCmd->add_option("--pages", screen.pages, "Pages of each file to screen, e.g. 1,3-5 (default: all)");
    screenCmd->add_option("--mode", screen.mode, "Screening mode: 3, 6, 8-mono, 8-colour, 7")->capture_default_str();
    screenCmd->add_option("--res", screenRes, "Print resolution XxY in dpi")->capture_default_str();
    auto *sizeOpt = screenCmd->add_option("--size", screenSize,
                                          "Print size WxH in inches: the page fits inside, its shape kept");
    screenCmd->add_flag("--stretch", screen.stretch, "Print at --size exactly, the picture's shape not kept");
    auto *widthOpt = screenCmd->add_option("--width", screenWidth, "Print width in inches (keeps the aspect)");
    auto *heightOpt = screenCmd->add_option("--height", screenHeight, "Print height in inches (keeps the aspect)");
    auto *dpiOpt = screenCmd->add_option("--dpi", screenDpi,
                                         "The pictures' resolution: sets the print size (default: their own "
                                         "resolution tag, else 4 inches wide)");
    // The print size has one source: --dpi, --size, or --width and --height. The last two may be
    // combined, so they do not exclude each other. An exclusion works in both directions, which is
    // why each pair is named once.
    dpiOpt->excludes(sizeOpt)->excludes(widthOpt)->excludes(heightOpt);
    sizeOpt->excludes(widthOpt)->excludes(heightOpt);
    screenCmd->add_option("--intent", screenIntent,
                          "Rendering intent into sRGB: perceptual, relative, saturation, absolute")
        ->capture_default_str();
    screenCmd->add_option("--input-profile", screenProfile,
                          "ICC profile of the pictures, in place of an embedded one (untagged: sRGB)");
    screenCmd->add_option("--out", screen.out, "Output folder (a folder per page when there are several)")
        ->capture_default_str();
    screenCmd->add_option("--store", screen.store, storeHelp);
    screenCmd->add_flag("--force", screen.force, "Write into --out even when it holds files not of the tool's");
    screenCmd->add_option("--preview-dpi", screen.previewDpi, "Resolution of the preview")->capture_default_str();
    screenCmd->add_flag("--no-preview", [&](int64_t) { screen.preview = false; },
                        "Do not draw the simulated print (it costs more than the screening in mode 7)");
    auto *planesOpt = screenCmd->add_option("--planes", screenPlanes,
                                            "Dot planes: png (one per ink), tiff (one multi-page file) or none")
                          ->capture_default_str();
    // Short for "--planes none". Both write to screenPlanes, so they exclude each other; otherwise
    // the outcome would depend on which was handled last.
    screenCmd->add_flag("--no-planes", [&](int64_t) { screenPlanes = "none"; }, "Do not write the dot planes")
        ->excludes(planesOpt);
    screenCmd->add_flag("--quiet,-q", screen.quiet, "Print nothing but errors");
    screenCmd->add_option("--jobs", screen.jobs, "Pages screened at once (default: one per core)");
    AddColourOptions(*screenCmd, screen.colour);

    LutOptions lut;
    // Binds straight to the path in the options, which already holds the default folder, so
    // nothing is left to convert after parsing.
    const auto storeOption = [&](CLI::App &cmd, std::filesystem::path &store) {
        cmd.add_option("--store", store, storeHelp);
    };
    std::string lutOut, lutSlices;
    auto *lutCmd = app.add_subcommand("lut", "Run the colour negotiation and print the LutRecord as JSON");
    storeOption(*lutCmd, lut.store);
    lutCmd->add_option("--out", lutOut, "Write the JSON here instead of standard output");
    lutCmd->add_option("--slices", lutSlices, "Also write the table as PNG slices into this folder");
    lutCmd->add_flag("--no-table", [&](int64_t) { lut.table = false; }, "Leave the table data out of the JSON");
    lutCmd->add_flag("--mono", lut.mono, "Negotiate as a monochrome host (no pixel layout)");
    AddColourOptions(*lutCmd, lut.colour);

    ChartOptions chart;
    chart.origin = origin;
    std::string chartRes = "720x720";
    auto *chartCmd = app.add_subcommand("chart", "Print the reference chart in one mode and measure every patch");
    chartCmd->add_option("--mode", chart.mode, "Screening mode: 3, 6, 8-mono, 8-colour, 7")->capture_default_str();
    chartCmd->add_option("--res", chartRes, "Print resolution XxY in dpi")->capture_default_str();
    chartCmd->add_option("--out", chart.out, "Output folder")->capture_default_str();
    storeOption(*chartCmd, chart.store);
    chartCmd->add_flag("--force", chart.force, "Write into --out even when it holds files not of the tool's");
    chartCmd->add_option("--preview-dpi", chart.previewDpi, "Resolution of the preview")->capture_default_str();
    AddColourOptions(*chartCmd, chart.colour);

    auto *resCmd = app.add_subcommand("resources", "Build or inspect resources");
    // "tintkern resources" alone is a usage error: one of build, icc and inspect has to follow.
    resCmd->require_subcommand(1);
    std::string buildDir;
    auto *buildCmd = resCmd->add_subcommand("build", "Write the sample resource store into a folder");
    buildCmd->add_option("dir", buildDir, "Folder")->required();
    IccOptions icc;
    std::string iccRes = "720x720";
    auto *iccCmd = resCmd->add_subcommand("icc", "Print a grid of RGB patches and write an ICC profile of the printer");
    iccCmd->add_option("file", icc.out, "Profile to write")->required();
    storeOption(*iccCmd, icc.store);
    iccCmd->add_option("--mode", icc.mode, "Screening mode: 8-colour or 7")->capture_default_str();
    iccCmd->add_option("--res", iccRes, "Print resolution XxY in dpi")->capture_default_str();
    // The set is checked while parsing, so another version ends as a usage error before any patch
    // is printed.
    iccCmd->add_option("--icc-version", icc.version, "ICC profile version: 4, or 2 for programs that read only those")
        ->check(CLI::IsMember({2, 4}))
        ->capture_default_str();
    AddColourOptions(*iccCmd, icc.colour);
    InspectOptions inspect;
    std::string inspectKind;
    auto *inspectCmd = resCmd->add_subcommand("inspect", "Decode a resource file to JSON");
    inspectCmd->add_option("file", inspect.file, "Resource file")->required();
    inspectCmd->add_option("--kind", inspectKind, "Resource kind, when neither the store nor the bytes tell it");
    inspectCmd->add_flag("--brief", inspect.brief, "Shorten long arrays to their length, first values and CRC");

    // Usage errors exit 2, runtime failures 1; help and version exit 0.
    const CommandPath command = WalkCommands(app, argc, argv);
    // Tested before parsing so that a mistyped command is answered with the list of commands
    // expected at that place, in preference to the parser's own message.
    if (!command.unknown.empty())
        return UsageFailure("unknown command \"" + command.unknown + "\" (commands: " + command.known + ")",
                            command);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // The parser also reports --help and --version by throwing, with a success code. app.exit
        // prints their text and returns 0; a real error goes to UsageFailure.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        return UsageFailure(e.what(), command);
    }

    try {
        // A command converts to true when it was named on the command line.
        if (*demoCmd) {
            if (!demoSize.empty()) ParseSize(demoSize, demo.widthIn, demo.heightIn);
            if (!demoStore.empty()) demo.store = demoStore;
            return RunDemo(demo);
        }
        if (*screenCmd) {
            screen.res = ParseResolution(screenRes);
            screen.images.assign(screenImages.begin(), screenImages.end());
            if (!screenSize.empty()) {
                double w = 0, h = 0;
                ParseSize(screenSize, w, h);
                // ParseSize has checked only the form, so each side still needs its range checked.
                // The message quotes the whole text as typed.
                CheckInches("--size", screenSize, w);
                CheckInches("--size", screenSize, h);
                screen.box = std::pair(w, h);
            } else if (screen.stretch) {
                throw UsageError("--stretch needs --size");
            }
            // Tests whether the option was given, not its value. widthIn stays empty otherwise,
            // and the same holds for the height and the dpi below.
            if (*widthOpt) {
                CheckInches("--width", Short(screenWidth), screenWidth);
                screen.widthIn = screenWidth;
            }
            if (*heightOpt) {
                CheckInches("--height", Short(screenHeight), screenHeight);
                screen.heightIn = screenHeight;
            }
            if (*dpiOpt) {
                // The negated test refuses NaN along with zero and negative values.
                if (!(screenDpi > 0)) throw UsageError("--dpi " + Short(screenDpi) + ": must be more than 0");
                screen.dpi = screenDpi;
            }
            // The result is dereferenced without a test, so each name in this list has to be one
            // that IntentFromName knows. Add a new intent in both places.
            screen.intake.intent = *IntentFromName(
                OneOf("--intent", screenIntent, {"perceptual", "relative", "saturation", "absolute"}));
            if (!screenProfile.empty()) screen.intake.inputProfile = screenProfile;
            const std::string planes = OneOf("--planes", screenPlanes, {"png", "tiff", "none"});
            // "none" is what remains after the two tests, so a format added to the list above
            // needs a branch here or it would silently write no planes.
            screen.planes = planes == "png" ? PlaneFormat::Png : planes == "tiff" ? PlaneFormat::Tiff : PlaneFormat::None;
            return RunScreen(screen);
        }
        if (*chartCmd) {
            chart.res = ParseResolution(chartRes);
            return RunChart(chart);
        }
        if (*lutCmd) {
            if (!lutOut.empty()) lut.out = lutOut;
            if (!lutSlices.empty()) lut.slices = lutSlices;
            return RunLut(lut);
        }
        if (*buildCmd) return RunResourcesBuild(buildDir);
        if (*iccCmd) {
            icc.res = ParseResolution(iccRes);
            return RunResourcesIcc(icc);
        }
        if (*inspectCmd) {
            if (!inspectKind.empty()) inspect.kind = inspectKind;
            return RunResourcesInspect(inspect);
        }
    } catch (const UsageError &e) {
        // Errors found after parsing, such as a malformed --size or --res, end like the parser's
        // own: status 2 and a pointer to the command's help. This handler has to stand before the
        // one for std::exception.
        return UsageFailure(e.what(), command);
    } catch (const std::bad_alloc &) {
        std::cerr << "tintkern: out of memory\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "tintkern: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
