#include "korvane/diarizer/sortformer/SortformerConfig.h"

#include <algorithm>
#include <limits>
#include <string>

#include "korvane/diarizer/sortformer/SortformerError.h"

namespace korvane {

namespace {

constexpr std::int64_t speakerSlots = 4;

// Products of fields a caller may have set to anything; saturated rather than overflowing.
std::int64_t product(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return result;
}

int saturated(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

SortformerConfig::SortformerConfig() : SortformerConfig(Parameters{}) {}

SortformerConfig::SortformerConfig(const Parameters& parameters) : Parameters(parameters) {
    chunkLen = std::max(chunkLen, 1);
    // Sums are taken in 64 bits so that extreme arguments saturate instead of overflowing.
    spkcacheLen = saturated(std::max<std::int64_t>(spkcacheLen, (std::int64_t{spkcacheSilFramesPerSpk} + 1) * speakerSlots));
    const std::int64_t ceiling = std::int64_t{fifoLen} + chunkLen;
    spkcacheUpdatePeriod = saturated(std::max<std::int64_t>(chunkLen, std::min<std::int64_t>(spkcacheUpdatePeriod, ceiling)));
}

SortformerConfig SortformerConfig::defaultConfig() {
    return fastV2_1();
}

SortformerConfig SortformerConfig::fastV2() {
    return SortformerConfig({.modelVariant = Variant::fastV2});
}

SortformerConfig SortformerConfig::fastV2_1() {
    return SortformerConfig({.modelVariant = Variant::fastV2_1});
}

SortformerConfig SortformerConfig::balancedV2() {
    return SortformerConfig({.modelVariant = Variant::balancedV2, .fifoLen = 188, .spkcacheUpdatePeriod = 144});
}

SortformerConfig SortformerConfig::balancedV2_1() {
    return SortformerConfig({.modelVariant = Variant::balancedV2_1, .fifoLen = 188, .spkcacheUpdatePeriod = 144});
}

SortformerConfig SortformerConfig::highContextV2() {
    return SortformerConfig(
        {.modelVariant = Variant::highContextV2, .chunkLen = 340, .chunkRightContext = 40, .spkcacheUpdatePeriod = 340});
}

SortformerConfig SortformerConfig::highContextV2_1() {
    return SortformerConfig(
        {.modelVariant = Variant::highContextV2_1, .chunkLen = 340, .chunkRightContext = 40, .spkcacheUpdatePeriod = 340});
}

SortformerConfig SortformerConfig::preset(Variant variant) {
    switch (variant) {
        case Variant::fastV2:
            return fastV2();
        case Variant::fastV2_1:
            return fastV2_1();
        case Variant::balancedV2:
            return balancedV2();
        case Variant::balancedV2_1:
            return balancedV2_1();
        case Variant::highContextV2:
            return highContextV2();
        case Variant::highContextV2_1:
            return highContextV2_1();
    }
    return defaultConfig();
}

float SortformerConfig::frameDurationSeconds() const {
    return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) / static_cast<float>(sampleRate);
}

std::int64_t SortformerConfig::chunkMelFrames() const {
    return product(std::int64_t{chunkLen} + chunkLeftContext + chunkRightContext, subsamplingFactor);
}

std::int64_t SortformerConfig::coreFrames() const {
    return product(subsamplingFactor, chunkLen);
}

void SortformerConfig::validate() const {
    const auto require = [](bool holds, const std::string& what) {
        if (!holds) throw SortformerError::configurationError(what);
    };
    require(numSpeakers >= 1, "numSpeakers must be at least 1");
    require(preEncoderDims >= 1, "preEncoderDims must be at least 1");
    require(subsamplingFactor >= 1, "subsamplingFactor must be at least 1");
    require(chunkLen >= 1, "chunkLen must be at least 1");
    require(chunkLeftContext >= 0 && chunkRightContext >= 0, "chunk contexts must not be negative");
    require(fifoLen >= 0, "fifoLen must not be negative");
    require(spkcacheSilFramesPerSpk >= 0, "spkcacheSilFramesPerSpk must not be negative");
    require(spkcacheLen >= 1, "spkcacheLen must be at least 1");
    require(spkcacheUpdatePeriod >= 1, "spkcacheUpdatePeriod must be at least 1");
    // Compression keeps spkcacheLen / numSpeakers - spkcacheSilFramesPerSpk frames per speaker.
    const std::int64_t leastCache = (std::int64_t{spkcacheSilFramesPerSpk} + 1) * numSpeakers;
    require(spkcacheLen >= leastCache, "spkcacheLen " + std::to_string(spkcacheLen) + " leaves no frame per speaker besides " +
                                           std::to_string(spkcacheSilFramesPerSpk) + " silence frames for each of " +
                                           std::to_string(numSpeakers) + " speakers; it must be at least " + std::to_string(leastCache));
    require(sampleRate == 16000 && melWindow == 400 && melStride == 160 && melFeatures == 128,
            "the front end is 16000 Hz, a 400-sample window, a 160-sample hop and 128 bands");
    require(predScoreThreshold >= 0.0f && predScoreThreshold <= 1.0f, "predScoreThreshold must lie in 0...1");
    require(maxIndex >= 1, "maxIndex must be at least 1");
    // The model inputs and memories are allocated from these sizes. The largest preset holds 0.6
    // million values in its memories and 0.4 million in a chunk; 2^24 (64 MB) is far above.
    constexpr std::int64_t limit = std::int64_t{1} << 24;
    const auto bounded = [&](std::int64_t values, const std::string& what) {
        require(values <= limit, what + " hold " +
                                     (values == std::numeric_limits<std::int64_t>::max() ? "more than 2^63" : std::to_string(values)) +
                                     " values, above the limit of " + std::to_string(limit));
    };
    const std::int64_t rows = std::int64_t{fifoLen} + spkcacheLen + spkcacheUpdatePeriod + chunkLen + chunkLeftContext + chunkRightContext;
    bounded(product(rows, preEncoderDims), "the speaker cache, FIFO and chunk (" + std::to_string(rows) + " frames of " +
                                               std::to_string(preEncoderDims) + " preEncoderDims)");
    bounded(product(chunkMelFrames(), melFeatures), "a chunk's " + std::to_string(chunkMelFrames()) + " mel frames");
    bounded(product(product(rows + spkcacheSilFramesPerSpk, numSpeakers), subsamplingFactor),
            "the predictions of " + std::to_string(rows + spkcacheSilFramesPerSpk) + " frames");
}

bool SortformerConfig::isCompatible(const SortformerConfig& other) const {
    return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen && spkcacheLen == other.spkcacheLen;
}

}  // namespace korvane
