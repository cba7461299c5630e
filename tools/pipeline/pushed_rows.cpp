/*
 * Passes image rows from a producing thread to a reading one through a ring buffer guarded by one
 * mutex and condition variable. Push waits for room and Read for rows; Abandon breaks the first
 * wait, End the second.
 */
#include "pushed_rows.h"

#include <algorithm>
#include <cstring>

namespace tktool {

PushedRows::PushedRows(uint32_t width, uint32_t height, uint32_t capacity)
    : width_(width), height_(height), capacity_(std::max<uint32_t>(1, capacity)), rowBytes_(size_t{width} * 3),
      ring_(rowBytes_ * capacity_) {}

void PushedRows::Read(uint32_t y, uint32_t rows, uint8_t *out) {
    std::unique_lock lock(mutex_);
    for (uint32_t r = 0; r < rows; ++r) {
        changed_.wait(lock, [&] { return pushed_ > taken_ || ended_; });
        // Rows pushed before End are still delivered; this throws once they are used up.
        if (pushed_ == taken_) throw PageStopped(why_.empty() ? "the page's rows ended early" : why_);
        if (taken_ != y + r) throw PageStopped("rows read out of order");
        // The counters run over the whole page and are reduced only to index the ring: with
        // capacity 96, row 100 sits in slot 4.
        std::memcpy(out + size_t{r} * rowBytes_, ring_.data() + (taken_ % capacity_) * rowBytes_, rowBytes_);
        ++taken_;
        changed_.notify_all();
    }
}

bool PushedRows::Push(const uint8_t *rgb) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pushed_ - taken_ < capacity_ || abandoned_; });
    if (abandoned_ || ended_ || pushed_ == height_) return false;
    std::memcpy(ring_.data() + (pushed_ % capacity_) * rowBytes_, rgb, rowBytes_);
    ++pushed_;
    changed_.notify_all();
    return true;
}

void PushedRows::End(const std::string &why) {
    {
        std::lock_guard lock(mutex_);
        // The first reason stays when End is called again.
        if (!ended_) why_ = why;
        ended_ = true;
    }
    changed_.notify_all();
}

void PushedRows::Abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

uint32_t PushedRows::RowsPushed() const {
    std::lock_guard lock(mutex_);
    return pushed_;
}

void StoppableRows::Read(uint32_t y, uint32_t rows, uint8_t *out) {
    // Checked once a call, so a band already being read is not interrupted.
    if (const std::string why = stop_(); !why.empty()) throw PageStopped(why);
    inner_.Read(y, rows, out);
}

}  // namespace tktool
