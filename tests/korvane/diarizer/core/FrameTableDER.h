#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "korvane/diarizer/core/DiarizationDER.h"

namespace diarizertests {

// The error rate's counts the plain way: a Boolean frames × speakers table per side, a scored
// flag per frame and one pass over every frame, for a given speaker mapping. A check on, and the
// baseline of, DiarizationDER.
struct FrameTableScore {
    double miss = 0;
    double falseAlarm = 0;
    double confusion = 0;
    double totalRefSpeech = 0;
    // Frames in common per hypothesis and reference label, collars included.
    std::map<std::pair<std::string, std::string>, std::int64_t> common;
};

FrameTableScore frameTableScore(const std::vector<korvane::DERSpeakerSegment>& ref, const std::vector<korvane::DERSpeakerSegment>& hyp,
                                double frameStep, double collar, const std::map<std::string, std::string>& mapping);

}  // namespace diarizertests
