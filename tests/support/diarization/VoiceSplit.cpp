#include "support/diarization/VoiceSplit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace testsupport::diarization {

VoiceSplit splitVoices(const std::vector<std::vector<float>> (&speech)[2]) {
    const std::size_t bands = speech[0].front().size();
    std::vector<double> centre[2], spread(bands, 0.0);
    std::size_t counted = 0;
    for (int s = 0; s < 2; ++s) {
        centre[s].assign(bands, 0.0);
        for (const auto& f : speech[s]) {
            for (std::size_t b = 0; b < bands; ++b) centre[s][b] += f[b];
        }
        for (auto& c : centre[s]) c /= static_cast<double>(speech[s].size());
    }
    for (int s = 0; s < 2; ++s) {
        for (const auto& f : speech[s]) {
            for (std::size_t b = 0; b < bands; ++b) spread[b] += (f[b] - centre[s][b]) * (f[b] - centre[s][b]);
            ++counted;
        }
    }
    std::vector<double> voice(bands);
    double bias = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        voice[b] = (centre[1][b] - centre[0][b]) / (spread[b] / static_cast<double>(counted) + 1e-3);
        bias -= voice[b] * (centre[0][b] + centre[1][b]) / 2;
    }
    std::vector<double> margins;
    for (const auto& group : speech) {
        for (const auto& f : group) {
            double v = bias;
            for (std::size_t b = 0; b < bands; ++b) v += voice[b] * f[b];
            margins.push_back(std::fabs(v));
        }
    }
    std::nth_element(margins.begin(), margins.begin() + static_cast<std::ptrdiff_t>(margins.size() / 2), margins.end());
    const double scale = 6.0 / margins[margins.size() / 2];
    VoiceSplit split;
    for (double v : voice) split.voice.push_back(static_cast<float>(v * scale));
    split.bias = static_cast<float>(bias * scale);
    return split;
}

float mean(const std::vector<float>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0f) / static_cast<float>(values.size());
}

}  // namespace testsupport::diarization
