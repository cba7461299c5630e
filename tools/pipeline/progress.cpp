/*
 * Draws one-line text bars on stderr, one for a single count and one for a job whose pages advance
 * on several threads. Both stay hidden for the first second, then redraw in place with a carriage
 * return at limited intervals, and blank the line when finished or destroyed.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace tktool {

namespace {
constexpr std::chrono::milliseconds kShowAfter{1000};
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(std::string label, bool enabled)
    : label_(std::move(label)), enabled_(enabled && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Update(uint64_t done, uint64_t total) {
    if (!enabled_ || total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first drawing waits for kShowAfter alone, later ones for kRedrawEvery too; a skipped
    // call loses nothing, as each brings its own totals.
    if (now - start_ < kShowAfter || (shown_ && now - lastDraw_ < kRedrawEvery)) return;
    lastDraw_ = now;
    shown_ = true;
    const int filled = static_cast<int>(kBarWidth * done / total);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = 0;
    std::fprintf(stderr, "\r%-24.24s [%s] %3d%%", label_.c_str(), bar, static_cast<int>(100 * done / total));
    std::fflush(stderr);
}

void Progress::Finish() {
    if (shown_) {
        // The blanks cover the whole line: 24 for the label, 30 for the bar and 8 for brackets,
        // spaces and percentage.
        std::fprintf(stderr, "\r%*s\r", 24 + kBarWidth + 8, "");
        std::fflush(stderr);
        shown_ = false;
    }
}

JobProgress::JobProgress(std::string label, size_t pages, std::string unit, bool enabled)
    : label_(std::move(label)), unit_(std::move(unit)), done_(pages, 0.0),
      enabled_(enabled && pages > 0 && isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

JobProgress::~JobProgress() { Finish(); }

void JobProgress::Report(size_t page, double fraction) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    // Stored before the timing test, so a report that draws nothing still counts in the next
    // drawing. The clamp lets Draw find finished pages by comparing with exactly 1.0.
    if (page < done_.size()) done_[page] = std::clamp(fraction, 0.0, 1.0);
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kShowAfter || (shown_ && now - lastDraw_ < kRedrawEvery)) return;
    Draw(now);
}

// The caller must hold mutex_, as Report does. Part pages count: fractions 1, 0.5, 0 and 0 sum to
// 1.5, giving 11 marks, 1/4 whole and, after 30 seconds, 3.0 a minute.
void JobProgress::Draw(std::chrono::steady_clock::time_point now) {
    lastDraw_ = now;
    shown_ = true;
    const double total = static_cast<double>(done_.size());
    const double sum = std::accumulate(done_.begin(), done_.end(), 0.0);
    const size_t whole = static_cast<size_t>(std::count(done_.begin(), done_.end(), 1.0));
    const double minutes = std::chrono::duration<double>(now - start_).count() / 60.0;
    const int filled = static_cast<int>(kBarWidth * sum / total);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = 0;
    std::fprintf(stderr, "\r%-20.20s [%s] %zu/%zu %s, %.1f %s/min ", label_.c_str(), bar, whole, done_.size(),
                 unit_.c_str(), minutes > 0 ? sum / minutes : 0.0, unit_.c_str());
    std::fflush(stderr);
}

void JobProgress::Finish() {
    std::lock_guard lock(mutex_);
    if (shown_) {
        std::fprintf(stderr, "\r%*s\r", 20 + kBarWidth + 48, "");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace tktool
