#include "korvane/diarizer/offline/segmentation/OfflineSegmentationProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/utils/ProfileLog.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/Model+Compat.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using platform::text::formatFixed;

namespace {

using Duration = std::chrono::duration<double>;

const std::string audioFeature = "audio";
constexpr std::array<float, 9> probabilityThresholds = {0.5f, 0.7f, 0.8f, 0.9f, 0.95f, 0.98f, 0.99f, 0.995f, 0.999f};

std::string describeShape(const MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

std::string describeNames(const std::set<std::string>& names) {
    std::string text = "[";
    for (const auto& name : names) text += (text.size() > 1 ? ", \"" : "\"") + name + "\"";
    return text + "]";
}

// "segments", else "log_probs", else the first output holding a multi-array.
MultiArray selectOutput(const platform::ml::DictionaryFeatureProvider& output) {
    for (const char* name : {"segments", "log_probs"}) {
        if (auto value = output.featureValue(name)) {
            if (auto array = value->multiArrayValue()) return *array;
        }
    }
    for (const auto& [name, value] : output.dictionary()) {
        if (auto array = value.multiArrayValue()) return *array;
    }
    throw OfflineDiarizationError::processingFailed("Segmentation model missing expected multiarray output. Available: " +
                                                    describeNames(output.featureNames()));
}

// Frame rows of a (windows, frames, classes) output in logical order, whatever its strides
// and element type.
class OutputRows {
public:
    OutputRows(MultiArray array, std::size_t classes)
        : array_(std::move(array)),
          classes_(classes),
          dense_(array_.dataType() == MultiArrayDataType::float32 && array_.isContiguous()),
          row_(classes) {}

    const float* row(std::size_t index) {
        const std::size_t first = index * classes_;
        if (dense_) return array_.data<float>() + first;
        for (std::size_t c = 0; c < classes_; ++c) row_[c] = static_cast<float>(array_.value(first + c));
        return row_.data();
    }

private:
    MultiArray array_;
    std::size_t classes_;
    bool dense_;
    std::vector<float> row_;
};

// Counts over the whole call, used only in the closing log lines.
struct Diagnostics {
    explicit Diagnostics(std::size_t classes) : classCounts(classes), classProbabilitySums(classes) {}

    std::vector<long long> classCounts;
    std::vector<double> classProbabilitySums;
    long long speechFrames = 0;
    double winningSum = 0;
    double winningMin = 1.0;
    double winningMax = 0.0;
    double emptyClassSum = 0;
    std::array<long long, probabilityThresholds.size()> thresholdCounts{};
    long long maskFrames = 0;

    void add(std::size_t best, std::size_t cls, bool speech, const std::vector<float>& q, float onset) {
        const std::size_t tracked = classCounts.size();
        if (best < tracked) ++classCounts[best];
        for (std::size_t c = 0; c < std::min(q.size(), tracked); ++c) classProbabilitySums[c] += q[c];
        if (speech) {
            const float winning = q[cls];
            ++speechFrames;
            winningSum += winning;
            winningMin = std::min(winningMin, static_cast<double>(winning));
            winningMax = std::max(winningMax, static_cast<double>(winning));
            emptyClassSum += q[0];
            for (std::size_t t = 0; t < probabilityThresholds.size(); ++t) thresholdCounts[t] += winning >= probabilityThresholds[t];
        }
        // A model without classes says nothing about speech.
        if (!q.empty() && std::clamp(1.0f - q[0], 0.0f, 1.0f) >= onset) ++maskFrames;
    }

    void log(const AppLogger& logger, long long frameSlots, double frameDuration) const {
        long long total = 0;
        for (long long count : classCounts) total += count;
        if (total > 0) {
            const long long speech = total - classCounts[0];
            logger.debug("Segmentation histogram: speechFrames=" + std::to_string(speech) + " totalFrames=" + std::to_string(total) +
                         " speechRatio=" + formatFixed(double(speech) / double(total), 3) +
                         " avgNonSpeechProb=" + formatFixed(classProbabilitySums[0] / double(total), 3));
        }
        if (frameSlots >= 1) {
            logger.debug("Segmentation mask speech frames = " + std::to_string(maskFrames) + " / " + std::to_string(frameSlots) +
                         " (ratio=" + formatFixed(double(maskFrames) / double(frameSlots), 3) + ", speechSeconds≈" +
                         formatFixed(frameDuration * double(maskFrames), 1) + "s)");
        }
        if (speechFrames > 0) {
            const double count = double(speechFrames);
            logger.debug("Winning speaker probability stats: count=" + std::to_string(speechFrames) +
                         ", avg=" + formatFixed(winningSum / count, 3) + ", min=" + formatFixed(winningMin, 3) +
                         ", max=" + formatFixed(winningMax, 3));
            std::string distribution;
            for (std::size_t t = 0; t < probabilityThresholds.size(); ++t) {
                distribution += (t ? ", ≥" : "≥") + formatFixed(probabilityThresholds[t], 3) + ":" + std::to_string(thresholdCounts[t]);
            }
            logger.debug("Winning probability distribution " + distribution);
            logger.debug("Empty-class probability on speech frames: avg=" + formatFixed(emptyClassSum / count, 3));
        }
    }
};

}  // namespace

OfflineSegmentationProcessor::OfflineSegmentationProcessor(Clock clock)
    : logger_("OfflineSegmentation"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      powerset_{{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}},
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void OfflineSegmentationProcessor::performWarmup(const platform::ml::Model& model, std::size_t windowSamples) const {
    const MultiArray input = memoryOptimizer_->getPooledBuffer("offline_segmentation_warmup_" + std::to_string(windowSamples),
                                                               {1, 1, windowSamples}, MultiArrayDataType::float32);
    zeroElements(input);
    ZeroCopyDiarizerFeatureProvider provider({{audioFeature, input}});
    prefetchToNeuralEngine(input);
    compatPrediction(model, provider, platform::ml::PredictionOptions{});
}

SegmentationOutput OfflineSegmentationProcessor::process(const AudioSampleSource& audioSource, const platform::ml::Model& segmentationModel,
                                                         const OfflineDiarizerConfig& config, const ChunkHandler& chunkHandler,
                                                         std::stop_token stop) const {
    const std::int64_t totalSamples = audioSource.sampleCount();
    if (totalSamples <= 0) throw OfflineDiarizationError::noSpeechDetected();
    const std::int64_t windowSamples = std::max<std::int64_t>(0, config.samplesPerWindow());
    const std::int64_t step = config.samplesPerStep();
    const auto W = static_cast<std::size_t>(windowSamples);
    const double windowDuration = config.segmentation.windowDurationSeconds;
    const double sampleRate = config.segmentation.sampleRate;
    const float onset = config.segmentation.speechOnsetThreshold;
    const std::size_t powersetRows = powerset_.size();
    logger_.debug("Offline segmentation: chunkSize=" + std::to_string(windowSamples) + ", stepSize=" + std::to_string(step) +
                  ", totalSamples=" + std::to_string(totalSamples));

    try {
        performWarmup(segmentationModel, W);
    } catch (const std::exception& error) {
        logger_.debug("Segmentation warmup skipped due to error: " + platform::describe(error));
    }
    platform::concurrency::throwIfCancelled(stop);

    SegmentationOutput result;
    result.numSpeakers = numSpeakers;
    Diagnostics diagnostics(powersetRows);
    // One window buffer for the whole call: with overlapping windows only the new samples are read.
    std::vector<float> window(W);
    std::int64_t previousStart = -1;
    std::int64_t nextStart = 0;
    std::vector<std::int64_t> starts;
    bool handlerStopped = false;
    // The window being decoded, handed to the handler; its matrices keep their storage from one
    // window to the next.
    SegmentationChunk chunk;
    int windowIndex = 0;
    long long windowsPrepared = 0;
    Duration prepareTotal{0}, predictionTotal{0};
    std::size_t frames = 0;
    double frameDuration = 0;

    const auto populateWindow = [&](float* destination, std::int64_t start) {
        if (step < windowSamples && previousStart >= 0 && start == previousStart + step) {
            const std::int64_t kept = windowSamples - step;
            std::memmove(window.data(), window.data() + step, static_cast<std::size_t>(kept) * sizeof(float));
            const std::int64_t p = start + kept;
            const std::int64_t k = std::max<std::int64_t>(0, std::min(totalSamples - p, step));
            if (k > 0) audioSource.copySamples(window.data() + kept, p, k);
            if (k < step) std::fill(window.begin() + kept + k, window.end(), 0.0f);
        } else {
            const std::int64_t k = std::max<std::int64_t>(0, std::min(totalSamples - start, windowSamples));
            if (k > 0) audioSource.copySamples(window.data(), start, k);
            std::fill(window.begin() + k, window.end(), 0.0f);
        }
        previousStart = start;
        std::memcpy(destination, window.data(), W * sizeof(float));
    };

    for (bool firstBatch = true;; firstBatch = false) {
        starts.clear();
        for (; nextStart < totalSamples && starts.size() < maxBatchSize; nextStart += step) starts.push_back(nextStart);
        if (starts.empty()) {
            if (firstBatch) throw OfflineDiarizationError::processingFailed("Segmentation produced no analysis windows");
            break;
        }
        const std::size_t n = starts.size();
        const MultiArray input = memoryOptimizer_->getPooledBuffer(
            "offline_segmentation_audio_" + std::to_string(n) + "_" + std::to_string(W), {n, 1, W}, MultiArrayDataType::float32);

        const auto prepareStart = clock_();
        for (std::size_t i = 0; i < n; ++i) populateWindow(input.data<float>() + i * input.strides()[0], starts[i]);
        prepareTotal += clock_() - prepareStart;
        windowsPrepared += static_cast<long long>(n);

        ZeroCopyDiarizerFeatureProvider provider({{audioFeature, input}});
        prefetchToNeuralEngine(input);
        platform::ml::DictionaryFeatureProvider output;
        {
            platform::log::SignpostInterval signpost(signpostSubsystem, predictionSignpost);
            platform::concurrency::throwIfCancelled(stop);
            const auto predictionStart = clock_();
            output = compatPrediction(segmentationModel, provider, platform::ml::PredictionOptions{});
            predictionTotal += clock_() - predictionStart;
        }

        const MultiArray array = selectOutput(output);
        const auto& shape = array.shape();
        std::size_t batchWindows = 1, classes = 0;
        if (shape.size() == 2) {
            frames = shape[0];
            classes = shape[1];
        } else if (shape.size() == 3) {
            batchWindows = shape[0];
            frames = shape[1];
            classes = shape[2];
        } else {
            throw OfflineDiarizationError::processingFailed("Unexpected segmentation output shape " + describeShape(shape));
        }
        if (classes > powersetRows) {
            logger_.error("Segmentation model returned " + std::to_string(classes) + " classes but only " + std::to_string(powersetRows) +
                          " powerset entries available");
        }
        const std::size_t decoded = std::min(batchWindows, n);
        std::size_t needed = 0;
        if (__builtin_mul_overflow(decoded, frames, &needed) || __builtin_mul_overflow(needed, classes, &needed) ||
            array.count() < needed) {
            throw OfflineDiarizationError::processingFailed("Segmentation output of shape " + describeShape(shape) + " holds " +
                                                            std::to_string(array.count()) + " values, fewer than its windows need");
        }
        frameDuration = windowDuration / static_cast<double>(frames);

        OutputRows rows(array, classes);
        std::vector<float> q(classes);
        for (std::size_t b = 0; b < decoded; ++b) {
            const double offset = static_cast<double>(starts[b]) / sampleRate;
            result.chunkOffsets.push_back(offset);
            chunk.chunkIndex = windowIndex;
            chunk.chunkOffsetSeconds = offset;
            chunk.frameDuration = frameDuration;
            chunk.logProbs.reset(frames, classes);
            chunk.speakerWeights.reset(frames, numSpeakers);
            for (std::size_t f = 0; f < frames; ++f) {
                const float* x = rows.row(b * frames + f);
                std::size_t best = 0;
                float maximum = -std::numeric_limits<float>::max();
                for (std::size_t c = 0; c < classes; ++c) {
                    if (x[c] > maximum) {
                        maximum = x[c];
                        best = c;
                    }
                }
                const float normaliser = VDSPOperations::logSumExp({x, classes});
                const auto y = chunk.logProbs.row(f);
                for (std::size_t c = 0; c < classes; ++c) y[c] = x[c] - normaliser;
                for (std::size_t c = 0; c < classes; ++c) q[c] = std::exp(y[c]);
                const std::size_t cls = std::min(best, powersetRows - 1);
                const auto weights = chunk.speakerWeights.row(f);
                bool speech = false;
                for (int speaker : powerset_[cls]) {
                    if (speaker >= numSpeakers) continue;
                    weights[speaker] = 1.0f;
                    speech = true;
                }
                diagnostics.add(best, cls, speech, q, onset);
            }
            if (chunkHandler && !handlerStopped) handlerStopped = chunkHandler(chunk) == SegmentationChunkContinuation::stop;
            if (windowIndex == 0) {
                std::array<int, numSpeakers> counts{};
                for (std::size_t f = 0; f < frames; ++f) {
                    const auto row = chunk.speakerWeights.row(f);
                    for (int s = 0; s < numSpeakers; ++s) counts[s] += row[s] >= onset;
                }
                logger_.debug("Chunk 0 speaker frame counts: [" + std::to_string(counts[0]) + ", " + std::to_string(counts[1]) + ", " +
                              std::to_string(counts[2]) + "]");
            }
            // Only the returned whole is nested; the window itself stays one block.
            result.logProbs.push_back(chunk.logProbs.rows());
            result.speakerWeights.push_back(chunk.speakerWeights.rows());
            ++windowIndex;
        }
        platform::concurrency::throwIfCancelled(stop);
    }

    diagnostics.log(logger_, static_cast<long long>(frames) * windowIndex, frameDuration);
    if (windowsPrepared > 0) {
        const double prepareMs = prepareTotal.count() * 1000, predictionMs = predictionTotal.count() * 1000;
        const double count = static_cast<double>(windowsPrepared);
        const std::string timings = "Segmentation timings: windows=" + std::to_string(windowsPrepared) +
                                    " prepareTotal=" + formatFixed(prepareMs, 2) + "ms (perWindow=" + formatFixed(prepareMs / count, 4) +
                                    "ms) predictionTotal=" + formatFixed(predictionMs, 2) +
                                    "ms (perWindow=" + formatFixed(predictionMs / count, 4) + "ms)";
        logger_.debug(timings);
        emitProfileLog(timings, logger_);
    }

    result.numChunks = windowIndex;
    result.numFrames = static_cast<int>(std::min<std::size_t>(frames, std::numeric_limits<int>::max()));
    result.frameDuration = frameDuration;
    return result;
}

}  // namespace korvane
