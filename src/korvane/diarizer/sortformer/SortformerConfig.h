#pragma once

#include <cstdint>
#include <optional>

#include "korvane/ModelNames.h"

namespace korvane {

// What the Sortformer configuration is built from, with the defaults of its fields.
struct SortformerParameters {
    using Variant = ModelNames::Sortformer::Variant;

    // The model bundle this configuration is made for; none means no bundle (the hub loader
    // refuses it).
    std::optional<Variant> modelVariant = std::nullopt;
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    int fifoLen = 40;
    int spkcacheLen = 188;
    // When the FIFO overflows, at least this many of its oldest frames move to the speaker cache.
    int spkcacheUpdatePeriod = 31;
    // A frame whose speaker probabilities sum to less than this is silence.
    float silenceThreshold = 0.2f;
    // Silence frames per speaker kept when the speaker cache is compressed.
    int spkcacheSilFramesPerSpk = 3;
    float predScoreThreshold = 0.25f;
    float scoresBoostLatest = 0.05f;
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;
    // Writes the whole-recording debug line to standard output.
    bool debugMode = false;

    bool operator==(const SortformerParameters&) const = default;
};

// Sizes, thresholds and rates of the Sortformer streaming diarizer: the model, its chunking and its
// two memories. Chunk, context, FIFO and cache sizes count model frames (8 mel frames, 80 ms);
// mel sizes count samples at 16 kHz. The fields the constructor does not take (speaker slots,
// embedding width, subsampling, audio rate, mel settings, maxIndex) describe the model itself and
// keep their values for the configuration's life.
struct SortformerConfig : SortformerParameters {
    using Parameters = SortformerParameters;

    int numSpeakers = 4;
    int preEncoderDims = 512;
    int subsamplingFactor = 8;
    int sampleRate = 16000;
    int melWindow = 400;
    int melStride = 160;
    int melFeatures = 128;
    // Placeholder index of an empty speaker-cache slot; above any index compression meets.
    int maxIndex = 99999;

    // The defaults, without a model bundle.
    SortformerConfig();
    // Normalises, in this order: chunkLen to at least 1; spkcacheLen to at least
    // (spkcacheSilFramesPerSpk + 1) × 4; spkcacheUpdatePeriod into chunkLen ... fifoLen + chunkLen.
    explicit SortformerConfig(const Parameters& parameters);

    // The presets, one per model bundle; defaultConfig() is fastV2_1().
    static SortformerConfig defaultConfig();
    static SortformerConfig fastV2();
    static SortformerConfig fastV2_1();
    static SortformerConfig balancedV2();
    static SortformerConfig balancedV2_1();
    static SortformerConfig highContextV2();
    static SortformerConfig highContextV2_1();
    static SortformerConfig preset(Variant variant);

    // Seconds per model frame, in single precision (0.08).
    float frameDurationSeconds() const;
    // Mel frames of one full model input window: (chunk + left + right context) × subsampling.
    std::int64_t chunkMelFrames() const;
    // Mel frames of one chunk's core.
    std::int64_t coreFrames() const;

    // Throws SortformerError::configurationError for values no diarizer can run with: sizes below
    // their least meaningful value, a speaker cache below (spkcacheSilFramesPerSpk + 1) ×
    // numSpeakers frames, a front end other than the model's, a score threshold outside
    // 0 ... 1, or inputs and memories of more than 2^24 values (the message names their size
    // and the limit).
    void validate() const;

    // Whether both feed a model the same input shapes: equal chunkMelFrames, fifoLen and spkcacheLen.
    bool isCompatible(const SortformerConfig& other) const;

    bool operator==(const SortformerConfig&) const = default;
};

}  // namespace korvane
