// The page benchmark: every screening mode at each of its resolution pairs on
// an A4-wide strip of a realistic page, through the public entry points after
// a real negotiation with the sample store, paired run by run with the plain
// pass over the same cells; the set-up costs; two pages on two threads.
// Prints one table (Markdown).  `--callgrind MODE@XxY` screens a small fixed
// page once in that run, for bench/callgrind.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "colour_choice.h"
#include "host.h"
#include "plain_fs.h"
#include "sample_store.h"
#include "screen.h"
#include "separation.h"
#include "store.h"
#include "strip.h"

namespace tkbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tktool::ColourSession;
using tktool::DotPlanes;
using tktool::HalftoneSession;
using tktool::ResourceStore;
using tktool::ScreeningMode;

constexpr uint32_t kStripRows = 48;  // even: the band mode screens row pairs
constexpr int kPairs = 9;            // paired runs per row; the median is reported
constexpr int kSetupRuns = 5;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the calling thread: the machine is shared, and time
// spent waiting for a core is not the code's.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

uint64_t Fnv1a(const uint8_t *p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// ---- the stores ---------------------------------------------------------------------

// Where a value falls on a table axis: the lower grid point and the weight
// of the upper one.
struct AxisPlace {
    size_t lower;
    double weight;
};
AxisPlace Place(const std::vector<uint8_t> &axis, double value) {
    size_t i = 0;
    while (i + 2 < axis.size() && axis[i + 1] <= value) ++i;
    const double span = double(axis[i + 1]) - double(axis[i]);
    return {i, span > 0 ? std::clamp((value - axis[i]) / span, 0.0, 1.0) : 0.0};
}

// The sample store with its photo table on a 33-point grid instead of 17,
// each entry interpolated (trilinear) from the store's own table: the timing
// of a negotiation depends on the grid, not on the separation behind it.
tktool::BuiltStore WithFinerPhotoTable(tktool::BuiltStore built) {
    constexpr int kGrid = 33;
    for (auto &r : built.resources) {
        if (r.id != 1001) continue;
        const tktool::ColourTable coarse = tktool::DecodeColourTable(r.bytes);
        tktool::ColourTable t = coarse;
        const size_t ch = coarse.channels;
        const size_t n[3] = {coarse.gridCount[0], coarse.gridCount[1], coarse.gridCount[2]};
        auto at = [&](size_t i, size_t j, size_t k, size_t c) {
            return double(coarse.data[((i * n[1] + j) * n[2] + k) * ch + c]);
        };
        std::vector<uint8_t> axis(kGrid);
        for (int i = 0; i < kGrid; ++i) axis[i] = static_cast<uint8_t>(std::lround(255.0 * i / (kGrid - 1)));
        for (int a = 0; a < 3; ++a) {
            t.gridCount[a] = kGrid;
            t.axes[a] = axis;
        }
        t.data.clear();
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
                for (int k = 0; k < kGrid; ++k) {
                    const AxisPlace p[3] = {Place(coarse.axes[0], axis[i]), Place(coarse.axes[1], axis[j]),
                                            Place(coarse.axes[2], axis[k])};
                    for (size_t c = 0; c < ch; ++c) {
                        double v = 0;
                        for (int corner = 0; corner < 8; ++corner) {
                            double w = 1;
                            size_t idx[3];
                            for (int a = 0; a < 3; ++a) {
                                const bool up = (corner >> a) & 1;
                                w *= up ? p[a].weight : 1 - p[a].weight;
                                idx[a] = p[a].lower + (up ? 1 : 0);
                            }
                            if (w > 0) v += w * at(idx[0], idx[1], idx[2], c);
                        }
                        t.data.push_back(static_cast<uint8_t>(std::lround(v)));
                    }
                }
        t.greyLine.clear();
        t.greyValues.clear();
        const size_t greyChannels = coarse.greyValues.size() / std::max<size_t>(1, n[0]);
        for (int i = 0; i < kGrid; ++i) {
            const AxisPlace p = Place(coarse.axes[0], axis[i]);
            auto lerp = [&](const tktool::Bytes &b, size_t stride, size_t c) {
                return static_cast<uint8_t>(std::lround((1 - p.weight) * b[p.lower * stride + c] +
                                                        p.weight * b[(p.lower + 1) * stride + c]));
            };
            if (!coarse.greyLine.empty()) t.greyLine.push_back(lerp(coarse.greyLine, 1, 0));
            for (size_t c = 0; c < greyChannels; ++c) t.greyValues.push_back(lerp(coarse.greyValues, greyChannels, c));
        }
        r.bytes = tktool::Encode(t);
    }
    return built;
}

// FNV-1a 64 of a folder's files, in name order: which sample store a run used.
uint64_t FolderDigest(const fs::path &dir) {
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path &f : files) {
        std::ifstream in(f, std::ios::binary);
        all += fs::relative(f, dir).generic_string();
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return Fnv1a(reinterpret_cast<const uint8_t *>(all.data()), all.size());
}

// The stores live in a temporary folder, or in TINTKERN_BENCH_STORES when
// that is set (kept, and reused by later runs: bench/callgrind.sh builds
// them once outside the simulator).
class Stores {
public:
    static Stores &Get() {
        static Stores stores;
        return stores;
    }
    const ResourceStore &Sample() const { return *sample_; }
    uint64_t SampleDigest() const { return sampleDigest_; }
    const ResourceStore &Finer() const { return *finer_; }
    ~Stores() {
        std::error_code ec;
        if (!keep_) fs::remove_all(root_, ec);
    }

private:
    Stores() {
        const char *kept = std::getenv("TINTKERN_BENCH_STORES");
        keep_ = kept != nullptr && *kept != 0;
        root_ = keep_ ? fs::path(kept) : fs::temp_directory_path() / ("tintkern-bench-" + std::to_string(getpid()));
        if (!keep_ || !ResourceStore::Exists(root_ / "sample") || !ResourceStore::Exists(root_ / "finer")) {
            const tktool::BuiltStore built = tktool::BuildSampleStore();
            tktool::WriteStore(built, root_ / "sample");
            tktool::WriteStore(WithFinerPhotoTable(built), root_ / "finer");
        }
        sample_.emplace(ResourceStore::Open(root_ / "sample"));
        sampleDigest_ = FolderDigest(root_ / "sample");
        finer_.emplace(ResourceStore::Open(root_ / "finer"));
    }
    bool keep_ = false;
    uint64_t sampleDigest_ = 0;
    fs::path root_;
    std::optional<ResourceStore> sample_, finer_;
};

// The user's adjustments of every negotiation in the bench.
tktool::ColourOptions Adjusted() {
    tktool::ColourOptions o;
    o.brightness = 6;
    o.contrast = 8;
    o.saturation = 10;
    o.gamma = 110;
    o.calibrate = true;
    return o;
}

bool Asked(const char *variable) {
    const char *v = std::getenv(variable);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// TINTKERN_PLAIN_KERNELS=1 times the plain kernels instead of the fastest.
bool PlainKernelsAsked() { return Asked("TINTKERN_PLAIN_KERNELS"); }

// TINTKERN_SCALAR_KERNELS=1 takes the scalar fast kernels (those of a
// processor without AVX2) for the fast ones: timed, and compared with the
// plain ones.
bool ScalarKernelsAsked() { return Asked("TINTKERN_SCALAR_KERNELS"); }

// ---- one screening run ------------------------------------------------------------

// The sample store the pinned digests below were taken with.
constexpr uint64_t kPinnedStore = 0x578149e96d7f0d50ull;

struct RunPlan {
    const char *mode;
    uint32_t x, y;
    int plainInks, plainLevels;
    uint64_t pinned;  // digest of the strip's planes (FNV-1a 64), 0 for none yet
};

const RunPlan kRuns[] = {
    {"3", 720, 720, 1, 4, 0x3a2b534db855dc40ull},
    {"3", 1440, 720, 1, 4, 0xaa068eca064c8a33ull},
    {"6", 720, 720, 1, 4, 0x3a2b534db855dc40ull},
    {"6", 360, 720, 1, 4, 0x9b7bc3283ac13587ull},
    {"8-mono", 720, 720, 1, 2, 0xd21fbe297fde5464ull},
    {"8-mono", 1440, 720, 1, 2, 0x5ae438dce2b71187ull},
    {"8-colour", 720, 720, 7, 2, 0x1c868cef25114e3full},
    {"8-colour", 1440, 720, 7, 2, 0xb6ebcf0df48ac229ull},
    {"7", 720, 720, 7, 4, 0x3ee99461201d8dd5ull},
    {"7", 1440, 720, 7, 4, 0xfdf805724d765e14ull},
    {"7", 2880, 720, 7, 4, 0xb31e5825327c267aull},
};

std::string RunName(const RunPlan &r) {
    return std::string("mode ") + tktool::FindMode(r.mode)->title + " at " + std::to_string(r.x) + "x" +
           std::to_string(r.y);
}

// Everything a run needs, made once outside the timings: the strip in the
// library's input form and as ink amounts, the colour session.
struct Fixture {
    const RunPlan *plan;
    const ScreeningMode *mode;
    Strip strip;
    std::vector<uint8_t> input;  // rows as the mode takes them
    std::vector<uint8_t> inks;   // rows of ink amounts for the plain pass
    uint32_t inputBytes;         // per cell
    std::unique_ptr<ColourSession> colour;
    std::vector<uint8_t> ones;

    Fixture(const RunPlan &p, uint32_t width, uint32_t rows) : plan(&p), mode(tktool::FindMode(p.mode)) {
        strip = MakeStrip(width, rows, p.x, p.y);
        input = mode->colourMode == 0 ? GreyRows(strip) : BgrRows(strip);
        inputBytes = mode->colourMode == 0 ? 1 : 3;
        inks = InkRows(strip, p.plainInks);
        const ResourceStore &store = Stores::Get().Sample();
        colour = std::make_unique<ColourSession>(
            store, tktool::ResolveColour(store, Adjusted(), mode, tktool::Resolution{p.x, p.y}));
        ones.assign(width + 8, 1);
    }
    uint32_t Width() const { return strip.width; }
    uint32_t Rows() const { return strip.height; }
    // A negotiated context; with `plain` it screens with the plain kernels,
    // else with the fast ones (the scalar ones when asked).
    std::unique_ptr<HalftoneSession> NewSession(bool plain = PlainKernelsAsked()) const {
        const uint32_t maxPixels = mode->bandPairs ? Width() + 1 : Width();
        auto session = std::make_unique<HalftoneSession>(Stores::Get().Sample(), *mode, plan->x, plan->y,
                                                         maxPixels, &colour->Lut());
        const TkStatus st = plain                  ? HalftonePlainKernels(session->Handle(), 1)
                            : ScalarKernelsAsked() ? HalftoneScalarKernels(session->Handle(), 1)
                                                   : TK_OK;
        if (st != TK_OK) throw std::runtime_error("the context refused its choice of kernels");
        return session;
    }
    DotPlanes NewPlanes() const { return DotPlanes(Width(), Rows(), static_cast<int>(mode->dotBits), mode->planes); }

    // The whole strip through Halftone, row by row or pair by pair, from row 0.
    TkStatus Screen(void *handle, DotPlanes &planes, std::vector<uint8_t> &spare) const {
        const uint32_t step = mode->bandPairs ? 2 : 1;
        const size_t rowBytes = size_t{Width()} * inputBytes;
        for (uint32_t y = 0; y < Rows(); y += step) {
            const uint32_t rows = std::min(step, Rows() - y);
            const uint8_t *in0 = input.data() + y * rowBytes;
            const uint8_t *inputs[4] = {in0, rows == 2 ? in0 + rowBytes : nullptr, ones.data(), ones.data()};
            uint8_t *outputs[2] = {planes.Row(0, y), rows == 2 ? planes.Row(0, y + 1) : spare.data()};
            const TkStatus st = Halftone(handle, inputs, outputs, static_cast<uint32_t>(planes.planeStride), 0,
                                         Width(), 0, rows, mode->bandPairs ? y / 2 : y, 0, 0);
            if (st != TK_OK) return st;
        }
        return TK_OK;
    }
};

const Fixture &FixtureFor(const RunPlan &p) {
    static std::map<const RunPlan *, std::unique_ptr<Fixture>> cache;
    auto &f = cache[&p];
    if (!f) f = std::make_unique<Fixture>(p, A4Cells(p.x), kStripRows);
    return *f;
}

// What the table shows besides the counters.
std::map<std::string, std::string> &Notes() {
    static std::map<std::string, std::string> notes;
    return notes;
}
bool g_mismatch = false;

// The strip's planes from a fresh context on a fresh thread (the band mode's
// generator belongs to the thread and starts anew on each).
std::optional<DotPlanes> FreshPlanes(const Fixture &f, bool plain) {
    auto session = f.NewSession(plain);
    DotPlanes planes = f.NewPlanes();
    std::vector<uint8_t> spare(planes.rowPitch + 16);
    TkStatus status = TK_OK;
    std::thread([&] { status = f.Screen(session->Handle(), planes, spare); }).join();
    if (status != TK_OK) return std::nullopt;
    return planes;
}

// Compares the planes of the fast kernels (the fastest, or the scalar ones
// when asked) with those of the plain ones, byte for byte, and with the
// pinned digest.
std::string CheckPlanes(const Fixture &f) {
    const auto fast = FreshPlanes(f, false), plain = FreshPlanes(f, true);
    if (!fast || !plain) {
        g_mismatch = true;
        return "Halftone failed";
    }
    if (fast->data != plain->data) {
        g_mismatch = true;
        const auto at = std::mismatch(fast->data.begin(), fast->data.end(), plain->data.begin()).first;
        return "FAST != PLAIN from byte " + std::to_string(at - fast->data.begin());
    }
    const uint64_t digest = Fnv1a(plain->data.data(), plain->data.size());
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    if (f.plan->pinned == 0) return std::string("fast = plain, unpinned ") + hex;
    // The strips are screened with the sample store's tables: a store built
    // by other code gives other dots, with nothing wrong in the library.
    if (Stores::Get().SampleDigest() != kPinnedStore) {
        char store[24];
        std::snprintf(store, sizeof store, "%016llx", static_cast<unsigned long long>(Stores::Get().SampleDigest()));
        return std::string("fast = plain ") + hex + ", store " + store + " is not the pinned one";
    }
    if (digest != f.plan->pinned) {
        g_mismatch = true;
        return std::string("DIGEST CHANGED ") + hex;
    }
    return "fast = plain = pinned";
}

void ScreenRun(benchmark::State &state, const RunPlan &p) {
    const Fixture &f = FixtureFor(p);
    const std::string name = RunName(p);
    Notes()[name] = CheckPlanes(f);
    auto session = f.NewSession();
    DotPlanes planes = f.NewPlanes();
    std::vector<uint8_t> spare(planes.rowPitch + 16);
    PlainPass plain(f.Width(), p.plainInks, p.plainLevels);
    std::vector<uint8_t> plainOut(plain.RowPitch() * f.Rows());
    std::vector<double> tk, ref, ratio;
    int pair = 0;
    for (auto _ : state) {
        double t[2];
        // Alternate which of the pair goes first.
        for (int k = 0; k < 2; ++k) {
            const bool tintkern = (k == 0) == (pair % 2 == 0);
            const double t0 = ThreadSeconds();
            if (tintkern) {
                if (f.Screen(session->Handle(), planes, spare) != TK_OK) state.SkipWithError("Halftone failed");
            } else {
                plain.Screen(f.inks.data(), f.Rows(), plainOut.data());
            }
            t[tintkern ? 0 : 1] = ThreadSeconds() - t0;
            benchmark::ClobberMemory();
        }
        tk.push_back(t[0]);
        ref.push_back(t[1]);
        ratio.push_back(t[0] / t[1]);
        state.SetIterationTime(t[0]);
        ++pair;
    }
    const double dots = static_cast<double>(f.Width()) * f.Rows();
    state.counters["dots_per_s"] = dots / Median(tk);
    state.counters["s_per_A4"] = A4Dots(p.x, p.y) * Median(tk) / dots;
    state.counters["x_plain"] = Median(ratio);
    state.counters["ms"] = 1e3 * Median(tk);
    Notes()[name + "#ref"] = "plain, " + std::to_string(p.plainInks) + (p.plainInks == 1 ? " ink, " : " inks, ") +
                             std::to_string(p.plainLevels) + " levels";
}

// The plain pass and a copy of the input bytes alone on the 1440 x 720 strip,
// paired with the plain pass of seven inks and four levels.
void Floor(benchmark::State &state, int inks, int levels, bool copy) {
    const Fixture &f = FixtureFor(kRuns[9]);
    PlainPass self(f.Width(), inks, levels), yardstick(f.Width(), 7, 4);
    const std::vector<uint8_t> ownInks = InkRows(f.strip, inks);
    std::vector<uint8_t> out(self.RowPitch() * f.Rows()), yardOut(yardstick.RowPitch() * f.Rows());
    std::vector<uint8_t> copyOut(f.input.size());
    std::vector<double> own, ratio;
    int pair = 0;
    for (auto _ : state) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == (pair % 2 == 0);
            const double t0 = ThreadSeconds();
            if (!first)
                yardstick.Screen(f.inks.data(), f.Rows(), yardOut.data());
            else if (copy)
                std::memcpy(copyOut.data(), f.input.data(), f.input.size());
            else
                self.Screen(ownInks.data(), f.Rows(), out.data());
            t[first ? 0 : 1] = ThreadSeconds() - t0;
            benchmark::ClobberMemory();
        }
        own.push_back(t[0]);
        ratio.push_back(t[0] / t[1]);
        state.SetIterationTime(t[0]);
        ++pair;
    }
    const double dots = static_cast<double>(f.Width()) * f.Rows();
    state.counters["dots_per_s"] = dots / Median(own);
    state.counters["s_per_A4"] = A4Dots(1440, 720) * Median(own) / dots;
    state.counters["x_plain"] = Median(ratio);
    state.counters["ms"] = 1e3 * Median(own);
}

// ---- set-up ------------------------------------------------------------------------

void Timed(benchmark::State &state, const std::function<void()> &work) {
    std::vector<double> t;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        work();
        t.push_back(ThreadSeconds() - t0);
        state.SetIterationTime(t.back());
    }
    state.counters["ms"] = 1e3 * Median(t);
}

void ColourNegotiation(benchmark::State &state, bool finer) {
    const ResourceStore &store = finer ? Stores::Get().Finer() : Stores::Get().Sample();
    const auto settings = tktool::ResolveColour(store, Adjusted(), tktool::FindMode("7"));
    Timed(state, [&] {
        ColourSession session(store, settings);
        benchmark::DoNotOptimize(session.Lut().table);
    });
}

// HalftoneNew and the resource series of a mode with one or two colour tables.
void HalftoneSetUp(benchmark::State &state, const char *modeName, uint32_t x, int tables) {
    const ResourceStore &store = Stores::Get().Sample();
    const ScreeningMode &mode = *tktool::FindMode(modeName);
    tktool::ColourOptions second = Adjusted();
    second.flavour = "plain";
    const ColourSession a(store, tktool::ResolveColour(store, Adjusted(), &mode));
    const ColourSession b(store, tktool::ResolveColour(store, second, &mode));
    const LutRecord *luts[2] = {&a.Lut(), tables == 2 ? &b.Lut() : nullptr};
    const HalftoneParams params = tktool::HalftoneParamsOf(mode, x, 720, A4Cells(x) + 1);
    Timed(state, [&] {
        uint32_t value = 0;
        void *handle = nullptr;
        TkStatus st = HalftoneNew(&params, luts, 0, &value, &handle);
        for (int32_t id = store.IdentifierListId(mode.name); st == TK_OK && id != -1;)
            st = tktool::FeedResource(tktool::Half::Halftone, handle, store.Get(id), &id);
        if (st != TK_OK) state.SkipWithError("halftone negotiation failed");
        if (handle) HalftoneDelete(handle);
    });
}

// ---- two pages on two threads --------------------------------------------------------


// Wall time of two pages on two threads against one page on one; and the
// processor time each thread spent against the single page's, which shows
// whether the contexts slow each other down when the machine is busy.
void TwoThreads(benchmark::State &state) {
    const Fixture &f = FixtureFor(kRuns[9]);
    auto s1 = f.NewSession(), s2 = f.NewSession();
    DotPlanes p1 = f.NewPlanes(), p2 = f.NewPlanes();
    std::vector<uint8_t> spare1(p1.rowPitch + 16), spare2(p2.rowPitch + 16);
    std::vector<double> two, ratio, cpuRatio;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = ThreadSeconds();
        f.Screen(s1->Handle(), p1, spare1);
        const double singleCpu = ThreadSeconds() - c0;
        const double single = Seconds(Clock::now() - t0);
        double otherCpu = 0;
        t0 = Clock::now();
        std::thread other([&] {
            const double start = ThreadSeconds();
            f.Screen(s2->Handle(), p2, spare2);
            otherCpu = ThreadSeconds() - start;
        });
        c0 = ThreadSeconds();
        f.Screen(s1->Handle(), p1, spare1);
        const double ownCpu = ThreadSeconds() - c0;
        other.join();
        const double both = Seconds(Clock::now() - t0);
        two.push_back(both);
        ratio.push_back(both / single);
        cpuRatio.push_back(std::max(ownCpu, otherCpu) / singleCpu);
        state.SetIterationTime(both);
    }
    state.counters["ms"] = 1e3 * Median(two);
    state.counters["x_one_page"] = Median(ratio);
    state.counters["cpu_ratio"] = Median(cpuRatio);
}

// ---- the table ------------------------------------------------------------------------

class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override {
        std::printf("| row | ms | dots/s | s per A4 page | x plain pass | paired with | planes |\n");
        std::printf("|---|---:|---:|---:|---:|---|---|\n");
        return true;
    }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            auto counter = [&](const char *key) -> std::optional<double> {
                auto it = r.counters.find(key);
                if (it == r.counters.end()) return std::nullopt;
                return static_cast<double>(it->second);
            };
            auto fixed = [](std::optional<double> v, const char *fmt) {
                if (!v) return std::string();
                char buf[48];
                std::snprintf(buf, sizeof buf, fmt, *v);
                return std::string(buf);
            };
            std::string ratio = fixed(counter("x_plain"), "%.2f");
            std::string with = Notes().count(name + "#ref") ? Notes()[name + "#ref"] : "";
            if (!ratio.empty() && with.empty()) with = "plain, 7 inks, 4 levels";
            if (auto x = counter("x_one_page")) {
                ratio = fixed(x, "%.2f");
                with = "one page on one thread";
            }
            if (auto c = counter("cpu_ratio")) Notes()[name] = "processor time per page x" + fixed(c, "%.2f");
            const auto dots = counter("dots_per_s");
            const std::string dotsM = fixed(dots ? std::optional<double>(*dots / 1e6) : std::nullopt, "%.2fM");
            std::string error = r.error_occurred ? "error: " + r.error_message : "";
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), fixed(counter("ms"), "%.1f").c_str(),
                        dotsM.c_str(),
                        fixed(counter("s_per_A4"), "%.2f").c_str(), ratio.c_str(), with.c_str(),
                        (error.empty() ? (Notes().count(name) ? Notes()[name] : "") : error).c_str());
            std::fflush(stdout);
        }
    }
};

void RegisterAll() {
    auto paired = [](benchmark::internal::Benchmark *b, int iterations) {
        b->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    for (const RunPlan &p : kRuns)
        paired(benchmark::RegisterBenchmark(RunName(p).c_str(), [&p](benchmark::State &s) { ScreenRun(s, p); }), kPairs);
    paired(benchmark::RegisterBenchmark("plain pass, 1 ink, 2 levels", [](benchmark::State &s) { Floor(s, 1, 2, false); }), kPairs);
    paired(benchmark::RegisterBenchmark("plain pass, 1 ink, 4 levels", [](benchmark::State &s) { Floor(s, 1, 4, false); }), kPairs);
    paired(benchmark::RegisterBenchmark("plain pass, 7 inks, 2 levels", [](benchmark::State &s) { Floor(s, 7, 2, false); }), kPairs);
    paired(benchmark::RegisterBenchmark("plain pass, 7 inks, 4 levels", [](benchmark::State &s) { Floor(s, 7, 4, false); }), kPairs);
    paired(benchmark::RegisterBenchmark("memory copy of the colour input", [](benchmark::State &s) { Floor(s, 7, 4, true); }), kPairs);
    paired(benchmark::RegisterBenchmark("set-up: colour negotiation, 17-point table, adjusted",
                                        [](benchmark::State &s) { ColourNegotiation(s, false); }), kSetupRuns);
    paired(benchmark::RegisterBenchmark("set-up: colour negotiation, 33-point table, adjusted",
                                        [](benchmark::State &s) { ColourNegotiation(s, true); }), kSetupRuns);
    paired(benchmark::RegisterBenchmark("set-up: mode 8 colour series (resampling onto 32^3)",
                                        [](benchmark::State &s) { HalftoneSetUp(s, "8-colour", 1440, 1); }), kSetupRuns);
    paired(benchmark::RegisterBenchmark("set-up: mode 7 series, two tables (resampling onto 64^3)",
                                        [](benchmark::State &s) { HalftoneSetUp(s, "7", 1440, 2); }), kSetupRuns);
    paired(benchmark::RegisterBenchmark("two contexts on two threads, mode 7 at 1440x720",
                                        [](benchmark::State &s) { TwoThreads(s); }), 5);
}

// ---- instruction counts ---------------------------------------------------------------

constexpr uint32_t kCallgrindRows = 8;

// The two functions bench/callgrind.sh collects: one pass each over the same
// small page.
[[gnu::noinline]] TkStatus CallgrindScreen(const Fixture &f, void *handle, DotPlanes &planes,
                                           std::vector<uint8_t> &spare) {
    return f.Screen(handle, planes, spare);
}
[[gnu::noinline]] void CallgrindPlain(PlainPass &plain, const Fixture &f, uint8_t *out) {
    plain.Screen(f.inks.data(), f.Rows(), out);
}

// `MODE@XxY`, e.g. 7@1440x720; prints the dots screened.
int CallgrindRun(const std::string &which) {
    for (const RunPlan &p : kRuns) {
        if (which != std::string(p.mode) + "@" + std::to_string(p.x) + "x" + std::to_string(p.y)) continue;
        const Fixture f(p, A4Cells(p.x), kCallgrindRows);
        auto session = f.NewSession();
        DotPlanes planes = f.NewPlanes();
        std::vector<uint8_t> spare(planes.rowPitch + 16);
        PlainPass plain(f.Width(), p.plainInks, p.plainLevels);
        std::vector<uint8_t> out(plain.RowPitch() * f.Rows());
        if (CallgrindScreen(f, session->Handle(), planes, spare) != TK_OK) return 1;
        CallgrindPlain(plain, f, out.data());
        std::printf("%s dots=%u plain=%d inks, %d levels\n", RunName(p).c_str(), f.Width() * f.Rows(),
                    p.plainInks, p.plainLevels);
        return 0;
    }
    std::fprintf(stderr, "no run %s\n", which.c_str());
    return 2;
}

}  // namespace
}  // namespace tkbench

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--callgrind") return tkbench::CallgrindRun(argv[2]);
    benchmark::Initialize(&argc, argv);
    tkbench::RegisterAll();
    tkbench::TableReporter table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    if (tkbench::g_mismatch) {
        std::fprintf(stderr, "planes differ from the reference: see the planes column\n");
        return 1;
    }
    return 0;
}
