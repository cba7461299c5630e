// Contexts on several threads at once give the same results as the same
// work done on one fresh thread.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/vectors.h"

namespace {

using tktest::Json;

// Vector files whose every entry point is in place.
const char *const kColourFiles[] = {"colour-plain.jsonl.gz", "colour.jsonl.gz"};
const char *const kHalftoneFiles[] = {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz",
                                      "mode8-colour.jsonl.gz", "mode7-square.jsonl.gz",
                                      "mode7-other.jsonl.gz"};

struct Work {
    std::vector<Json> colour;
    std::vector<Json> halftone;
};

Work LoadWork(size_t perFile) {
    Work w;
    for (const char *f : kColourFiles) {
        auto cases = tktest::LoadVectors(f);
        for (size_t i = 0; i < cases.size() && i < perFile; ++i) w.colour.push_back(cases[i]);
    }
    for (const char *f : kHalftoneFiles) {
        auto cases = tktest::LoadVectors(f);
        for (size_t i = 0; i < cases.size() && i < perFile; ++i) w.halftone.push_back(cases[i]);
    }
    return w;
}

// One thread's share: a rotation of all the work, so that threads run
// different cases at the same moment.
std::string RunShare(const Work &w, size_t rotation) {
    std::string transcript;
    const size_t n = w.colour.size() + w.halftone.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t k = (i + rotation) % n;
        if (k < w.colour.size()) tktest::ReplayColourCase(w.colour[k], &transcript);
        else tktest::ReplayHalftoneCaseHere(w.halftone[k - w.colour.size()], &transcript);
        transcript += "|";
    }
    return transcript;
}

TEST(Threads, ConcurrentContextsMatchAFreshThread) {
    const Work work = LoadWork(4);
    constexpr size_t kThreads = 6;
    std::vector<std::string> concurrent(kThreads);
    {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { concurrent[t] = RunShare(work, t * 3); });
        for (auto &t : threads) t.join();
    }
    for (size_t t = 0; t < kThreads; ++t) {
        std::string alone;
        std::thread fresh([&] { alone = RunShare(work, t * 3); });
        fresh.join();
        EXPECT_EQ(concurrent[t], alone) << "thread " << t;
    }
    std::cout << "[ figures  ] " << kThreads << " threads at once, each with "
              << work.colour.size() << " colour and " << work.halftone.size() << " halftone contexts\n";
}

}  // namespace
