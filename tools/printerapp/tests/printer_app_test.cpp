// The printer application as the print system drives it: a server on
// 127.0.0.1 with a scratch spool, state and output folder, jobs sent and
// followed with ipptool, and what they leave checked against `tintkern
// screen` of the same page.
#include <arpa/inet.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <vips/vips8>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "tool_support.h"
#include "image.h"
#include "output.h"
#include "resources.h"
#include "store.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::ScratchDir;
using testing::TestStore;
using testing::ToolRun;

// The folder of the ipptool scripts: attributes.test, print.test and cancel.test.
const fs::path kTestFiles = TINTKERN_PRINTER_TEST_FILES;

// Runs a shell command and collects standard output and errors in one text, which the tests search
// for job ids and show on failure. The exit code is the command's own, or -1 when a signal ended
// it.
ToolRun RunCommand(const std::string &cmd) {
    ToolRun run;
    FILE *pipe = popen((cmd + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port is left at zero, which makes the kernel pick a free one; getsockname then tells
    // which.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(s);
        return 0;
    }
    // Closed before returning, so that the server can bind the same number. The socket never
    // listened, so no connection lingers on it.
    close(s);
    return ntohs(a.sin_port);
}

// A bare connect and close, with no request sent: enough to tell that the listener is up, and
// cheap enough to repeat every 50 ms.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// The response to a GET of `path` (headers and body) over HTTP/1.0.
std::string HttpGet(int port, const std::string &path) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::string response;
    // Limits each single recv to ten seconds. After a time-out recv returns -1, the loop ends and
    // the caller gets whatever had arrived.
    timeval timeout{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        if (send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            // Until the server closes, or the body of its Content-Length is in.
            char buf[65536];
            for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) {
                response.append(buf, static_cast<size_t>(n));
                // Until the blank line is in, the headers are incomplete and the loop goes on
                // reading. The position found is where that separator starts, so the body begins
                // four bytes later.
                const size_t end = response.find("\r\n\r\n");
                std::smatch m;
                const std::string head = response.substr(0, end);
                if (end == std::string::npos) continue;
                // With a Content-Length the reply is complete at end + 4 + length bytes: headers
                // ending at 200 and a length of 100 make 304. Without one, the last five bytes are
                // compared with the closing chunk of a chunked body. If neither applies, reading
                // goes on until the server closes or the time-out strikes.
                if (std::regex_search(head, m, std::regex("Content-Length: *([0-9]+)", std::regex::icase))
                        ? response.size() >= end + 4 + std::stoul(m[1])
                        : response.size() >= 5 && response.compare(response.size() - 5, 5, "0\r\n\r\n") == 0)
                    break;
            }
        }
    }
    close(s);
    return response;
}

// Resident memory of a process, in kilobytes.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The printer application on 127.0.0.1, everything it keeps in `dir`;
// stopped when the object goes, whatever happened.
class Server {
public:
    // The members are set in the order of their declaration, so the port is known before the
    // arguments are put together. The constructor returns without an error even when the server
    // did not start; Ready tells.
    explicit Server(const fs::path &dir) : dir_(dir), port_(FreePort()) {
        for (const char *sub : {"spool", "out", "config", "run"}) fs::create_directories(dir / sub);
        // Complete before the fork, and alive until execv, because argv only points into these
        // strings.
        const std::vector<std::string> args = {
            TINTKERN_PRINTER_BINARY, "server", "-o", "server-port=" + std::to_string(port_),
            "-o", "listen-hostname=127.0.0.1", "-o", "store=" + TestStore(),
            "-o", "output=" + (dir / "out").string(), "-o", "spool-directory=" + (dir / "spool").string(),
            "-o", "state-file=" + (dir / "config/state").string(), "-o", "log-file=" + (dir / "log").string(),
            "-o", "log-level=info"};
        pid_ = fork();
        if (pid_ == 0) {
            // Set in the child alone: the test's own environment stays as it is, while the
            // server's run-time, configuration and temporary files go into the scratch folder.
            setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("TMPDIR", (dir / "run").c_str(), 1);
            std::vector<char *> argv;
            for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream buffers
            // inherited from the test process, which must not run a second time here. The parent
            // sees the child gone and stops waiting.
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends as soon as the port accepts, as soon as the process has ended, or after 20 seconds,
        // whichever comes first.
        while (std::chrono::steady_clock::now() < deadline && Alive() && !Accepts(port_))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Server() { Stop(); }

    // waitpid returns 0 only while the child runs. The first call after its end collects it and
    // returns the pid, later ones return -1; both read as not alive.
    bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    bool Ready() const { return Alive() && Accepts(port_); }
    pid_t Pid() const { return pid_; }
    std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
    int Port() const { return port_; }
    fs::path Out() const { return dir_ / "out"; }
    std::string Log() const {
        std::ifstream in(dir_ / "log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Asks with SIGTERM, waits up to 100 times 50 ms, that is five seconds, and only then kills.
    // Setting pid_ to -1 makes a second call do nothing, so the destructor may follow an explicit
    // Stop.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If the loop has already collected the child, this returns -1 and no SIGKILL is sent to a
        // pid that is no longer ours.
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    fs::path dir_;
    int port_;
    pid_t pid_ = -1;
};

// The id stays 0 when the output names no job; callers check the exit code before they look for a
// folder.
struct Job {
    ToolRun run;
    int id = 0;
};

// Prints `file` through print.test and waits for its end state.  Small
// borderless media (2 x 3 in) at 720 x 720 dpi unless `options` (ipptool's
// variables) say otherwise.
Job PrintWithIpptool(const Server &server, const fs::path &file, const std::string &type, const std::string &state,
                     const std::string &reason, const std::string &options = "", const std::string &flags = "") {
    // Sizes are in hundredths of a millimetre: 5080 / 2540 = 2 inches and 7620 / 2540 = 3. Quality
    // 3 is draft, which SettingsOf maps to 720 x 720 dpi, so a full page has 1440 x 2160 dots.
    const std::string defaults = " -d quality=3 -d width=5080 -d height=7620 -d margin=0 -d mediatype=photographic"
                                 " -d colormode=color -d content=auto";
    Job job;
    // The defaults come before the options, since a later -d of the same name replaces the earlier
    // one. The state and reason are passed to print.test as variables too, so the exit code covers
    // the job's outcome and not just its sending.
    job.run = RunCommand("ipptool -T 30 -t " + flags + " -d filename=" + file.string() + " -d filetype=" + type +
                         " -d jobname=" + file.filename().string() + " -d state=" + state + " -d reason=" + reason +
                         defaults + options + " " + server.Uri() + " " + (kTestFiles / "print.test").string());
    std::smatch m;
    if (std::regex_search(job.run.out, m, std::regex("job-id \\(integer\\) = ([0-9]+)"))) job.id = std::stoi(m[1]);
    return job;
}

Json ReadJson(const fs::path &file) {
    const Bytes b = ReadFileBytes(file);
    return Json::parse(b.begin(), b.end());
}

// A page's separations, preview and figures, as the printer left them.
void ExpectPageOutputs(const fs::path &dir, uint32_t width, uint32_t height, size_t inks) {
    // An ASSERT in a helper leaves the helper only; the calling test goes on and is still marked
    // as failed.
    ASSERT_TRUE(fs::exists(dir / "run.json")) << dir;
    EXPECT_TRUE(fs::exists(dir / "preview.png"));
    const auto seps = ReadTiffSeparations(dir / "separations.tif");
    ASSERT_EQ(seps.size(), inks);
    for (const auto &s : seps) {
        EXPECT_EQ(s.width, width) << s.name;
        EXPECT_EQ(s.height, height) << s.name;
    }
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a partial file stayed: " << e.path();
}

// Coverage per ink and the fidelity of the printer's page within `tolerance`
// of `tintkern screen`'s.
void ExpectFiguresNear(const fs::path &printed, const fs::path &screened, double coverageTolerance,
                       double deltaETolerance) {
    const Json a = ReadJson(printed / "run.json"), b = ReadJson(screened / "run.json");
    // With equal counts, looking up each ink of the one page in the other compares the complete
    // sets.
    ASSERT_EQ(a["coverage"].size(), b["coverage"].size());
    for (const auto &[ink, share] : b["coverage"].items())
        EXPECT_NEAR(a["coverage"][ink].get<double>(), share.get<double>(), coverageTolerance) << ink;
    EXPECT_NEAR(a["fidelity"]["deltaE00Mean"].get<double>(), b["fidelity"]["deltaE00Mean"].get<double>(),
                deltaETolerance);
}

// A picture with ramps and flat colours.
RgbImage TestPicture(uint32_t w, uint32_t h) {
    // The upper half ramps red and green up and blue down, the lower half is a grey ramp. At 720 x
    // 540, the pixel x = 360, y = 0 is (127, 0, 125) and the one at x = 360, y = 300 is grey 127.
    // Blue falls from 200 to 51 at x = 719, so the unsigned subtraction cannot wrap.
    RgbImage img{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t *p = img.Row(y) + 3 * size_t{x};
            if (y < h / 2) {
                p[0] = static_cast<uint8_t>(255 * x / w);
                p[1] = static_cast<uint8_t>(255 * y / h);
                p[2] = static_cast<uint8_t>(200 - 150 * x / w);
            } else {
                p[0] = p[1] = p[2] = static_cast<uint8_t>(255 * x / w);
            }
        }
    return img;
}

// A one-page PWG raster (or Apple raster) of `img` in sRGB at 720 dpi; cut
// short after `keepBytes` bytes when given.
void WritePwgRaster(const fs::path &file, const RgbImage &img, size_t keepBytes = 0,
                    cups_mode_t kind = CUPS_RASTER_WRITE_PWG) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t *ras = cupsRasterOpen(fd, kind);
    cups_page_header2_t h;
    pwg_media_t *media = pwgMediaForPWG("na_index-4x6_4x6in");
    // The 4 x 6 inch media only provides a valid header to start from; the lines below replace its
    // size with the picture's.
    ASSERT_TRUE(cupsRasterInitPWGHeader(&h, media, "srgb_8", 720, 720, "one-sided", nullptr));
    h.cupsWidth = img.width;
    h.cupsHeight = img.height;
    h.cupsBytesPerLine = img.width * 3;
    // PageSize is in points, 72 to the inch, so at 720 dpi ten pixels make one point: 720 x 540
    // pixels are 72 x 54 points, or 1 x 0.75 inch.
    h.PageSize[0] = img.width / 10;
    h.PageSize[1] = img.height / 10;
    ASSERT_TRUE(cupsRasterWriteHeader2(ras, &h));
    for (uint32_t y = 0; y < img.height; ++y)
        cupsRasterWritePixels(ras, const_cast<uint8_t *>(img.Row(y)), img.width * 3);
    cupsRasterClose(ras);
    close(fd);
    // Cut only after both closes, when everything is on disk; otherwise buffered data could still
    // be written behind the cut. A keepBytes of 0 keeps the whole file.
    if (keepBytes) fs::resize_file(file, keepBytes);
}

class PrinterAppTest : public ::testing::Test {
protected:
    // One server serves the whole suite, so job numbers run on from test to test and each test has
    // to use the id from its own job.
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir("printer-app");
        server_ = new Server(scratch_->Path() / "server");
    }
    static void TearDownTestSuite() {
        // The server goes first, because its spool, log and output lie inside the scratch folder.
        delete server_;
        delete scratch_;
        server_ = nullptr;
        scratch_ = nullptr;
    }
    // Run before each test, so a server brought down by one test shows at the start of the next,
    // together with its log.
    void SetUp() override { ASSERT_TRUE(server_->Ready()) << server_->Log(); }
    static fs::path Dir() { return scratch_->Path(); }
    static fs::path PageDir(int job, int page) {
        // Has to match the folder that SettingsOf names, "job-" and the id, with one "page-"
        // folder per page counted from 1.
        return server_->Out() / ("job-" + std::to_string(job)) / ("page-" + std::to_string(page));
    }

    static ScratchDir *scratch_;
    static Server *server_;
};
ScratchDir *PrinterAppTest::scratch_ = nullptr;
Server *PrinterAppTest::server_ = nullptr;

TEST_F(PrinterAppTest, ListsEveryChoiceToClients) {
    const ToolRun run =
        RunCommand("ipptool -T 10 -t " + server_->Uri() + " " + (kTestFiles / "attributes.test").string());
    EXPECT_EQ(run.exitCode, 0) << run.out;
}

TEST_F(PrinterAppTest, RasterPageComesOutAsScreenPrintsIt) {
    const RgbImage img = TestPicture(720, 540);
    WritePngRgb(Dir() / "page.png", img);
    // Input and output both at 720 dpi give one dot per pixel with no scaling, which is what
    // allows the comparison below to be almost exact.
    const ToolRun screen = RunTool("screen " + (Dir() / "page.png").string() + " --dpi 720 --res 720x720 --planes tiff -q --store " +
                                   TestStore() + " --out " + (Dir() / "screen-raster").string());
    ASSERT_EQ(screen.exitCode, 0) << screen.out;
    struct Case {
        const char *file, *type;
        cups_mode_t kind;
    };
    for (const Case &c : {Case{"page.pwg", "image/pwg-raster", CUPS_RASTER_WRITE_PWG},
                          Case{"page.urf", "image/urf", CUPS_RASTER_WRITE_APPLE}}) {
        WritePwgRaster(Dir() / c.file, img, 0, c.kind);
        // 9 is the IPP job state "completed".
        const Job job = PrintWithIpptool(*server_, Dir() / c.file, c.type, "9", "job-completed-successfully");
        ASSERT_EQ(job.run.exitCode, 0) << job.run.out << server_->Log();
        ExpectPageOutputs(PageDir(job.id, 1), 720, 540, 7);
        // The same pixels on the same grid: the same dots.
        ExpectFiguresNear(PageDir(job.id, 1), Dir() / "screen-raster", 1e-9, 1e-9);
    }
}

TEST_F(PrinterAppTest, TwoPagePdfComesOutAsScreenPrintsIt) {
    const fs::path pdf = fs::path(TINTKERN_TOOL_TEST_DATA) / "two-pages.pdf";
    const Job job = PrintWithIpptool(*server_, pdf, "application/pdf", "9", "job-completed-successfully");
    ASSERT_EQ(job.run.exitCode, 0) << job.run.out << server_->Log();
    const ToolRun screen = RunTool("screen " + pdf.string() + " --res 720x720 --planes tiff -q --store " + TestStore() +
                                   " --out " + (Dir() / "screen-pdf").string());
    ASSERT_EQ(screen.exitCode, 0) << screen.out;
    for (int page = 1; page <= 2; ++page) {
        // The pages measure 2 x 1.5 inches, so 720 x 720 dpi gives 1440 x 1080 dots.
        ExpectPageOutputs(PageDir(job.id, page), 1440, 1080, 7);
        ExpectFiguresNear(PageDir(job.id, page), Dir() / "screen-pdf" / ("two-pages-p" + std::to_string(page)), 1e-9,
                          1e-9);
    }
    // Exactly two pages: a third folder would mean that the filter ran past the document's end.
    EXPECT_FALSE(fs::exists(PageDir(job.id, 3)));

    // The web interface shows the job's pages and serves their previews.
    const std::string page = HttpGet(server_->Port(), "/tintkern/jobs");
    EXPECT_NE(page.find("200 OK"), std::string::npos) << page.substr(0, 200);
    // The link is looked for as it stands in HTML, with "&amp;amp;" written out; the request below
    // needs the plain ampersand.
    const std::string preview = "/tintkern/preview?printer=1&amp;job=" + std::to_string(job.id) + "&amp;page=2";
    EXPECT_NE(page.find(preview), std::string::npos);
    const std::string png = HttpGet(server_->Port(), "/tintkern/preview?printer=1&job=" + std::to_string(job.id) + "&page=2");
    EXPECT_NE(png.find("image/png"), std::string::npos);
    // The start of the PNG signature, which shows that image data follows the headers and not just
    // the right type.
    EXPECT_NE(png.find("\x89PNG"), std::string::npos);
}

TEST_F(PrinterAppTest, JpegFillsBorderlessMediaAsScreenPrintsItAtThatSize) {
    // 300 x 450 pixels have the 2 to 3 shape of the media, so the picture fills the page without
    // cropping or borders. It must outlive the save below, as vips reads this memory in place
    // instead of copying it.
    RgbImage picture = TestPicture(300, 450);
    vips::VImage::new_from_memory(picture.pixels.data(), picture.pixels.size(), 300, 450, 3, VIPS_FORMAT_UCHAR)
        .jpegsave((Dir() / "photo.jpg").c_str());
    const Job job = PrintWithIpptool(*server_, Dir() / "photo.jpg", "image/jpeg", "9", "job-completed-successfully",
                                     " -d mediatype=photographic-glossy");
    ASSERT_EQ(job.run.exitCode, 0) << job.run.out << server_->Log();
    ExpectPageOutputs(PageDir(job.id, 1), 1440, 2160, 7);
    const ToolRun screen = RunTool("screen " + (Dir() / "photo.jpg").string() +
                                   " --size 2x3 --res 720x720 --media Glossy --planes tiff -q --store " + TestStore() +
                                   " --out " + (Dir() / "screen-jpg").string());
    ASSERT_EQ(screen.exitCode, 0) << screen.out;
    // Scaled by other code than the command line's: near, not equal.
    ExpectFiguresNear(PageDir(job.id, 1), Dir() / "screen-jpg", 0.005, 0.1);
}

// Each client's choice reaches the engine: mode, resolution pair, media.
TEST_F(PrinterAppTest, ChoicesMapOntoModesResolutionsAndMedia) {
    struct Case {
        std::string options;
        std::string mode;
        uint32_t xdpi;
        size_t inks;
    };
    // Each row follows a branch of SettingsOf. Monochrome with automatic content is not sharp and
    // gives mode 6; text makes it sharp. Text with graphics in colour gives the sharp colour mode.
    // Quality 4 is normal and raises the horizontal resolution to 1440. Monochrome modes leave a
    // single ink.
    const Case cases[] = {
        {" -d colormode=monochrome", "6", 720, 1},
        {" -d colormode=monochrome -d content=text", "8 mono", 720, 1},
        {" -d content=text-and-graphic -d mediatype=stationery", "8 colour", 720, 7},
        {" -d quality=4 -d mediatype=photographic-matte", "7", 1440, 7},
    };
    const fs::path pdf = fs::path(TINTKERN_TOOL_TEST_DATA) / "two-pages.pdf";
    for (const Case &c : cases) {
        const Job job = PrintWithIpptool(*server_, pdf, "application/pdf", "9", "job-completed-successfully", c.options);
        ASSERT_EQ(job.run.exitCode, 0) << c.options << job.run.out << server_->Log();
        const Json run = ReadJson(PageDir(job.id, 1) / "run.json");
        EXPECT_EQ(run["mode"], c.mode) << c.options;
        EXPECT_EQ(run["resolution"][0], c.xdpi) << c.options;
        EXPECT_EQ(run["coverage"].size(), c.inks) << c.options;
        // The page is 2 inches wide, so its width is twice the horizontal resolution: 1440 dots,
        // or 2880 in the last row. The vertical resolution is 720 in every row, and the height
        // stays 1080.
        ExpectPageOutputs(PageDir(job.id, 2), 2 * c.xdpi, 1080, c.inks);
    }
}

TEST_F(PrinterAppTest, CancelledJobStopsAndLeavesNoFile) {
    // A letter-size page at 2880 x 720 dpi: long enough to be cancelled on
    // its way.
    const RgbImage picture = TestPicture(300, 450);
    WritePngRgb(Dir() / "long.png", picture);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = RunCommand("ipptool -T 30 -t -d filename=" + (Dir() / "long.png").string() +
                                   " -d filetype=image/png -d quality=5 -d width=21590 -d height=27940 " +
                                   server_->Uri() + " " + (kTestFiles / "cancel.test").string());
    ASSERT_EQ(run.exitCode, 0) << run.out << server_->Log();
    // The limit covers the whole ipptool run, from sending the picture to the end of the script.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("job-id \\(integer\\) = ([0-9]+)")));
    const fs::path jobDir = server_->Out() / ("job-" + std::string(m[1]));
    // The job may be cancelled before its folder exists. Empty folders are accepted, files of any
    // name are not.
    if (fs::exists(jobDir)) {
        for (const auto &e : fs::recursive_directory_iterator(jobDir))
            EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
    }
}

TEST_F(PrinterAppTest, BadDocumentsAbortWithAReasonAndTheServerGoesOn) {
    // A PDF whose body is cut off and a raster that ends mid-page.
    const Bytes pdf = ReadFileBytes(fs::path(TINTKERN_TOOL_TEST_DATA) / "two-pages.pdf");
    // Keeps the first 300 bytes, so the file still starts as a PDF.
    WriteFileBytes(Dir() / "broken.pdf", Bytes(pdf.begin(), pdf.begin() + 300));
    WritePwgRaster(Dir() / "cut.pwg", TestPicture(720, 540), 40000);
    // Taken before the two failing jobs, as the base for the memory check at the end.
    const long idle = ResidentKb(server_->Pid());
    // 8 is the IPP job state "aborted".
    const Job badPdf = PrintWithIpptool(*server_, Dir() / "broken.pdf", "application/pdf", "8", "document-format-error");
    EXPECT_EQ(badPdf.run.exitCode, 0) << badPdf.run.out << server_->Log();
    // Sent with its length, so that the server sees the end of the data at
    // once (a chunked stream that stops short waits for the connection's
    // time-out first).
    const Job cut =
        PrintWithIpptool(*server_, Dir() / "cut.pwg", "image/pwg-raster", "8", "document-format-error", "", "-L");
    EXPECT_EQ(cut.run.exitCode, 0) << cut.run.out << server_->Log();
    // Both failures must stay with their jobs: the process still runs and still accepts
    // connections.
    EXPECT_TRUE(server_->Ready());
    // Nothing under a final name from either job.
    for (const Job *j : {&badPdf, &cut}) {
        const fs::path jobDir = server_->Out() / ("job-" + std::to_string(j->id));
        if (!fs::exists(jobDir)) continue;
        for (const auto &e : fs::recursive_directory_iterator(jobDir)) EXPECT_TRUE(e.is_directory()) << e.path();
    }
    const long after = ResidentKb(server_->Pid());
    // Both figures are in kilobytes, so the two failed jobs together may add less than 20 MB. The
    // allowance leaves room for ordinary growth of the heap while a page's buffers kept after a
    // failure could exceed it.
    EXPECT_LT(after - idle, 20 * 1024) << "idle " << idle << " kB, after " << after << " kB";
}

}  // namespace
}  // namespace tktool
