#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

// Configuration of the offline diarization pipeline: six sections whose defaults are the
// community presets. A plain value; validate() is the only check.
struct OfflineDiarizerConfig {
    // Whether the embedding stage may reuse an embedding of the same speaker slot.
    class EmbeddingSkipStrategy {
    public:
        enum class Kind { maskSimilarity, none };

        static EmbeddingSkipStrategy maskSimilarity(float threshold) { return EmbeddingSkipStrategy(Kind::maskSimilarity, threshold); }
        static EmbeddingSkipStrategy none() { return EmbeddingSkipStrategy(Kind::none, 0); }

        Kind kind() const { return kind_; }
        // The least cosine similarity of two masks for a reuse; 0 for none.
        float threshold() const { return threshold_; }
        bool operator==(const EmbeddingSkipStrategy&) const = default;

    private:
        EmbeddingSkipStrategy(Kind kind, float threshold) : kind_(kind), threshold_(threshold) {}
        Kind kind_;
        float threshold_;
    };

    struct Segmentation {
        double windowDurationSeconds = 10.0;
        int sampleRate = 16000;
        double minDurationOn = 0.0;
        double minDurationOff = 0.0;
        double stepRatio = 0.2;
        float speechOnsetThreshold = 0.5f;
        float speechOffsetThreshold = 0.5f;

        static Segmentation community() { return {}; }
        bool operator==(const Segmentation&) const = default;
    };

    struct Embedding {
        int batchSize = 32;
        bool excludeOverlap = true;
        double minSegmentDurationSeconds = 1.0;
        EmbeddingSkipStrategy skipStrategy = EmbeddingSkipStrategy::none();

        static Embedding community() { return {}; }
        bool operator==(const Embedding&) const = default;
    };

    struct Clustering {
        Clustering() = default;
        // The speaker counts may be left out.
        Clustering(double threshold, double warmStartFa, double warmStartFb, std::optional<int> minSpeakers = std::nullopt,
                   std::optional<int> maxSpeakers = std::nullopt, std::optional<int> numSpeakers = std::nullopt)
            : threshold(threshold),
              warmStartFa(warmStartFa),
              warmStartFb(warmStartFb),
              minSpeakers(minSpeakers),
              maxSpeakers(maxSpeakers),
              numSpeakers(numSpeakers) {}

        double threshold = 0.6;
        double warmStartFa = 0.07;
        double warmStartFb = 0.8;
        std::optional<int> minSpeakers;
        std::optional<int> maxSpeakers;
        std::optional<int> numSpeakers;

        static Clustering community() { return {}; }
        bool operator==(const Clustering&) const = default;
    };

    struct VBx {
        int maxIterations = 20;
        double convergenceTolerance = 0.0001;

        static VBx community() { return {}; }
        bool operator==(const VBx&) const = default;
    };

    struct PostProcessing {
        double minGapDurationSeconds = 0.1;
        bool exclusiveSegments = true;

        static PostProcessing community() { return {}; }
        bool operator==(const PostProcessing&) const = default;
    };

    struct Export {
        std::optional<std::string> embeddingsPath;

        static Export none() { return {}; }
        bool operator==(const Export&) const = default;
    };

    // The flat form's arguments, by name; each defaults to its section's community value.
    struct FlatParameters {
        double clusteringThreshold = 0.6;
        double Fa = 0.07;
        double Fb = 0.8;
        double windowDuration = 10.0;
        int sampleRate = 16000;
        double segmentationStepRatio = 0.2;
        int embeddingBatchSize = 32;
        bool embeddingExcludeOverlap = true;
        EmbeddingSkipStrategy embeddingSkipStrategy = EmbeddingSkipStrategy::none();
        double minSegmentDuration = 1.0;
        double minGapDuration = 0.1;
        bool exclusiveSegments = true;
        float speechOnsetThreshold = 0.5f;
        float speechOffsetThreshold = 0.5f;
        double segmentationMinDurationOn = 0.0;
        double segmentationMinDurationOff = 0.0;
        int maxVBxIterations = 20;
        double convergenceTolerance = 0.0001;
        std::optional<std::string> embeddingExportPath;
    };

    Segmentation segmentation;
    Embedding embedding;
    Clustering clustering;
    VBx vbx;
    PostProcessing postProcessing;
    Export export_;  // "export" is a keyword

    OfflineDiarizerConfig() = default;
    OfflineDiarizerConfig(Segmentation segmentation, Embedding embedding, Clustering clustering, VBx vbx, PostProcessing postProcessing,
                          Export exportSection);
    // Every argument to its field; no speaker counts.
    explicit OfflineDiarizerConfig(const FlatParameters& flat);

    // The community presets, no export.
    static OfflineDiarizerConfig defaultConfig() { return {}; }

    // Window duration × sample rate, truncated toward zero. Values that no 64-bit integer holds
    // saturate (NaN gives 0); validate() rules such windows out.
    std::int64_t samplesPerWindow() const;
    // max(1, truncate(stepRatio × samplesPerWindow)), saturating like samplesPerWindow.
    std::int64_t samplesPerStep() const;

    // A copy with these bounds and no exact count; nothing is checked.
    OfflineDiarizerConfig withSpeakers(std::optional<int> min, std::optional<int> max) const;
    // A copy with this exact count and no bounds.
    OfflineDiarizerConfig withSpeakers(int exactly) const;

    // The most samples a window may hold: about a minute at 16 kHz, six times the community
    // window of 10 seconds.
    static constexpr std::int64_t maximumWindowSamples = std::int64_t{1} << 20;

    // Throws OfflineDiarizationError (invalidConfiguration, or invalidBatchSize for the batch
    // size) for the first rule that does not hold; a window of no sample or of more than
    // maximumWindowSamples is one.
    void validate() const;

    // Flat access, one section field each.
    double clusteringThreshold() const { return clustering.threshold; }
    void setClusteringThreshold(double value) { clustering.threshold = value; }
    double Fa() const { return clustering.warmStartFa; }
    void setFa(double value) { clustering.warmStartFa = value; }
    double Fb() const { return clustering.warmStartFb; }
    void setFb(double value) { clustering.warmStartFb = value; }
    double windowDuration() const { return segmentation.windowDurationSeconds; }
    void setWindowDuration(double value) { segmentation.windowDurationSeconds = value; }
    int sampleRate() const { return segmentation.sampleRate; }
    void setSampleRate(int value) { segmentation.sampleRate = value; }
    double segmentationStepRatio() const { return segmentation.stepRatio; }
    void setSegmentationStepRatio(double value) { segmentation.stepRatio = value; }
    double segmentationMinDurationOn() const { return segmentation.minDurationOn; }
    void setSegmentationMinDurationOn(double value) { segmentation.minDurationOn = value; }
    double segmentationMinDurationOff() const { return segmentation.minDurationOff; }
    void setSegmentationMinDurationOff(double value) { segmentation.minDurationOff = value; }
    float speechOnsetThreshold() const { return segmentation.speechOnsetThreshold; }
    void setSpeechOnsetThreshold(float value) { segmentation.speechOnsetThreshold = value; }
    float speechOffsetThreshold() const { return segmentation.speechOffsetThreshold; }
    void setSpeechOffsetThreshold(float value) { segmentation.speechOffsetThreshold = value; }
    int embeddingBatchSize() const { return embedding.batchSize; }
    void setEmbeddingBatchSize(int value) { embedding.batchSize = value; }
    bool embeddingExcludeOverlap() const { return embedding.excludeOverlap; }
    void setEmbeddingExcludeOverlap(bool value) { embedding.excludeOverlap = value; }
    EmbeddingSkipStrategy embeddingSkipStrategy() const { return embedding.skipStrategy; }
    void setEmbeddingSkipStrategy(EmbeddingSkipStrategy value) { embedding.skipStrategy = value; }
    double minSegmentDuration() const { return embedding.minSegmentDurationSeconds; }
    void setMinSegmentDuration(double value) { embedding.minSegmentDurationSeconds = value; }
    int maxVBxIterations() const { return vbx.maxIterations; }
    void setMaxVBxIterations(int value) { vbx.maxIterations = value; }
    double convergenceTolerance() const { return vbx.convergenceTolerance; }
    void setConvergenceTolerance(double value) { vbx.convergenceTolerance = value; }
    double minGapDuration() const { return postProcessing.minGapDurationSeconds; }
    void setMinGapDuration(double value) { postProcessing.minGapDurationSeconds = value; }
    bool exclusiveSegments() const { return postProcessing.exclusiveSegments; }
    void setExclusiveSegments(bool value) { postProcessing.exclusiveSegments = value; }
    const std::optional<std::string>& embeddingExportPath() const { return export_.embeddingsPath; }
    void setEmbeddingExportPath(std::optional<std::string> value) { export_.embeddingsPath = std::move(value); }

    bool operator==(const OfflineDiarizerConfig&) const = default;
};

}  // namespace korvane
