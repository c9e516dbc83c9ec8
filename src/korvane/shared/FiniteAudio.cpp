#include "korvane/shared/FiniteAudio.h"

#include <cmath>

namespace korvane {

std::optional<std::size_t> firstNonFiniteSample(std::span<const float> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!std::isfinite(samples[i])) return i;
    return std::nullopt;
}

std::size_t silenceNonFiniteSamples(std::span<float> samples) {
    std::size_t replaced = 0;
    for (float& sample : samples) {
        if (std::isfinite(sample)) continue;
        sample = 0;
        ++replaced;
    }
    return replaced;
}

}  // namespace korvane
