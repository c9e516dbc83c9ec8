#include "korvane/diarizer/core/AudioValidation.h"

#include <cmath>

namespace korvane {

AudioValidationResult AudioValidation::validateAudio(std::span<const float> samples) const {
    AudioValidationResult result;
    result.durationSeconds = static_cast<float>(samples.size()) / sampleRate;
    if (result.durationSeconds < minimumDuration) result.issues.emplace_back("Audio too short (minimum 1 second)");
    if (samples.empty()) result.issues.emplace_back("No audio data");
    if (calculateRMSEnergy(samples) < minimumRMSEnergy) {
        result.issues.emplace_back("Audio too quiet or silent");
        return result;
    }
    result.isValid = result.issues.empty();
    return result;
}

float AudioValidation::calculateRMSEnergy(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (float sample : samples) sum += sample * sample;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

bool AudioValidation::validateEmbedding(std::span<const float> embedding) const {
    if (embedding.empty()) return false;
    float sum = 0;
    for (float value : embedding) {
        if (!std::isfinite(value)) return false;
        sum += value * value;
    }
    return std::sqrt(sum) > minimumEmbeddingNorm;
}

}  // namespace korvane
