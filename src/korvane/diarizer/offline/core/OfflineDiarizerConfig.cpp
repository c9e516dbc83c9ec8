#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"

#include <cmath>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

constexpr double twoTo63 = 0x1p63;

bool fitsInt64(double value) {
    return value >= -twoTo63 && value < twoTo63;
}  // false for NaN

std::int64_t saturatingTruncation(double value) {
    if (std::isnan(value)) return 0;
    if (value >= twoTo63) return INT64_MAX;
    if (value < -twoTo63) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

using platform::text::shortestDescription;

void require(bool holds, const std::string& message) {
    if (!holds) throw OfflineDiarizationError::invalidConfiguration(message);
}

}  // namespace

OfflineDiarizerConfig::OfflineDiarizerConfig(Segmentation segmentation, Embedding embedding, Clustering clustering, VBx vbx,
                                             PostProcessing postProcessing, Export exportSection)
    : segmentation(std::move(segmentation)),
      embedding(std::move(embedding)),
      clustering(std::move(clustering)),
      vbx(std::move(vbx)),
      postProcessing(std::move(postProcessing)),
      export_(std::move(exportSection)) {}

OfflineDiarizerConfig::OfflineDiarizerConfig(const FlatParameters& flat)
    : segmentation{.windowDurationSeconds = flat.windowDuration,
                   .sampleRate = flat.sampleRate,
                   .minDurationOn = flat.segmentationMinDurationOn,
                   .minDurationOff = flat.segmentationMinDurationOff,
                   .stepRatio = flat.segmentationStepRatio,
                   .speechOnsetThreshold = flat.speechOnsetThreshold,
                   .speechOffsetThreshold = flat.speechOffsetThreshold},
      embedding{flat.embeddingBatchSize, flat.embeddingExcludeOverlap, flat.minSegmentDuration, flat.embeddingSkipStrategy},
      clustering{flat.clusteringThreshold, flat.Fa, flat.Fb, std::nullopt, std::nullopt, std::nullopt},
      vbx{flat.maxVBxIterations, flat.convergenceTolerance},
      postProcessing{flat.minGapDuration, flat.exclusiveSegments},
      export_{flat.embeddingExportPath} {}

std::int64_t OfflineDiarizerConfig::samplesPerWindow() const {
    return saturatingTruncation(segmentation.windowDurationSeconds * static_cast<double>(segmentation.sampleRate));
}

std::int64_t OfflineDiarizerConfig::samplesPerStep() const {
    return std::max<std::int64_t>(1, saturatingTruncation(segmentation.stepRatio * static_cast<double>(samplesPerWindow())));
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<int> min, std::optional<int> max) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.minSpeakers = min;
    copy.clustering.maxSpeakers = max;
    copy.clustering.numSpeakers = std::nullopt;
    return copy;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(int exactly) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.minSpeakers = std::nullopt;
    copy.clustering.maxSpeakers = std::nullopt;
    copy.clustering.numSpeakers = exactly;
    return copy;
}

void OfflineDiarizerConfig::validate() const {
    // Every comparison is written so that NaN fails it.
    const double threshold = clustering.threshold;
    require(threshold > 0 && threshold <= 1.4142135623730951,
            "clustering.threshold must be within (0, sqrt(2)], got " + shortestDescription(threshold));
    require(clustering.warmStartFa > 0 && clustering.warmStartFb > 0,
            "clustering warm-start Fa/Fb must be positive (Fa=" + shortestDescription(clustering.warmStartFa) +
                ", Fb=" + shortestDescription(clustering.warmStartFb) + ")");
    const double window = segmentation.windowDurationSeconds;
    require(window > 0, "segmentation.windowDurationSeconds must be positive, got " + shortestDescription(window));
    // The sample counts derive from this product; it must be a number a 64-bit count holds.
    require(fitsInt64(window * static_cast<double>(segmentation.sampleRate)),
            "segmentation.windowDurationSeconds * sampleRate must be a finite 64-bit sample count, got " + shortestDescription(window));
    require(segmentation.sampleRate >= 1, "sampleRate must be positive");
    // Each window is a buffer of this many samples, a batch of windows a model input.
    require(samplesPerWindow() <= maximumWindowSamples, "segmentation.windowDurationSeconds * sampleRate is " +
                                                            std::to_string(samplesPerWindow()) + " samples, above the limit of " +
                                                            std::to_string(maximumWindowSamples));
    // The step is at least one sample, so an empty window would make the windows skip audio.
    require(samplesPerWindow() >= 1, "segmentation.windowDurationSeconds * sampleRate is " + std::to_string(samplesPerWindow()) +
                                         " samples; a window needs at least 1, got " + shortestDescription(window) + " s at " +
                                         std::to_string(segmentation.sampleRate) + " Hz");
    require(segmentation.stepRatio > 0 && segmentation.stepRatio <= 1,
            "segmentation.stepRatio must be within (0, 1], got " + shortestDescription(segmentation.stepRatio));
    if (embedding.batchSize < 1) throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be > 0");
    if (embedding.batchSize > 32)
        throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be <= 32 to fit PLDA batch limits");
    require(vbx.maxIterations >= 1, "maxVBxIterations must be > 0, got " + std::to_string(vbx.maxIterations));
    require(vbx.convergenceTolerance > 0, "convergenceTolerance must be positive");
    require(embedding.minSegmentDurationSeconds >= 0, "embedding.minSegmentDuration must be >= 0");
    require(postProcessing.minGapDurationSeconds >= 0, "minGapDuration must be >= 0");
    require(segmentation.minDurationOn >= 0, "segmentation.minDurationOn must be >= 0");
    require(segmentation.minDurationOff >= 0, "segmentation.minDurationOff must be >= 0");
    const float onset = segmentation.speechOnsetThreshold;
    const float offset = segmentation.speechOffsetThreshold;
    require(onset >= 0 && onset <= 1, "speechOnsetThreshold must be within [0, 1], got " + shortestDescription(onset));
    require(offset >= 0 && offset <= onset,
            "speechOffsetThreshold must be within [0, speechOnsetThreshold], got " + shortestDescription(offset));
}

}  // namespace korvane
