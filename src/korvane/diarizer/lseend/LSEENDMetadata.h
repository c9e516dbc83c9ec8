#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// The geometry of one LS-EEND step model, carried inside the model as a JSON text. Every buffer,
// queue and array of the LS-EEND stack is sized from it.
struct LSEENDMetadata {
    std::int64_t chunkSize = 0;  // output frames per step
    float frameDurationSeconds = 0;
    std::int64_t maxSpeakers = 0;  // speaker columns per output frame
    std::int64_t sampleRate = 0;
    std::int64_t maxNspks = 0;  // speaker slots of the decoder state
    std::int64_t hopLength = 0;
    std::int64_t winLength = 0;
    std::int64_t nMels = 0;
    std::int64_t contextSize = 0;  // mel frames of left context per window
    std::int64_t subsampling = 0;  // mel frames per output frame
    std::int64_t convDelay = 0;    // leading output frames of a stream without a valid result
    std::int64_t nUnits = 0;
    std::int64_t nHeads = 0;
    std::int64_t encNLayers = 0;
    std::int64_t decNLayers = 0;
    std::int64_t convKernelSize = 0;

    // Mel frames of one step's window: (chunkSize − 1) × subsampling + 2 × contextSize + 1.
    std::int64_t melFrames() const;
    // The smallest power of two not below winLength.
    std::int64_t nFFT() const;
    std::int64_t headDim() const;

    // From a JSON object whose sixteen keys are the fields' snake_case forms (chunk_size,
    // enc_n_layers, ...) or the fields' own names. Throws DecodingError for a missing key, a value
    // of the wrong type or a text that is no JSON object.
    static LSEENDMetadata decode(std::string_view json);
    // The sixteen keys in field order, snake_case.
    std::string encode() const;

    // Refuses a geometry no buffer can be sized from: a size that must be positive and is not, a
    // negative delay or context, a hop above half the transform or a subsampling above
    // 2 × contextSize + 1 (a stream window shorter than its step), or a size or array that
    // reaches past what this stack allocates.
    // Throws LSEENDError::initializationFailed naming the key and its value.
    void validate() const;

    bool operator==(const LSEENDMetadata&) const = default;
};

}  // namespace korvane
