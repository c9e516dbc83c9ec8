#include "korvane/diarizer/core/DiarizationDER.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace korvane {

namespace {

// The Hungarian (Kuhn–Munkres) method on an n × n cost matrix, rows added one at a time along
// shortest augmenting paths. Returns the column of each row.
class Hungarian {
public:
    static std::vector<int> solve(const std::vector<std::int64_t>& costSquare, int n) {
        constexpr std::int64_t infinity = (std::int64_t{1} << 61) - 1;
        std::vector<std::int64_t> u(n + 1, 0), v(n + 1, 0);
        std::vector<int> p(n + 1, 0), way(n + 1, 0);
        for (int i = 1; i <= n; ++i) {
            p[0] = i;
            int j0 = 0;
            std::vector<std::int64_t> minv(n + 1, infinity);
            std::vector<bool> used(n + 1, false);
            do {
                used[j0] = true;
                const int i0 = p[j0];
                std::int64_t delta = infinity;
                int j1 = 0;
                for (int j = 1; j <= n; ++j) {
                    if (used[j]) continue;
                    const std::int64_t cur = costSquare[static_cast<std::size_t>(i0 - 1) * n + (j - 1)] - u[i0] - v[j];
                    if (cur < minv[j]) {
                        minv[j] = cur;
                        way[j] = j0;
                    }
                    if (minv[j] < delta) {
                        delta = minv[j];
                        j1 = j;
                    }
                }
                for (int j = 0; j <= n; ++j) {
                    if (used[j]) {
                        u[p[j]] += delta;
                        v[j] -= delta;
                    } else {
                        minv[j] -= delta;
                    }
                }
                j0 = j1;
            } while (p[j0] != 0);
            do {
                const int j1 = way[j0];
                p[j0] = p[j1];
                j0 = j1;
            } while (j0 != 0);
        }
        std::vector<int> assignment(n, -1);
        for (int j = 1; j <= n; ++j) {
            if (p[j] != 0) assignment[p[j] - 1] = j - 1;
        }
        return assignment;
    }
};

// Labels numbered in order of first appearance.
struct Labels {
    std::vector<std::string> names;
    std::vector<int> ofSegment;

    explicit Labels(const std::vector<DERSpeakerSegment>& segments) {
        std::map<std::string, int> index;
        for (const auto& segment : segments) {
            auto [found, added] = index.emplace(segment.speaker, static_cast<int>(names.size()));
            if (added) names.push_back(segment.speaker);
            ofSegment.push_back(found->second);
        }
    }
    int count() const { return static_cast<int>(names.size()); }
};

enum class Track { reference, hypothesis, collar };

struct Event {
    std::int64_t frame;
    Track track;
    int speaker;  // unused for collars
    int change;   // +1 or -1
};

// A frame index computed in double precision and held inside [0, frames], so that the clamped
// interval is the one the unclamped indexes describe.
std::int64_t clampedFrame(double index, std::int64_t frames) {
    if (!(index > 0)) return 0;
    if (index >= static_cast<double>(frames)) return frames;
    return static_cast<std::int64_t>(index);
}

void addInterval(std::vector<Event>& events, std::int64_t first, std::int64_t end, Track track, int speaker) {
    if (first >= end) return;
    events.push_back({first, track, speaker, +1});
    events.push_back({end, track, speaker, -1});
}

void requireFinite(const std::vector<DERSpeakerSegment>& segments) {
    for (const auto& segment : segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) {
            throw std::invalid_argument("DiarizationDER: segment times must be finite");
        }
    }
}

}  // namespace

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp, double frameStep,
                                  double collar) {
    if (!(frameStep > 0) || !std::isfinite(frameStep)) throw std::invalid_argument("DiarizationDER: frameStep must be positive and finite");
    if (!(collar >= 0) || !std::isfinite(collar)) throw std::invalid_argument("DiarizationDER: collar must be finite and not negative");
    requireFinite(ref);
    requireFinite(hyp);

    const Labels refLabels(ref);
    const Labels hypLabels(hyp);
    double maxEnd = 0;
    for (const auto& segment : ref) maxEnd = std::max(maxEnd, segment.end);
    for (const auto& segment : hyp) maxEnd = std::max(maxEnd, segment.end);
    const double gridSize = std::ceil(maxEnd / frameStep) + 1;
    if (!(gridSize <= maxFrames)) throw std::invalid_argument("DiarizationDER: the frame grid would exceed 100 million frames");
    const auto numFrames = static_cast<std::int64_t>(gridSize);

    DERResult result;
    const int nRef = refLabels.count();
    const int nHyp = hypLabels.count();
    if (nRef == 0 && nHyp == 0) return result;

    // Activity and collars as intervals of frames; the sweeps below visit only their ends, so the
    // work and memory follow the number of segments, not the length of the grid.
    std::vector<Event> events;
    auto nearestFrame = [&](double t) { return clampedFrame(std::ceil(t / frameStep - 0.5), numFrames); };
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const auto& segment = ref[i];
        if (!(segment.start < segment.end)) continue;
        addInterval(events, nearestFrame(segment.start), nearestFrame(segment.end), Track::reference, refLabels.ofSegment[i]);
        if (collar <= 0) continue;
        for (double t : {segment.start, segment.end}) {
            addInterval(events, clampedFrame(std::floor((t - collar / 2) / frameStep), numFrames),
                        clampedFrame(std::ceil((t + collar / 2) / frameStep), numFrames), Track::collar, 0);
        }
    }
    for (std::size_t i = 0; i < hyp.size(); ++i) {
        const auto& segment = hyp[i];
        if (!(segment.start < segment.end)) continue;
        addInterval(events, nearestFrame(segment.start), nearestFrame(segment.end), Track::hypothesis, hypLabels.ofSegment[i]);
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });

    // Frames in common per hypothesis and reference speaker, collars included.
    std::vector<std::int64_t> common(static_cast<std::size_t>(nHyp) * static_cast<std::size_t>(nRef), 0);
    {
        std::vector<int> refCount(nRef, 0), hypCount(nHyp, 0);
        std::vector<int> activeRef, activeHyp;
        std::int64_t previous = 0;
        for (const auto& event : events) {
            const std::int64_t length = event.frame - previous;
            if (length > 0) {
                for (int h : activeHyp) {
                    for (int r : activeRef) common[static_cast<std::size_t>(h) * nRef + r] += length;
                }
            }
            previous = event.frame;
            if (event.track == Track::collar) continue;
            auto& count = event.track == Track::reference ? refCount[event.speaker] : hypCount[event.speaker];
            auto& active = event.track == Track::reference ? activeRef : activeHyp;
            count += event.change;
            if (event.change > 0 && count == 1) active.push_back(event.speaker);
            if (event.change < 0 && count == 0) active.erase(std::find(active.begin(), active.end(), event.speaker));
        }
    }

    std::vector<int> mappedRef(nHyp, -1), mappedHyp(nRef, -1);
    const int n = std::max(nRef, nHyp);
    if (nHyp > 0) {
        const std::int64_t most = common.empty() ? 0 : *std::max_element(common.begin(), common.end());
        std::vector<std::int64_t> cost(static_cast<std::size_t>(n) * n, most);
        for (int h = 0; h < nHyp; ++h) {
            for (int r = 0; r < nRef; ++r)
                cost[static_cast<std::size_t>(h) * n + r] = most - common[static_cast<std::size_t>(h) * nRef + r];
        }
        const auto assignment = Hungarian::solve(cost, n);
        for (int h = 0; h < nHyp; ++h) {
            const int r = assignment[h];
            if (r >= 0 && r < nRef && common[static_cast<std::size_t>(h) * nRef + r] > 0) {
                mappedRef[h] = r;
                mappedHyp[r] = h;
                result.mapping[hypLabels.names[h]] = refLabels.names[r];
            }
        }
    }

    std::int64_t missed = 0, falseAlarm = 0, confused = 0, reference = 0;
    {
        std::vector<int> refCount(nRef, 0), hypCount(nHyp, 0);
        int collars = 0, activeRef = 0, activeHyp = 0, correct = 0;
        std::int64_t previous = 0;
        for (const auto& event : events) {
            const std::int64_t length = event.frame - previous;
            if (length > 0 && collars == 0) {
                missed += std::max(0, activeRef - activeHyp) * length;
                falseAlarm += std::max(0, activeHyp - activeRef) * length;
                confused += (std::min(activeRef, activeHyp) - correct) * length;
                reference += activeRef * length;
            }
            previous = event.frame;
            if (event.track == Track::collar) {
                collars += event.change;
                continue;
            }
            const bool isReference = event.track == Track::reference;
            auto& count = isReference ? refCount[event.speaker] : hypCount[event.speaker];
            const int before = count;
            count += event.change;
            if ((before == 0) == (count == 0)) continue;  // still active, or still inactive
            // The partner is the speaker mapped to this one on the other side.
            const int partner = isReference ? mappedHyp[event.speaker] : mappedRef[event.speaker];
            const bool partnerActive = partner >= 0 && (isReference ? hypCount[partner] : refCount[partner]) > 0;
            (isReference ? activeRef : activeHyp) += event.change;
            if (partnerActive) correct += event.change;
        }
    }

    result.miss = static_cast<double>(missed) * frameStep;
    result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
    result.confusion = static_cast<double>(confused) * frameStep;
    result.totalRefSpeech = static_cast<double>(reference) * frameStep;
    result.der = result.totalRefSpeech > 0 ? (result.confusion + result.falseAlarm + result.miss) / result.totalRefSpeech : 0;
    return result;
}

}  // namespace korvane
