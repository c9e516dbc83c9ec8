#include "FrameTableDER.h"

#include <algorithm>
#include <cmath>

namespace diarizertests {

namespace {

struct Table {
    std::vector<std::string> labels;
    std::vector<std::vector<bool>> active;  // [label][frame]

    Table(const std::vector<korvane::DERSpeakerSegment>& segments, std::int64_t frames, double step) {
        for (const auto& s : segments) {
            auto found = std::find(labels.begin(), labels.end(), s.speaker);
            const auto index = static_cast<std::size_t>(found - labels.begin());
            if (found == labels.end()) {
                labels.push_back(s.speaker);
                active.emplace_back(static_cast<std::size_t>(frames), false);
            }
            if (!(s.start < s.end)) continue;
            const auto first = static_cast<std::int64_t>(std::ceil(s.start / step - 0.5));
            const auto end = static_cast<std::int64_t>(std::ceil(s.end / step - 0.5));
            for (std::int64_t f = std::max<std::int64_t>(first, 0); f < std::min(end, frames); ++f) active[index][f] = true;
        }
    }
};

}  // namespace

FrameTableScore frameTableScore(const std::vector<korvane::DERSpeakerSegment>& ref, const std::vector<korvane::DERSpeakerSegment>& hyp,
                                double frameStep, double collar, const std::map<std::string, std::string>& mapping) {
    double maxEnd = 0;
    for (const auto& s : ref) maxEnd = std::max(maxEnd, s.end);
    for (const auto& s : hyp) maxEnd = std::max(maxEnd, s.end);
    const auto frames = static_cast<std::int64_t>(std::ceil(maxEnd / frameStep)) + 1;
    const Table r(ref, frames, frameStep), h(hyp, frames, frameStep);

    std::vector<bool> scored(static_cast<std::size_t>(frames), true);
    if (collar > 0) {
        for (const auto& s : ref) {
            if (!(s.start < s.end)) continue;
            for (double t : {s.start, s.end}) {
                const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((t - collar / 2) / frameStep)));
                const auto end = std::min(frames, static_cast<std::int64_t>(std::ceil((t + collar / 2) / frameStep)));
                for (std::int64_t f = first; f < end; ++f) scored[f] = false;
            }
        }
    }

    FrameTableScore score;
    std::vector<int> partner(h.labels.size(), -1);
    for (std::size_t i = 0; i < h.labels.size(); ++i) {
        auto found = mapping.find(h.labels[i]);
        if (found == mapping.end()) continue;
        partner[i] = static_cast<int>(std::find(r.labels.begin(), r.labels.end(), found->second) - r.labels.begin());
    }
    std::int64_t miss = 0, falseAlarm = 0, confusion = 0, total = 0;
    std::vector<std::int64_t> common(h.labels.size() * r.labels.size(), 0);
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < h.labels.size(); ++i) {
            if (!h.active[i][f]) continue;
            for (std::size_t j = 0; j < r.labels.size(); ++j) common[i * r.labels.size() + j] += r.active[j][f];
        }
        if (!scored[f]) continue;
        int nR = 0, nH = 0, correct = 0;
        for (std::size_t j = 0; j < r.labels.size(); ++j) nR += r.active[j][f];
        for (std::size_t i = 0; i < h.labels.size(); ++i) {
            if (!h.active[i][f]) continue;
            ++nH;
            correct += partner[i] >= 0 && r.active[partner[i]][f];
        }
        miss += std::max(0, nR - nH);
        falseAlarm += std::max(0, nH - nR);
        confusion += std::min(nR, nH) - correct;
        total += nR;
    }
    for (std::size_t i = 0; i < h.labels.size(); ++i) {
        for (std::size_t j = 0; j < r.labels.size(); ++j) score.common[{h.labels[i], r.labels[j]}] = common[i * r.labels.size() + j];
    }
    score.miss = static_cast<double>(miss) * frameStep;
    score.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
    score.confusion = static_cast<double>(confusion) * frameStep;
    score.totalRefSpeech = static_cast<double>(total) * frameStep;
    return score;
}

}  // namespace diarizertests
