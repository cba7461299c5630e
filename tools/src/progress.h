// A progress bar on standard error, shown only when standard error is a
// terminal and the work has already taken about a second.
#pragma once

#include <chrono>
#include <string>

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

}  // namespace tktool
