#pragma once

#include <span>
#include <vector>

#include "korvane/diarizer/core/DiarizerTypes.h"

namespace korvane {

// Whether audio is fit for diarization and whether a speaker embedding is usable. Samples are
// measured as 16 kHz whatever their real rate.
struct AudioValidation {
    static constexpr float sampleRate = 16000;
    static constexpr float minimumDuration = 1.0f;
    static constexpr float minimumRMSEnergy = 0.01f;
    static constexpr float minimumEmbeddingNorm = 0.1f;

    AudioValidationResult validateAudio(std::span<const float> samples) const;
    bool validateEmbedding(std::span<const float> embedding) const;

private:
    static float calculateRMSEnergy(std::span<const float> samples);
};

}  // namespace korvane
