#pragma once

// A candidate timed against its floor, the two one after the other in each iteration, so that a
// loaded machine slows both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchsupport {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians over the iterations: the two times in milliseconds and the candidate's time over the floor's.
struct AlternateTimes {
    double candidateMs = 0;
    double floorMs = 0;
    double ratio = 0;
};

// Runs the candidate once to warm it, then the floor and the candidate in each iteration; the
// manual time is the candidate's.
inline AlternateTimes timeAlternately(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& candidate) {
    candidate();
    std::vector<double> candidateTimes, floorTimes, ratios;
    for (auto _ : state) {
        const auto floorStart = std::chrono::steady_clock::now();
        floor();
        const auto candidateStart = std::chrono::steady_clock::now();
        candidate();
        const auto end = std::chrono::steady_clock::now();
        const double floorSeconds = std::chrono::duration<double>(candidateStart - floorStart).count();
        const double candidateSeconds = std::chrono::duration<double>(end - candidateStart).count();
        state.SetIterationTime(candidateSeconds);
        floorTimes.push_back(floorSeconds * 1e3);
        candidateTimes.push_back(candidateSeconds * 1e3);
        ratios.push_back(candidateSeconds / floorSeconds);
    }
    return {median(candidateTimes), median(floorTimes), median(ratios)};
}

}  // namespace benchsupport
