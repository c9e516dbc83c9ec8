#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane {

struct DERSpeakerSegment {
    std::string speaker;
    double start;  // seconds
    double end;

    friend bool operator==(const DERSpeakerSegment&, const DERSpeakerSegment&) = default;
};

struct DERResult {
    double der = 0;
    double confusion = 0;
    double falseAlarm = 0;
    double miss = 0;
    double totalRefSpeech = 0;
    // Hypothesis speaker to the reference speaker it was matched with.
    std::map<std::string, std::string> mapping;
};

// The diarization error rate of a hypothesis against a reference, on a frame grid, with an
// optional collar about each reference boundary and the one-to-one speaker mapping of most
// common speaking time.
class DiarizationDER {
public:
    DiarizationDER() = delete;

    // Grids above this many frames are refused.
    static constexpr double maxFrames = 100'000'000;

    // Throws std::invalid_argument for a frame step that is not positive and finite, a collar
    // that is negative or not finite, a segment time that is not finite, or a grid above maxFrames.
    static DERResult compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp, double frameStep,
                             double collar);
};

}  // namespace korvane

template <>
struct std::hash<korvane::DERSpeakerSegment> {
    std::size_t operator()(const korvane::DERSpeakerSegment& s) const noexcept {
        std::size_t h = std::hash<std::string>{}(s.speaker);
        h = h * 31 + std::hash<double>{}(s.start);
        return h * 31 + std::hash<double>{}(s.end);
    }
};
