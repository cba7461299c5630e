// The command line: clear messages naming the file and status, non-zero exits,
// and the image formats the tool reads and writes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "image.h"
#include "status.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;

// Each case runs the tool once and checks two things: the exit code and a fragment of the message.
// Code 1 goes with files that are missing or unreadable, code 2 with arguments that are wrong in
// themselves.
TEST(Cli, FailuresNameTheFileAndExitNonZero) {
    const testing::ScratchDir scratch("cli");
    const fs::path dir = scratch.Path();
    // The file exists but holds only three bytes, so its cases fail on content, where missing.res
    // fails on absence.
    WriteFileBytes(dir / "garbage.bin", Bytes{1, 2, 3});
    WriteFileBytes(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string args;
        int exitCode;
        std::string mentions;
    };
    // x.png is never created here, yet its case expects 2. The resolution must therefore be
    // rejected before the picture is opened, or the run would end with 1 as none.png does.
    const Case cases[] = {
        {"resources inspect " + (dir / "missing.res").string(), 1, "missing.res"},
        {"resources inspect " + (dir / "garbage.bin").string(), 1, "garbage.bin"},
        {"resources inspect --kind colourTable " + (dir / "garbage.bin").string(), 1, "colour table"},
        {"resources inspect --kind nonsense " + (dir / "garbage.bin").string(), 2, "unknown resource kind"},
        {"screen " + (dir / "text.png").string() + " --store " + (dir / "nostore").string(), 1, "text.png"},
        {"screen " + (dir / "none.png").string(), 1, "none.png"},
        {"lut --store " + (dir / "nostore").string(), 1, "manifest.json"},
        {"demo --modes 9 --out " + (dir / "d").string(), 2, "unknown mode"},
        {"screen x.png --res 720y720", 2, "resolution"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        // The out that RunTool returns includes what the tool writes to standard error;
        // RunToolStreams keeps the two streams apart.
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
    }
}

// Every usage error exits 2 with one "tintkern:" message on standard error
// and a hint to the help of the command it concerns; nothing on standard output.
TEST(Cli, UsageErrorsExitTwoWithAHint) {
    struct Case {
        std::string args;
        std::string message;
        // Only the help command is stored; the check below wraps it in the full sentence, such as
        // "Run 'tintkern lut --help' for usage."
        std::string hint;
    };
    // The first message stops after "screen, ", so further commands can be added without touching
    // it, while the resources list is closed by its bracket and must match whole.
    const Case cases[] = {
        {"frobnicate", "unknown command \"frobnicate\" (commands: demo, screen, ", "tintkern --help"},
        {"resources frobnicate", "unknown command \"frobnicate\" (commands: build, icc, inspect)",
         "tintkern resources --help"},
        {"", "A subcommand is required", "tintkern --help"},
        {"screen", "images is required", "tintkern screen --help"},
        {"demo --bogus", "--bogus", "tintkern demo --help"},
        {"lut --brightness many", "many", "tintkern lut --help"},
        {"screen x.png --res 720y720", "resolution \"720y720\"", "tintkern screen --help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunToolStreams(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(run.err.rfind("tintkern: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Run '" + c.hint + "' for usage."), std::string::npos) << run.err;
    }
}

TEST(Cli, VersionAndHelpExitZero) {
    const auto version = testing::RunToolStreams("--version");
    EXPECT_EQ(version.exitCode, 0);
    // The version macro must be a string literal, because it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "tintkern " TINTKERN_VERSION "\n");
    // Help is asked for at three depths: the tool, a command and a nested command.
    for (const char *args : {"--help", "screen --help", "resources inspect --help"}) {
        SCOPED_TRACE(args);
        const auto help = testing::RunToolStreams(args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

// Refusals by the library name the resource being fed and the status, and
// leave nothing behind (the contexts are deleted on every path).
TEST(Cli, LibraryRefusalsNameTheResourceAndStatus) {
    const testing::ScratchDir scratch("refusals");
    const std::string &store = testing::TestStore();
    const std::string image = (scratch.Path() / "grey.pgm").string();
    // A plain-text PGM, 2 by 2 with maximum 9 and pixels 0, 3, 6, 9. It is a valid picture, so the
    // screen cases get past reading and fail in the library.
    WriteFileBytes(image, Bytes{'P', '2', ' ', '2', ' ', '2', ' ', '9', ' ', '0', ' ', '3', ' ', '6', ' ', '9'});
    struct Case {
        std::string args;
        std::string mentions;
    };
    // The cases fail at successive stages: setting a colour resource, setting a halftone resource,
    // and screening the first row. A width of 0.2 inches keeps the pages small, 576 dots across at
    // 2880.
    const Case cases[] = {
        {"lut --store " + store + " --media Plain --flavour cmyk", "100.res (resource 100): CmSetResource call 1 failed: TK_ERR_RESOURCE"},
        {"screen " + image + " --store " + store + " --mode 6 --res 720x540 --width 0.2 --out " +
             (scratch.Path() / "o1").string(),
         "HalftoneSetResource call 3 (mode 6 at 720x540) failed: TK_ERR_PARAM"},
        {"screen " + image + " --store " + store + " --mode 8-colour --res 2880x720 --width 0.2 --out " +
             (scratch.Path() / "o2").string(),
         "grey.pgm: Halftone (mode 8 colour, row 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = testing::RunTool(c.args);
        // Exactly 1: a leak checker would change it.
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
    }
}

// Checks the message builders directly, without running the tool. An unknown code falls back to
// its number, and LibraryError joins the caller's context to the status name and number.
TEST(Cli, StatusMessagesCarryTheName) {
    EXPECT_EQ(StatusName(TK_ERR_RESOURCE), "TK_ERR_RESOURCE");
    EXPECT_EQ(StatusName(999), "status 999");
    EXPECT_EQ(StatusText(TK_ERR_RANGE), "TK_ERR_RANGE (518: pixel range ends beyond the row)");
    const LibraryError e("store/1001.res: CmSetResource call 2", TK_ERR_UNSUPPORTED);
    EXPECT_NE(std::string(e.what()).find("1001.res"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("TK_ERR_UNSUPPORTED (512"), std::string::npos);
}

}  // namespace
}  // namespace tktool
