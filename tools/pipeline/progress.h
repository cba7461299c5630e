// A progress bar on standard error, shown only when standard error is a
// terminal and the work has already taken about a second.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tktool {

class Progress {
public:
    explicit Progress(std::string label, bool enabled = true);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Reports `done` of `total`; cheap to call often.
    void Update(uint64_t done, uint64_t total);
    void Finish();

private:
    std::string label_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

// The bar of a whole job of pages screened on several threads: pages done,
// pages a minute.  Any thread may report; one line is drawn.
class JobProgress {
public:
    JobProgress(std::string label, size_t pages, std::string unit = "pages", bool enabled = true);
    ~JobProgress();
    JobProgress(const JobProgress &) = delete;
    JobProgress &operator=(const JobProgress &) = delete;

    // Page `page` is `fraction` (0 to 1) done.
    void Report(size_t page, double fraction);
    void Finish();

private:
    void Draw(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::string label_, unit_;
    std::vector<double> done_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace tktool
