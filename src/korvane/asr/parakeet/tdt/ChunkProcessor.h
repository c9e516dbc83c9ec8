#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/asr/parakeet/tdt/AsrModelVersion.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/TokenLanguageFilter.h"

namespace korvane {

class AsrManager;
class AudioSampleSource;
struct TdtHypothesis;

// One decoded token of a window.
struct ChunkToken {
    int token = 0;      // vocabulary id
    int timestamp = 0;  // encoder frame counted from the start of the whole audio
    float confidence = 0;
    int duration = 0;  // frames

    bool operator==(const ChunkToken&) const = default;
};

// Transcribes audio longer than one model window: overlapping windows, started at quiet points
// where the layout asks for it, decoded in parallel on clones of the calling manager, each with a
// fresh decoder state, and merged at their seams. Built for one transcription and only read.
struct ChunkProcessor {
    using Tokens = std::vector<ChunkToken>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using ProgressHandler = std::function<void(double)>;

    struct ChunkStartDecision {
        std::int64_t start = 0;        // where the window's own audio begins
        bool useWarmupPrefix = false;  // whether earlier audio may precede it

        bool operator==(const ChunkStartDecision&) const = default;
    };
    struct Layout {
        int chunkSamples = 0;
        int strideSamples = 0;
        int melContextSamples = 0;
        int warmupPrefixSamples = 0;

        bool operator==(const Layout&) const = default;
    };
    // What the probe windows of the dual decode produced under each candidate layout.
    struct ProbeStatistics {
        int countA = 0, countB = 0, countC = 0;
        float confidenceSumA = 0, confidenceSumB = 0, confidenceSumC = 0;
        int matchedA = 0;  // A tokens that C has within the agreement tolerance
    };
    struct Arbitration {
        char choice = 'A';
        float meanA = 0, meanB = 0, meanC = 0;
        float ratioBA = 1, ratioCA = 1, agreement = 1;
    };

    const AudioSampleSource& sampleSource;
    std::int64_t totalSamples = 0;
    AppLogger logger{"ChunkProcessor"};
    double overlapSeconds = 2.0;  // must be finite
    int melContextSamples = 1280;
    int noMelWarmupPrefixFrames = 0;

    // Windows on a pool of `parallelChunkConcurrency` managers (the caller's and clones), merged;
    // or the dual-decode arbitration when the caller's configuration and models ask for it.
    // Throws read, inference and misalignment errors, and CancellationError when `stop` is
    // requested; every window task has ended when it returns or throws.
    ASRResult process(AsrManager& manager, TimePoint startTime, const ProgressHandler& progressHandler, std::optional<Language> language,
                      std::stop_token stop = {}) const;

    Layout chunkLayout(bool melChunkContext, std::optional<AsrModelVersion> modelVersion) const;
    int strideSamples(int chunkSamples) const;
    // 0, stride, 2 × stride, ... below the end of the audio.
    std::vector<ChunkStartDecision> regularChunkStarts(int strideSamples) const;
    // Starts moved to the quietest frame near each nominal start. Throws read errors.
    std::vector<ChunkStartDecision> silenceAlignedChunkStarts(int chunkSamples, int strideSamples, bool canUseWarmupPrefix) const;

    // The running token list of the windows so far joined with the next window's, aligned where
    // they overlap in time.
    Tokens mergeChunks(const Tokens& left, const Tokens& right) const;

    // Tries three layouts on the first windows, keeps the one the probe favours and decodes the
    // rest with it, one window after another on the first worker (or `manager`).
    struct DualDecodeParameters {
        std::span<AsrManager* const> workers = {};
        int decoderLayers = 2;
        int maxModelSamples = ASRConstants::maxModelSamples;
        std::optional<AsrModelVersion> modelVersion = std::nullopt;
        TimePoint startTime = {};
        ProgressHandler progressHandler = {};
        std::optional<Language> language = std::nullopt;
        std::stop_token stop = {};
    };
    ASRResult processWithDualDecodeArbitration(AsrManager& manager, const DualDecodeParameters& parameters) const;
    static Arbitration arbitrate(const ProbeStatistics& statistics);

    // A window's tokens: none for an empty hypothesis or encoder output; throws
    // ASRError::processingFailed when timestamps or confidences do not pair up with the tokens.
    static Tokens windowTokens(const TdtHypothesis& hypothesis, int encoderSequenceLength);

private:
    struct WorkerPool;
    struct IndexedToken;

    std::optional<WorkerPool> makeWorkerPool(AsrManager& manager, int count) const;
    bool shouldUseWarmupPrefix(std::int64_t position) const;
    float boundaryEnergyScore(std::int64_t centre, std::int64_t halfWindowSamples) const;
    Tokens mergeUsingMatches(std::span<const std::pair<int, int>> matches, std::span<const IndexedToken> overlapLeft,
                             std::span<const IndexedToken> overlapRight, const Tokens& left, const Tokens& right) const;
    // A window of the dual decode: its own audio from `start`, preceded by `warmupSamples`.
    struct DualWindow {
        std::int64_t start = 0;
        int chunkSamples = 0;
        int warmupSamples = 0;
    };
    Tokens decodeOneChunk(const DualWindow& window, AsrManager& worker, const DualDecodeParameters& parameters) const;
    // Merged in window order and built into a result on `manager`.
    ASRResult assembleResult(AsrManager& manager, const std::vector<Tokens>& windows, TimePoint startTime) const;
    std::vector<float> readSamples(std::int64_t from, std::int64_t to) const;
};

}  // namespace korvane
