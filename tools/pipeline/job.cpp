#include "job.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "output.h"
#include "overview.h"
#include "page_stream.h"
#include "plane_grid.h"
#include "progress.h"
#include "resources.h"
#include "measure.h"
#include "preview.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

// The widest grid of a plane on the overview sheet, in cells.
constexpr uint32_t kOverviewPlaneCells = 480;

}  // namespace

namespace {

std::vector<PlaneName> PlaneNames(const ResourceStore &store, const ScreeningMode &mode) {
    auto fileName = [](std::string n) {
        std::replace(n.begin(), n.end(), ' ', '-');
        return n;
    };
    std::vector<PlaneName> out;
    if (mode.planes == 1) {
        const InkInfo &k = store.BlackInk();
        out.push_back({0, fileName(k.name), k.name});
        return out;
    }
    for (const auto &ink : store.Inks())
        out.push_back({static_cast<uint32_t>(ink.plane), fileName(ink.name), ink.name});
    std::sort(out.begin(), out.end(), [](const PlaneName &a, const PlaneName &b) { return a.plane < b.plane; });
    return out;
}

std::vector<PreviewInk> PreviewInks(const ResourceStore &store, const ScreeningMode &mode) {
    if (mode.planes == 1) return {{0, store.BlackInk().rgb}};
    std::vector<PreviewInk> inks;
    for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
    return inks;
}

std::string SymbolOfPlane(const ResourceStore &store, const ScreeningMode &mode, uint32_t plane) {
    if (mode.planes == 1) return store.BlackInk().symbol;
    for (const auto &ink : store.Inks())
        if (static_cast<uint32_t>(ink.plane) == plane) return ink.symbol;
    return std::to_string(plane);
}

// Dots of each code in a plane, counted a byte at a time.
class DotCounter {
public:
    DotCounter(const std::vector<PlaneName> &planes, uint32_t width, int bits)
        : planes_(planes), bits_(bits), fullBytes_(size_t{width} * bits / 8),
          tailDots_(static_cast<int>((size_t{width} * bits % 8) / bits)), counts_(planes.size()) {
        const int perByte = 8 / bits;
        for (int byte = 0; byte < 256; ++byte)
            for (int i = 0; i < perByte; ++i) ++table_[byte][(byte >> (8 - bits * (i + 1))) & ((1 << bits) - 1)];
    }
    void AddRow(const uint8_t *row, size_t planeStride) {
        for (size_t i = 0; i < planes_.size(); ++i) {
            const uint8_t *p = row + planes_[i].plane * planeStride;
            auto &c = counts_[i];
            size_t b = 0;
            // Eight bytes at a time, passing over those without dots.
            for (; b + 8 <= fullBytes_; b += 8) {
                uint64_t any;
                std::memcpy(&any, p + b, 8);
                if (!any) continue;
                for (size_t k = b; k < b + 8; ++k)
                    for (int code = 1; code < 4; ++code) c[code] += table_[p[k]][code];
            }
            for (; b < fullBytes_; ++b)
                for (int code = 1; code < 4; ++code) c[code] += table_[p[b]][code];
            for (int d = 0; d < tailDots_; ++d) ++c[(p[fullBytes_] >> (8 - bits_ * (d + 1))) & ((1 << bits_) - 1)];
        }
    }
    // Share of paper under each plane's dots, by dot size.
    std::vector<double> Coverage(uint64_t cells) const {
        const DotAreas areas;
        std::vector<double> out;
        for (const auto &c : counts_) {
            double sum = 0;
            for (int code = 1; code < (1 << bits_); ++code) sum += c[code] * areas.Of(bits_, code);
            out.push_back(cells ? sum / static_cast<double>(cells) : 0.0);
        }
        return out;
    }

private:
    std::vector<PlaneName> planes_;
    int bits_;
    size_t fullBytes_;
    int tailDots_;
    uint8_t table_[256][4] = {};
    std::vector<std::array<uint64_t, 4>> counts_;
};

// The print measured against the page as the demo measures it (see
// measure.h), fed as the rows go by so that neither page is held: the page
// averaged in linear light onto the 0.15 mm grid from the reading thread,
// the simulated print onto the same grid through a second output of the
// preview from the writing thread.  A grid row is compared as soon as both
// of its sides are in, on the reading thread (the one with time to spare);
// Figures compares the few rows the preview finishes after the page is read.
class StreamedFidelity {
public:
    StreamedFidelity(uint32_t width, uint32_t height, uint32_t xdpi, uint32_t ydpi, bool mono)
        : height_(height), mw_(PreviewSize(width, xdpi, kMeasureDpi)),
          mh_(PreviewSize(height, ydpi, kMeasureDpi)), mono_(mono), sum_(size_t{mw_} * 3), cells_(mw_),
          askedLight_(size_t{mw_} * 3), printedLab_(size_t{mw_} * 3), fresh_(size_t{mw_} * 3),
          freshLab_(size_t{mw_} * 3) {
        for (int v = 0; v < 256; ++v) decode_[v] = SrgbToLinear(static_cast<uint8_t>(v));
        // Pixels of cell mx: [firstColumn_[mx], firstColumn_[mx + 1]).
        firstColumn_.assign(size_t{mw_} + 1, width);
        for (uint32_t x = width; x-- > 0;)
            firstColumn_[std::min(mw_ - 1, static_cast<uint32_t>(uint64_t{x} * mw_ / width))] = x;
        for (uint32_t mx = mw_; mx-- > 0;) firstColumn_[mx] = std::min(firstColumn_[mx], firstColumn_[mx + 1]);
        de_.reserve(size_t{mw_} * mh_);
        for (RgbImage *grid : {&picture_, &print_}) {
            grid->width = mw_;
            grid->height = mh_;
            grid->pixels.assign(size_t{mw_} * mh_ * 3, 255);
        }
    }
    // From the writing thread.
    void AddOutput(PreviewStream &preview) {
        preview.AddOutput(mw_, mh_, [this](const PreviewRow &row) {
            std::vector<float> light(row.linear, row.linear + 3 * size_t{row.width});
            const std::lock_guard lock(mutex_);
            printed_.push_back(std::move(light));
        }, false);
    }
    // From the reading thread, every row of the page in order.
    void AddPageRow(const uint8_t *rgb, uint32_t y) {
        while (my_ < mh_ && y >= RowEnd(my_)) FlushAsked();
        // Cell by cell, its pixels in order along the row.
        for (uint32_t mx = 0, x = 0; mx < mw_; ++mx) {
            double sum[3] = {sum_[3 * mx], sum_[3 * mx + 1], sum_[3 * mx + 2]};
            const uint32_t end = firstColumn_[mx + 1];
            for (; x < end; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += decode_[rgb[3 * x + c]];
            for (int c = 0; c < 3; ++c) sum_[3 * mx + c] = sum[c];
            cells_[mx] += end - firstColumn_[mx];
        }
        if (y + 1 == height_)
            while (my_ < mh_) FlushAsked();
        Compare(false);
    }
    // Once the stream is over.
    PrintFigures Figures() {
        while (my_ < mh_) FlushAsked();
        Compare(true);
        PrintFigures f;
        f.againstLightness = mono_;
        if (!de_.empty()) f.maxDeltaE = *std::max_element(de_.begin(), de_.end());
        deltaE_.assign(de_.begin(), de_.end());
        std::tie(f.meanDeltaE, f.p95DeltaE) = MeanAndP95(std::move(de_));
        if (darkest_ < HUGE_VAL) {
            double l = 0;
            int count = 0;
            for (const auto &[asked, printed] : neutral_)
                if (asked <= darkest_ + 1.0) {
                    l += printed;
                    ++count;
                }
            if (count) f.darkestNeutralL = l / count;
        }
        return f;
    }

    // After Figures: the page, the print and their difference on the grid.
    uint32_t GridWidth() const { return mw_; }
    uint32_t GridHeight() const { return mh_; }
    OverviewSheet Sheet() { return {std::move(picture_), std::move(print_), std::move(deltaE_), {}}; }

private:
    uint32_t RowEnd(uint32_t my) const {
        return std::min(height_, static_cast<uint32_t>(uint64_t{my + 1} * height_ / mh_));
    }
    void FlushAsked() {
        for (uint32_t mx = 0; mx < mw_; ++mx)
            for (int c = 0; c < 3; ++c)
                askedLight_[3 * mx + c] = static_cast<float>(cells_[mx] ? sum_[3 * mx + c] / cells_[mx] : 1.0);
        for (size_t i = 0; i < askedLight_.size(); ++i)
            picture_.Row(my_)[i] = LinearToSrgb(askedLight_[i]);
        std::fill(sum_.begin(), sum_.end(), 0.0);
        std::fill(cells_.begin(), cells_.end(), 0u);
        std::vector<double> lab(size_t{mw_} * 3);
        ToLab(askedLight_.data(), lab.data());
        asked_.push_back(std::move(lab));
        ++my_;
    }
    // The grid rows whose two sides are in, in order; with `all`, every row
    // read (a row the preview never gave is bare paper).
    void Compare(bool all) {
        while (!asked_.empty()) {
            std::vector<float> printed;
            {
                const std::lock_guard lock(mutex_);
                if (printed_.empty() && !all) return;
                if (!printed_.empty()) {
                    printed = std::move(printed_.front());
                    printed_.pop_front();
                }
            }
            printed.resize(size_t{mw_} * 3, 1.0f);
            for (size_t i = 0; i < printed.size(); ++i) print_.Row(compared_)[i] = LinearToSrgb(printed[i]);
            ++compared_;
            CompareRow(asked_.front().data(), printed.data());
            asked_.pop_front();
        }
    }
    void CompareRow(const double *labAsked, const float *printed) {
        ToLab(printed, printedLab_.data());
        const double *labPrinted = printedLab_.data();
        for (uint32_t i = 0; i < mw_; ++i) {
            Lab a{labAsked[3 * i], labAsked[3 * i + 1], labAsked[3 * i + 2]};
            const Lab p{labPrinted[3 * i], labPrinted[3 * i + 1], labPrinted[3 * i + 2]};
            const bool neutral = std::hypot(a[1], a[2]) < 2.5;
            // Only a pair as dark as the darkest neutral so far, give or take
            // its margin, can count in the end.
            if (neutral && a[0] <= darkest_ + 1.0) neutral_.emplace_back(a[0], p[0]);
            if (mono_) a = NeutralOf(a);
            // A cell like the one before (to the bit) differs by as much.
            const bool same = i > 0 && std::memcmp(a.data(), lastAsked_.data(), sizeof a) == 0 &&
                              std::memcmp(p.data(), lastPrinted_.data(), sizeof p) == 0;
            if (!same) lastDeltaE_ = DeltaE00(a, p);
            lastAsked_ = a;
            lastPrinted_ = p;
            de_.push_back(lastDeltaE_);
            if (std::hypot(a[1], a[2]) < 2.5) darkest_ = std::min(darkest_, a[0]);
        }
        if (neutral_.size() >= 2 * kept_ + 4096) {
            std::erase_if(neutral_, [&](const auto &n) { return n.first > darkest_ + 1.0; });
            kept_ = neutral_.size();
        }
    }
    // CIELAB of a row of linear light, a cell like the one before it taking
    // its value rather than being converted again.
    void ToLab(const float *light, double *lab) {
        size_t fresh = 0;
        for (uint32_t i = 0; i < mw_; ++i)
            if (i == 0 || std::memcmp(light + 3 * i, light + 3 * (i - 1), 3 * sizeof(float)) != 0)
                std::copy(light + 3 * i, light + 3 * i + 3, fresh_.data() + 3 * fresh++);
        LinearToLab(fresh_.data(), fresh, freshLab_.data());
        const double *next = freshLab_.data();
        for (uint32_t i = 0; i < mw_; ++i) {
            if (i > 0 && std::memcmp(light + 3 * i, light + 3 * (i - 1), 3 * sizeof(float)) == 0) {
                std::copy(lab + 3 * (i - 1), lab + 3 * i, lab + 3 * i);
            } else {
                std::copy(next, next + 3, lab + 3 * i);
                next += 3;
            }
        }
    }

    uint32_t height_, mw_, mh_;
    bool mono_;
    std::vector<double> sum_;
    std::vector<uint32_t> cells_, firstColumn_;
    std::array<double, 256> decode_{};
    uint32_t my_ = 0;
    std::vector<float> askedLight_;
    std::deque<std::vector<double>> asked_;  // CIELAB of the page's grid rows not yet compared
    std::mutex mutex_;
    std::deque<std::vector<float>> printed_;  // light of the print's grid rows not yet compared
    std::vector<double> printedLab_;
    std::vector<float> fresh_;
    std::vector<double> freshLab_;
    std::vector<double> de_;
    std::vector<std::pair<double, double>> neutral_;  // asked and printed L* of the neutral cells
    size_t kept_ = 0;
    double darkest_ = HUGE_VAL;
    Lab lastAsked_{}, lastPrinted_{};
    RgbImage picture_, print_;
    uint32_t compared_ = 0;  // grid rows compared
    std::vector<float> deltaE_;
    double lastDeltaE_ = 0;
};

}  // namespace

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

Json FiguresToJson(const PrintFigures &f) {
    Json j;
    j["deltaE00Mean"] = f.meanDeltaE;
    j["deltaE00P95"] = f.p95DeltaE;
    j["deltaE00Max"] = f.maxDeltaE;
    j["darkestNeutralL"] = f.darkestNeutralL ? Json(*f.darkestNeutralL) : Json(nullptr);
    j["against"] = f.againstLightness ? "lightness" : "colour";
    j["lowPassMm"] = 0.15;
    return j;
}


namespace {

// Where a streamed page's dots and simulated print go.
struct StreamOutputs {
    PlaneWriter *planes = nullptr;
    bool preview = false;
    double previewDpi = 180;
    // Opens the preview's own output at the size given; the sink takes its
    // rows; `closePreview` completes it once the last row is in.
    std::function<PreviewSink(uint32_t width, uint32_t height)> openPreview;
    std::function<void()> closePreview;
    // Takes the overview sheet (the page, the print, their differences and
    // the planes), when given; with the preview only.
    std::function<void(const OverviewSheet &)> overview;
};

struct StreamOutcome {
    StreamedPage stream;
    double setUpSeconds = 0, finishSeconds = 0;
    std::vector<std::pair<std::string, double>> coverage;
    std::optional<PrintFigures> figures;
};

// The stream shared by a page screened into a folder and one screened into
// memory: the dots counted, written and drawn on the sinks' threads, the
// print measured against the page on the way.
StreamOutcome ScreenStreamed(const ResourceStore &store, const ScreeningMode &mode, const HalftoneSession &session,
                             RowSource &source, uint32_t xdpi, uint32_t ydpi, const StreamOutputs &o,
                             std::chrono::steady_clock::time_point start, const RowProgress &progress,
                             const DotRowSink &extra) {
    StreamOutcome out;
    const int bits = static_cast<int>(mode.dotBits);
    const uint32_t width = source.Width(), height = source.Height();
    const std::vector<PlaneName> planes = PlaneNames(store, mode);
    std::unique_ptr<PreviewStream> preview;
    std::unique_ptr<StreamedFidelity> fidelity;
    if (o.preview) {
        const uint32_t previewWidth = PreviewSize(width, xdpi, o.previewDpi);
        const uint32_t previewHeight = PreviewSize(height, ydpi, o.previewDpi);
        PreviewSink previewRows = o.openPreview(previewWidth, previewHeight);
        preview = std::make_unique<PreviewStream>(width, height, bits, xdpi, ydpi, PreviewInks(store, mode));
        preview->AddOutput(previewWidth, previewHeight, std::move(previewRows));
        fidelity = std::make_unique<StreamedFidelity>(width, height, xdpi, ydpi, mode.colourMode == 0);
        fidelity->AddOutput(*preview);
    }
    std::unique_ptr<PlaneInkGrid> inkGrid;
    if (fidelity && o.overview) {
        std::vector<PlaneInkGrid::Ink> inks;
        for (const PlaneName &p : planes)
            for (const PreviewInk &ink : PreviewInks(store, mode))
                if (ink.plane == p.plane) inks.push_back({p.plane, ink.rgb});
        // The planes are shown smaller than the page: a coarser grid holds less.
        const uint32_t gw = std::min(fidelity->GridWidth(), kOverviewPlaneCells);
        const uint32_t gh = std::max<uint32_t>(
            1, static_cast<uint32_t>(std::lround(static_cast<double>(fidelity->GridHeight()) * gw / fidelity->GridWidth())));
        inkGrid = std::make_unique<PlaneInkGrid>(std::move(inks), width, height, bits, gw, gh);
    }
    DotCounter counter(planes, width, bits);
    PlaneWriter *writer = o.planes;
    // The files and the preview on threads of their own.
    std::vector<DotRowSink> sinks{[&](const uint8_t *row, size_t planeStride) {
        counter.AddRow(row, planeStride);
        if (inkGrid) inkGrid->AddRow(row, planeStride);
        if (writer) writer->AddRow(row, planeStride);
        if (extra) extra(row, planeStride);
    }};
    if (preview) sinks.push_back([&](const uint8_t *row, size_t planeStride) { preview->AddRow(row, planeStride); });
    PageRowSink pageRows;
    if (fidelity) pageRows = [&](const uint8_t *rgb, uint32_t y) { fidelity->AddPageRow(rgb, y); };
    out.setUpSeconds = SecondsSince(start);
    out.stream = StreamPage(session, mode, source, sinks, progress, pageRows);
    const auto finishStart = std::chrono::steady_clock::now();
    if (writer) writer->Finish();
    if (preview) {
        preview->Finish();
        if (o.closePreview) o.closePreview();
        out.figures = fidelity->Figures();
        if (inkGrid) {
            OverviewSheet sheet = fidelity->Sheet();
            std::vector<RgbImage> inks = inkGrid->Images();
            for (size_t i = 0; i < inks.size(); ++i) sheet.planes.emplace_back(planes[i].ink, std::move(inks[i]));
            o.overview(sheet);
        }
    }
    const std::vector<double> coverage = counter.Coverage(uint64_t{width} * height);
    for (size_t i = 0; i < planes.size(); ++i)
        out.coverage.emplace_back(SymbolOfPlane(store, mode, planes[i].plane), coverage[i]);
    out.finishSeconds = SecondsSince(finishStart);
    return out;
}

}  // namespace

FolderResult ScreenIntoFolder(const ResourceStore &store, const ScreeningMode &mode, const HalftoneSession &session,
                              RowSource &source, uint32_t xdpi, uint32_t ydpi, const fs::path &dir,
                              const FolderOutputs &o, PendingFiles &pending, const RowProgress &progress,
                              const DotRowSink &extra) {
    const auto start = std::chrono::steady_clock::now();
    FolderResult out;
    const int bits = static_cast<int>(mode.dotBits);
    const uint32_t width = source.Width(), height = source.Height();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw ImageError(dir.string() + ": cannot create the folder: " + ec.message());

    const std::vector<PlaneName> planes = PlaneNames(store, mode);
    std::unique_ptr<PlaneWriter> writer;
    if (o.planes == PlaneFormat::Png)
        writer = PngPlanes(dir, planes, width, height, bits, Dpi{static_cast<double>(xdpi), static_cast<double>(ydpi)}, pending,
                           out.planeFiles);
    else if (o.planes == PlaneFormat::Tiff) {
        writer = TiffPlanes(dir / "separations.tif", planes, width, height, bits, xdpi, ydpi, pending);
        out.planeFiles.push_back("separations.tif");
    }
    std::unique_ptr<PngRowWriter> previewPng;
    StreamOutputs outputs;
    outputs.planes = writer.get();
    outputs.preview = o.preview;
    outputs.previewDpi = o.previewDpi;
    outputs.openPreview = [&](uint32_t w, uint32_t h) -> PreviewSink {
        previewPng = std::make_unique<PngRowWriter>(pending.Add(dir / "preview.png"), w, h, 8, 3, kFastPng, true,
                                                    Dpi{o.previewDpi, o.previewDpi});
        return [&](const PreviewRow &r) { previewPng->Write(r.srgb); };
    };
    outputs.closePreview = [&] { previewPng->Close(); };
    if (o.overview)
        outputs.overview = [&](const OverviewSheet &sheet) {
            WriteOverview(pending.Add(dir / "overview.png"), sheet);
            out.overview = "overview.png";
        };
    StreamOutcome streamed = ScreenStreamed(store, mode, session, source, xdpi, ydpi, outputs, start, progress, extra);
    out.stream = streamed.stream;
    out.setUpSeconds = streamed.setUpSeconds;
    out.finishSeconds = streamed.finishSeconds;
    out.coverage = std::move(streamed.coverage);
    out.figures = streamed.figures;
    return out;
}

MemoryResult ScreenIntoMemory(const ResourceStore &store, const ScreeningMode &mode, const HalftoneSession &session,
                              RowSource &source, uint32_t xdpi, uint32_t ydpi, const MemoryOutputs &o,
                              const RowProgress &progress) {
    const auto start = std::chrono::steady_clock::now();
    MemoryResult out;
    out.planes = DotPlanes(source.Width(), source.Height(), static_cast<int>(mode.dotBits), mode.planes);
    const std::unique_ptr<PlaneWriter> writer = MemoryPlanes(out.planes);
    StreamOutputs outputs;
    outputs.planes = writer.get();
    outputs.preview = o.preview;
    outputs.previewDpi = o.previewDpi;
    outputs.openPreview = [&](uint32_t w, uint32_t h) -> PreviewSink {
        out.preview.width = w;
        out.preview.height = h;
        out.preview.pixels.resize(size_t{w} * h * 3);
        return [&](const PreviewRow &r) {
            std::copy(r.srgb, r.srgb + size_t{r.width} * 3, out.preview.Row(r.y));
        };
    };
    StreamOutcome streamed = ScreenStreamed(store, mode, session, source, xdpi, ydpi, outputs, start, progress, {});
    out.stream = streamed.stream;
    out.coverage = std::move(streamed.coverage);
    out.figures = streamed.figures;
    return out;
}

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunOnFreshThreads(size_t count, unsigned jobs, const std::function<void(size_t)> &task) {
    const size_t slots = std::clamp<size_t>(jobs, 1, std::max<size_t>(count, 1));
    std::atomic<size_t> next{0};
    std::vector<std::thread> runners;
    for (size_t s = 0; s < slots; ++s)
        runners.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) std::thread([&task, i] { task(i); }).join();
        });
    for (auto &r : runners) r.join();
}

}  // namespace tktool
