#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/diarizer/DiarizerSegment.h"

namespace diarizertest {

// A segment as the tests state it: slot, frames and mean activity.
struct Seg {
    std::int64_t slot;
    std::int64_t start;
    std::int64_t end;
    float activity;
};

inline std::string describe(const std::vector<Seg>& segments) {
    std::ostringstream out;
    for (const auto& s : segments) out << "s" << s.slot << " [" << s.start << "," << s.end << ") " << s.activity << "; ";
    return out.str();
}

inline std::vector<Seg> asSegs(const std::vector<korvane::DiarizerSegment>& segments) {
    std::vector<Seg> result;
    for (const auto& s : segments) result.push_back({s.speakerIndex, s.startFrame, s.endFrame, s.activity});
    return result;
}

// Same slots, frames and flags, in the same order; activities within single-precision rounding.
inline ::testing::AssertionResult sameSegments(const std::vector<korvane::DiarizerSegment>& actual, const std::vector<Seg>& expected,
                                               bool finalized) {
    const auto got = asSegs(actual);
    bool same = got.size() == expected.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = got[i].slot == expected[i].slot && got[i].start == expected[i].start && got[i].end == expected[i].end &&
               std::fabs(got[i].activity - expected[i].activity) <= 1e-5f && actual[i].isFinalized == finalized;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << "(finalized " << finalized << ") expected " << describe(expected);
}

}  // namespace diarizertest
