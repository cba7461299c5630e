/*
 * Draws a single-line bar on standard error: Update redraws it in place after a carriage return,
 * and Finish wipes it, which the destructor also does.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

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
    // The first bar waits for kShowAfter alone, later ones for kRedrawEvery, so a last call at
    // 100% may go undrawn.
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
        // 62 blanks cover the line: 24 of label, 30 of bar, 8 for spaces, brackets and percentage.
        std::fprintf(stderr, "\r%*s\r", 24 + kBarWidth + 8, "");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace tktool
