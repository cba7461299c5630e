/*
 * Moves a page through three stages that pass band pointers along queues: a reader thread converts
 * picture rows, the calling thread turns them into dots, and one writer thread per sink hands the
 * dots on. Fixed pools of input and output bands circulate, so a stage with no free band waits,
 * which bounds the memory. A normal end travels downstream as each stage closes the queue it
 * fills. An error closes every queue through Stopper, and the first one is thrown again once the
 * threads are joined.
 */
#include "page_stream.h"

#include "colour.h"
#include "dot_planes.h"
#include "screen.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tktool {

namespace {

using Clock = std::chrono::steady_clock;

// Rows per band (even: the band mode screens row pairs) and bands in flight
// between two stages.
constexpr uint32_t kBandRows = 32;
// Applies to each pool separately: three bands of picture rows and three of dots.
constexpr size_t kBandsInFlight = 3;
// The library reads a few bytes past a row's last pixel.
constexpr size_t kRowSlack = 8;

// Used for picture rows and for dots alike. StreamPage's vectors own the bands and the queues hold
// bare pointers, so those vectors must not be resized while the threads run.
struct Band {
    uint32_t y = 0, rows = 0;
    std::vector<uint8_t> data;
    size_t takers = 0;  // sinks yet to take a band of dots
};

// Bands handed from one stage to the next; closing wakes every waiter.
class BandQueue {
public:
    // Does not wait for room; the number of bands in a pool is what limits a queue's length.
    void Push(Band *band) {
        {
            std::lock_guard lock(mutex_);
            bands_.push_back(band);
        }
        ready_.notify_one();
    }
    // The next band, or nullptr once the queue is closed and empty (or
    // the stream is stopping).
    Band *Pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !bands_.empty() || closed_; });
        // After a plain close the bands still queued are handed out first; after a stop they are
        // dropped.
        if (bands_.empty() || stopped_) return nullptr;
        Band *b = bands_.front();
        bands_.pop_front();
        return b;
    }
    void Close(bool stop = false) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            // A stop is kept: the plain Close that ends the screening loop cannot turn an earlier
            // failure back into an orderly end.
            stopped_ = stopped_ || stop;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Band *> bands_;
    bool closed_ = false, stopped_ = false;
};

// Measures the thread that calls it, so each stage has to take its own reading before it ends.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The first error of any stage wins; every queue is closed so that the other
// stages stop.
class Stopper {
public:
    explicit Stopper(std::vector<BandQueue *> queues) : queues_(std::move(queues)) {}
    void Fail(std::exception_ptr e) {
        {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = e;
        }
        // Wakes stages blocked in Pop on any queue, so that the joins in StreamPage can finish.
        for (auto *q : queues_) q->Close(true);
    }
    // Reads the error without the lock, so call it only after the other stages' threads are
    // joined.
    void Rethrow() {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::vector<BandQueue *> queues_;
    std::mutex mutex_;
    std::exception_ptr error_;
};

}  // namespace

StreamedPage StreamPage(const HalftoneSession &session, const ScreeningMode &mode, RowSource &source,
                        const std::vector<DotRowSink> &sinks, const RowProgress &progress,
                        const PageRowSink &pageRows) {
    const auto start = Clock::now();
    const uint32_t w = source.Width(), h = source.Height();
    // One byte a pixel for colour mode 0 and three otherwise, plus the slack: 1000 pixels take
    // 1008 or 3008 bytes.
    const size_t inPitch = size_t{w} * (mode.colourMode == 0 ? 1 : 3) + kRowSlack;
    const size_t planeStride = PlaneRowBytes(w, static_cast<int>(mode.dotBits));
    const size_t outPitch = planeStride * mode.planes;

    std::vector<Band> inBands(kBandsInFlight), outBands(kBandsInFlight);
    BandQueue freeIn, fullIn, freeOut;
    std::vector<std::unique_ptr<BandQueue>> fullOut;  // one per sink
    for (size_t k = 0; k < sinks.size(); ++k) fullOut.push_back(std::make_unique<BandQueue>());
    for (auto &b : inBands) {
        b.data.assign(inPitch * kBandRows, 0);
        freeIn.Push(&b);
    }
    for (auto &b : outBands) {
        b.data.assign(outPitch * kBandRows + kRowSlack, 0);
        freeOut.Push(&b);
    }
    std::vector<BandQueue *> queues{&freeIn, &fullIn, &freeOut};
    for (auto &q : fullOut) queues.push_back(q.get());
    Stopper stopper(queues);
    double readCpu = 0;
    std::vector<double> sinkCpu(sinks.size());

    std::thread reader([&] {
        try {
            std::vector<uint8_t> rgb(size_t{w} * 3 * kBandRows);
            for (uint32_t y = 0; y < h; y += kBandRows) {
                Band *b = freeIn.Pop();
                if (!b) return;
                b->y = y;
                // The last band may be short: 100 rows give bands at 0, 32, 64 and 96, the last
                // with 4 rows.
                b->rows = std::min(kBandRows, h - y);
                source.Read(y, b->rows, rgb.data());
                for (uint32_t r = 0; r < b->rows; ++r) {
                    const uint8_t *row = rgb.data() + size_t{r} * w * 3;
                    // The page sink gets the row before ConvertRow changes it for the mode.
                    if (pageRows) pageRows(row, y + r);
                    ConvertRow(mode, row, w, b->data.data() + r * inPitch);
                }
                fullIn.Push(b);
            }
            // Lets the screening loop finish the bands already queued and then leave.
            fullIn.Close();
        } catch (...) {
            stopper.Fail(std::current_exception());
        }
        readCpu = ThreadCpuSeconds();
    });

    // A band of dots is free again once every sink has taken it; bands come
    // free in order, and the progress with them.
    std::mutex releaseMutex;
    const auto release = [&](Band *b) {
        const std::lock_guard lock(releaseMutex);
        // The lock guards the count, which several writers lower, and keeps progress calls from
        // overlapping. With two sinks, the first to finish takes it from 2 to 1 and returns; the
        // second frees the band.
        if (--b->takers > 0) return;
        if (progress) progress(b->y + b->rows);
        freeOut.Push(b);
    };
    std::vector<std::thread> writers;
    for (size_t k = 0; k < sinks.size(); ++k)
        writers.emplace_back([&, k] {
            try {
                while (Band *b = fullOut[k]->Pop()) {
                    // The sinks share one band and may read it at the same time, so none may
                    // change it.
                    for (uint32_t r = 0; r < b->rows; ++r) sinks[k](b->data.data() + r * outPitch, planeStride);
                    release(b);
                }
            } catch (...) {
                stopper.Fail(std::current_exception());
            }
            sinkCpu[k] = ThreadCpuSeconds();
        });

    StreamedPage result;
    const double screenCpu0 = ThreadCpuSeconds();
    try {
        std::vector<uint8_t> ones(size_t{w} + kRowSlack, 1);
        Clock::duration inside{};
        const uint32_t step = mode.bandPairs ? 2 : 1;
        Clock::duration waitIn{}, waitOut{};
        while (true) {
            const auto t0 = Clock::now();
            Band *in = fullIn.Pop();
            const auto t1 = Clock::now();
            waitIn += t1 - t0;
            if (!in) break;
            Band *out = freeOut.Pop();
            waitOut += Clock::now() - t1;
            if (!out) break;
            out->y = in->y;
            out->rows = in->rows;
            // Bands are reused, so the dots of an earlier band are cleared before the next call.
            std::fill(out->data.begin(), out->data.end(), 0);
            for (uint32_t r = 0; r < in->rows; r += step) {
                const uint32_t y = in->y + r;
                // Bands hold an even number of rows, so a pair never straddles two of them and
                // only the page's last row can be alone. With 33 rows in pair mode, the second
                // band starts at y = 32 with one row, a null second input and row index 16.
                const uint32_t rows = std::min(step, in->rows - r);
                const uint8_t *inputs[4] = {in->data.data() + r * inPitch,
                                            rows == 2 ? in->data.data() + (r + 1) * inPitch : nullptr, ones.data(),
                                            ones.data()};
                // A lone last row of a pair gets a scratch row below it (the
                // band's spare room).
                uint8_t *outputs[2] = {out->data.data() + r * outPitch, out->data.data() + (r + 1) * outPitch};
                const uint32_t rowIndex = mode.bandPairs ? y / 2 : y;
                const auto t0 = Clock::now();
                const TkStatus st = Halftone(session.Handle(), inputs, outputs, static_cast<uint32_t>(planeStride), 0,
                                             w, 0, rows, rowIndex, 0, 0);
                const auto t1 = Clock::now();
                inside += t1 - t0;
                if (result.calls == 0) result.firstCallSeconds = std::chrono::duration<double>(t0 - start).count();
                result.lastCallSeconds = std::chrono::duration<double>(t1 - start).count();
                ++result.calls;
                if (st != TK_OK)
                    throw LibraryError("Halftone (mode " + mode.title + ", row " + std::to_string(y) + " of " +
                                           std::to_string(h) + ")",
                                       st);
            }
            // The picture rows are no longer needed, so the reader can refill this band while the
            // sinks still work on the dots.
            freeIn.Push(in);
            // Without sinks no writer would ever return the band, so it goes straight back;
            // progress is not called then.
            if (sinks.empty()) {
                freeOut.Push(out);
                continue;
            }
            // Must be set before the first Push, since a writer may take the band and lower the
            // count at once.
            out->takers = sinks.size();
            for (auto &q : fullOut) q->Push(out);
        }
        // Also reached when the loop broke off because of a stop; the writers then end without
        // draining their queues.
        for (auto &q : fullOut) q->Close();
        result.halftoneSeconds = std::chrono::duration<double>(inside).count();
        result.waitInputSeconds = std::chrono::duration<double>(waitIn).count();
        result.waitOutputSeconds = std::chrono::duration<double>(waitOut).count();
    } catch (...) {
        // Held rather than let through, because leaving with threads still joinable would end the
        // program.
        stopper.Fail(std::current_exception());
    }
    result.screenCpuSeconds = ThreadCpuSeconds() - screenCpu0;
    // The joins also make the CPU times and the stored error, written by the other threads,
    // readable here.
    reader.join();
    for (auto &w : writers) w.join();
    stopper.Rethrow();
    result.readCpuSeconds = readCpu;
    result.sinkCpuSeconds = sinkCpu;
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

}  // namespace tktool
