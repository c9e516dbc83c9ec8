#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "korvane/diarizer/clustering/Speaker.h"

namespace speakertests {

// 2001-01-01 plus some seconds, as the manual clock starts.
inline korvane::SpeakerDate at(double seconds) {
    return korvane::SpeakerDate(std::chrono::sys_days(std::chrono::year(2001) / 1 / 1)) +
           std::chrono::duration_cast<korvane::SpeakerDate::duration>(std::chrono::duration<double>(seconds));
}

// The unit vector along `axis`.
inline std::vector<float> axis(std::size_t index, std::size_t length = 256) {
    std::vector<float> v(length, 0.0f);
    v[index] = 1;
    return v;
}

// A unit vector at cosine distance d from axis(0): cos(θ) = 1 − d in the plane of axes 0 and `towards`.
inline std::vector<float> atDistance(float d, std::size_t towards = 1, std::size_t length = 256) {
    std::vector<float> v(length, 0.0f);
    v[0] = 1 - d;
    v[towards] = std::sqrt(1 - (1 - d) * (1 - d));
    return v;
}

inline std::vector<float> scaled(std::vector<float> v, float factor) {
    for (float& x : v) x *= factor;
    return v;
}

// A history of `count` entries along axes first, first + 1, …, stamped at start, start + 1 s, …
inline std::vector<korvane::RawEmbedding> history(std::size_t count, double start, std::size_t firstAxis = 0) {
    std::vector<korvane::RawEmbedding> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.emplace_back(platform::sys::Uuid::random(), axis((firstAxis + i) % 256), at(start + static_cast<double>(i)));
    }
    return entries;
}

// The timestamps of the entries, as seconds after 2001-01-01.
inline std::vector<double> stamps(const std::vector<korvane::RawEmbedding>& entries) {
    std::vector<double> seconds;
    for (const auto& e : entries) seconds.push_back(std::chrono::duration<double>(e.timestamp() - at(0)).count());
    return seconds;
}

}  // namespace speakertests
