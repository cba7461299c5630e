// Pages whose rows come from elsewhere: handed over a row at a time by
// another thread as they arrive (a print system's raster stream), or read
// from another source until the job is stopped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "input.h"

namespace tktool {

// The job a page belongs to was stopped (cancelled, or its data ended early).
class PageStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A page of width x height sRGB rows that a producing thread pushes as they
// arrive, while the screening reads them in bands: at most `capacity` rows
// wait between the two, so memory holds a few bands whatever the page's size.
class PushedRows : public RowSource {
public:
    static constexpr uint32_t kDefaultCapacity = 96;

    PushedRows(uint32_t width, uint32_t height, uint32_t capacity = kDefaultCapacity);

    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }
    // Waits for the rows; throws PageStopped with the producer's reason when
    // the rows end before the page does.
    void Read(uint32_t y, uint32_t rows, uint8_t *out) override;

    // Producer: the next row (three bytes a pixel); waits while the reader is
    // `capacity` rows behind.  False once the reader has given up, or when
    // the page already has all its rows.
    bool Push(const uint8_t *rgb);
    // Producer: no more rows; a reader still short of rows fails with `why`.
    void End(const std::string &why);
    // Reader: it takes no more rows; a waiting producer is released.
    void Abandon();

    uint32_t RowsPushed() const;

private:
    const uint32_t width_, height_, capacity_;
    const size_t rowBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> ring_;
    uint32_t pushed_ = 0, taken_ = 0;
    bool ended_ = false, abandoned_ = false;
    std::string why_;
};

// Another source's rows, checked before each band: once `stop` says so, the
// next read throws PageStopped with its reason.
class StoppableRows : public RowSource {
public:
    // Returns the reason to stop, or an empty string to go on.
    using StopCheck = std::function<std::string()>;
    StoppableRows(RowSource &inner, StopCheck stop) : inner_(inner), stop_(std::move(stop)) {}
    uint32_t Width() const override { return inner_.Width(); }
    uint32_t Height() const override { return inner_.Height(); }
    void Read(uint32_t y, uint32_t rows, uint8_t *out) override;

private:
    RowSource &inner_;
    StopCheck stop_;
};

}  // namespace tktool
