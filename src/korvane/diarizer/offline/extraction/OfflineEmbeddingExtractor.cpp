#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/extraction/WeightInterpolation.h"
#include "korvane/diarizer/offline/utils/ProfileLog.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/Model+Compat.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/dsp/Reduction.h"
#include "platform/dsp/Transpose.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using platform::text::formatFixed;
using Duration = std::chrono::duration<double>;

namespace {

// One window waiting for its filter-bank batch.
struct OfflineChunkBatchInfo {
    int chunkIndex = 0;
    double chunkOffsetSeconds = 0;
    double frameDuration = 0;
    FrameMatrix speakerWeights;
};

// The last mask the embedding model ran on for one local speaker, with its embedding.
struct CachedSpeakerEmbedding {
    std::vector<float> mask;
    std::vector<float> embedding;
};

// Writes the first n samples into the array's logical positions, row by row of its last dimension.
void copyInLogicalOrder(const float* samples, std::size_t n, const MultiArray& array) {
    const std::size_t rowLength = array.shape().back();
    for (std::size_t first = 0; first < n; first += rowLength) {
        std::memcpy(array.data<float>() + array.elementOffset(first), samples + first, std::min(rowLength, n - first) * sizeof(float));
    }
}

// The array's elements in logical order.
std::vector<float> logicalElements(const MultiArray& array) {
    std::vector<float> values(array.count());
    if (array.dataType() == MultiArrayDataType::float32 && array.isContiguous()) {
        std::memcpy(values.data(), array.data<float>(), values.size() * sizeof(float));
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(array.value(i));
    }
    return values;
}

float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    const float norms =
        std::sqrt(platform::dsp::dot(a.data(), a.data(), a.size())) * std::sqrt(platform::dsp::dot(b.data(), b.data(), b.size()));
    if (!(norms > 0)) return 0;
    return platform::dsp::dot(a.data(), b.data(), a.size()) / norms;
}

double milliseconds(Duration duration) {
    return duration.count() * 1000;
}

}  // namespace

struct OfflineEmbeddingExtractor::Extraction {
    explicit Extraction(std::stop_token stop) : stop(std::move(stop)) {}

    std::stop_token stop;
    std::size_t fbankBatchSize = 1;
    std::size_t pldaBatchSize = 1;

    std::vector<MultiArray> pendingInputs;
    std::vector<OfflineChunkBatchInfo> pendingInfos;
    std::vector<std::vector<float>> pendingEmbeddings;
    // Waiting for their PLDA rows; the embeddings wait beside them, as the transform takes them.
    std::vector<TimedEmbedding> pendingRecords;
    std::vector<TimedEmbedding> results;
    std::map<int, CachedSpeakerEmbedding> cache;
    // Masks of one frame count share their resampling coefficients.
    std::optional<WeightInterpolation::InterpolationCoefficients> coefficients;
    int coefficientsInputLength = 0;

    long long windows = 0, evaluatedMasks = 0, validMasks = 0, fallbackMasks = 0, emptyMasks = 0, skippedEmbeddings = 0;
    long long fbankBatches = 0, pldaBatches = 0, pldaRows = 0;
    double activeFrameSum = 0;
    Duration fbankDuration{0}, maskDuration{0}, resampleDuration{0}, embeddingDuration{0}, pldaDuration{0};
};

MultiArray OfflineEmbeddingExtractor::prepareFbankInput(const float* samples, std::size_t length) const {
    const MultiArray array = memoryOptimizer_->createAlignedArray(fbankInputShape_, MultiArrayDataType::float32);
    copyInLogicalOrder(samples, std::min({array.count(), audioSampleCount_, length}), array);
    return array;
}

MultiArray OfflineEmbeddingExtractor::prepareWeightsInput(const std::vector<float>& weights) const {
    const MultiArray array = memoryOptimizer_->createAlignedArray(weightInputShape_, MultiArrayDataType::float32);
    copyInLogicalOrder(weights.data(), std::min({array.count(), static_cast<std::size_t>(weightFrameCount_), weights.size()}), array);
    return array;
}

std::vector<MultiArray> OfflineEmbeddingExtractor::runFbankBatch(const std::vector<MultiArray>& audioArrays) const {
    if (audioArrays.empty()) return {};
    std::vector<ZeroCopyDiarizerFeatureProvider> providers;
    providers.reserve(audioArrays.size());
    for (const auto& array : audioArrays)
        providers.emplace_back(std::map<std::string, platform::ml::FeatureValue>{{fbankInputName, array}});
    std::vector<std::reference_wrapper<const platform::ml::FeatureProvider>> inputs(providers.begin(), providers.end());
    for (const auto& array : audioArrays) prefetchToNeuralEngine(array);
    const auto results = fbankModel_->predictBatch(inputs, platform::ml::PredictionOptions{});
    if (results.size() != audioArrays.size()) {
        throw OfflineDiarizationError::processingFailed("FBANK batch produced " + std::to_string(results.size()) + " outputs for " +
                                                        std::to_string(audioArrays.size()) + " inputs");
    }
    std::vector<MultiArray> features;
    features.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto value = results[i].featureValue(fbankOutputName);
        auto array = value ? value->multiArrayValue() : std::nullopt;
        if (!array) {
            throw OfflineDiarizationError::processingFailed(std::string("FBANK model missing ") + fbankOutputName +
                                                            " output at batch index " + std::to_string(i));
        }
        features.push_back(std::move(*array));
    }
    return features;
}

MultiArray OfflineEmbeddingExtractor::runFbankModel(const MultiArray& audioArray) const {
    auto features = runFbankBatch({audioArray});
    if (features.empty()) throw OfflineDiarizationError::processingFailed("FBANK model produced no output");
    return std::move(features.front());
}

std::vector<float> OfflineEmbeddingExtractor::runEmbeddingModel(const MultiArray& fbankFeatures, const MultiArray& weightsArray) const {
    ZeroCopyDiarizerFeatureProvider provider({{fbankFeatureName, fbankFeatures}, {weightInputName, weightsArray}});
    const auto output = compatPrediction(*embeddingModel_, provider, platform::ml::PredictionOptions{});
    const auto value = output.featureValue(embeddingOutputName);
    const auto array = value ? value->multiArrayValue() : std::nullopt;
    if (!array) throw OfflineDiarizationError::processingFailed(std::string("Embedding model missing ") + embeddingOutputName + " output");
    return logicalElements(*array);
}

void OfflineEmbeddingExtractor::performEmbeddingWarmup() const {
    const MultiArray features = runFbankModel(memoryOptimizer_->createAlignedArray(fbankInputShape_, MultiArrayDataType::float32));
    runEmbeddingModel(features, prepareWeightsInput(std::vector<float>(static_cast<std::size_t>(weightFrameCount_), 0.0f)));
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const AudioSampleSource& audioSource, const platform::concurrency::Channel<SegmentationChunk>& segmentationStream,
    std::stop_token stop) const {
    Extraction run(stop);
    run.pldaBatchSize = static_cast<std::size_t>(std::max(1, std::min(modelBatchLimit_, config_.embedding.batchSize)));
    run.fbankBatchSize = static_cast<std::size_t>(std::min(modelBatchLimit_, maxBatchSize));
    run.pendingInputs.reserve(run.fbankBatchSize);
    run.pendingInfos.reserve(run.fbankBatchSize);
    run.pendingEmbeddings.reserve(run.pldaBatchSize);
    run.pendingRecords.reserve(run.pldaBatchSize);
    run.results.reserve(8 * static_cast<std::size_t>(modelBatchLimit_));

    const double windowDuration = config_.segmentation.windowDurationSeconds;
    const double sampleRate = config_.segmentation.sampleRate;
    const std::int64_t windowSamples = std::max<std::int64_t>(0, config_.samplesPerWindow());
    const std::int64_t totalSamples = std::max<std::int64_t>(0, audioSource.sampleCount());
    std::vector<float> samples(static_cast<std::size_t>(windowSamples));

    try {
        performEmbeddingWarmup();
    } catch (const std::exception& error) {
        logger_.debug("Embedding warmup skipped due to error: " + platform::describe(error));
    }

    while (auto chunk = segmentationStream.next(stop)) {
        platform::concurrency::throwIfCancelled(stop);
        const std::size_t numFrames = chunk->speakerWeights.frameCount();
        if (numFrames == 0) continue;
        const double frameDuration = chunk->frameDuration > 0 ? chunk->frameDuration : windowDuration / static_cast<double>(numFrames);
        const double offset = std::isfinite(chunk->chunkOffsetSeconds) ? chunk->chunkOffsetSeconds : windowDuration * chunk->chunkIndex;
        const double start = std::clamp(std::round(offset * sampleRate), 0.0, static_cast<double>(totalSamples));
        const auto startSample = static_cast<std::int64_t>(start);
        const std::int64_t endSample = startSample + std::min(windowSamples, totalSamples - startSample);
        if (endSample <= startSample) continue;

        std::fill(samples.begin(), samples.end(), 0.0f);
        audioSource.copySamples(samples.data(), startSample, windowSamples);
        run.pendingInputs.push_back(prepareFbankInput(samples.data(), static_cast<std::size_t>(endSample - startSample)));
        ++run.windows;
        run.pendingInfos.push_back({chunk->chunkIndex, offset, frameDuration, std::move(chunk->speakerWeights)});
        if (run.pendingInputs.size() >= run.fbankBatchSize) flushFbankBatch(run);
    }
    // The stream only ends early when the stop came while waiting.
    platform::concurrency::throwIfCancelled(stop);

    if (!run.pendingInputs.empty()) flushFbankBatch(run);
    if (!run.pendingEmbeddings.empty()) flushPldaBatch(run);
    logSummary(run);
    return std::move(run.results);
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(const AudioSampleSource& audioSource,
                                                                         const SegmentationOutput& segmentation,
                                                                         std::stop_token stop) const {
    platform::concurrency::Channel<SegmentationChunk> stream;
    const std::size_t chunks = std::min(static_cast<std::size_t>(std::max(0, segmentation.numChunks)), segmentation.speakerWeights.size());
    for (std::size_t i = 0; i < chunks; ++i) {
        if (segmentation.speakerWeights[i].empty()) continue;
        const int index = static_cast<int>(i);
        const double offset =
            i < segmentation.chunkOffsets.size() ? segmentation.chunkOffsets[i] : index * config_.segmentation.windowDurationSeconds;
        FrameMatrix logProbs = i < segmentation.logProbs.size() ? FrameMatrix::fromRows(segmentation.logProbs[i]) : FrameMatrix();
        stream.send(
            {index, offset, segmentation.frameDuration, std::move(logProbs), FrameMatrix::fromRows(segmentation.speakerWeights[i])});
    }
    stream.finish();
    return extractEmbeddings(audioSource, stream, stop);
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(std::vector<float> audio, const SegmentationOutput& segmentation,
                                                                         std::stop_token stop) const {
    const ArrayAudioSampleSource source(std::move(audio));
    return extractEmbeddings(source, segmentation, stop);
}

void OfflineEmbeddingExtractor::flushFbankBatch(Extraction& run) const {
    const auto started = clock_();
    const std::vector<MultiArray> features = runFbankBatch(run.pendingInputs);
    run.fbankDuration += clock_() - started;
    ++run.fbankBatches;
    if (features.size() != run.pendingInfos.size()) {
        throw OfflineDiarizationError::processingFailed("FBANK batch produced mismatched output count (" + std::to_string(features.size()) +
                                                        " vs " + std::to_string(run.pendingInfos.size()) + ")");
    }
    for (std::size_t i = 0; i < features.size(); ++i) processChunk(run, i, features[i]);
    // Reuse only ever compares windows of one batch.
    if (config_.embedding.skipStrategy.kind() == OfflineDiarizerConfig::EmbeddingSkipStrategy::Kind::maskSimilarity) run.cache.clear();
    run.pendingInputs.clear();
    run.pendingInfos.clear();
}

void OfflineEmbeddingExtractor::processChunk(Extraction& run, std::size_t pendingIndex, const MultiArray& fbankFeatures) const {
    const OfflineChunkBatchInfo& info = run.pendingInfos[pendingIndex];
    const std::size_t numFrames = info.speakerWeights.frameCount();
    const std::size_t numSpeakers = info.speakerWeights.columnCount();
    if (numFrames == 0 || numSpeakers == 0) return;

    const auto& embedding = config_.embedding;
    const bool excludeOverlap = embedding.excludeOverlap;
    const bool maskSimilarity = embedding.skipStrategy.kind() == OfflineDiarizerConfig::EmbeddingSkipStrategy::Kind::maskSimilarity;
    // A float, like the sums it is compared with; a huge quotient stays huge instead of wrapping.
    const float minFrames = info.frameDuration > 0
                                ? static_cast<float>(std::max(1.0, std::ceil(embedding.minSegmentDurationSeconds / info.frameDuration)))
                                : 1.0f;

    std::vector<char> overlapped;
    if (excludeOverlap) {
        overlapped.resize(numFrames);
        for (std::size_t f = 0; f < numFrames; ++f) {
            const auto row = info.speakerWeights.row(f);
            overlapped[f] = std::count_if(row.begin(), row.end(), [](float w) { return w > 0.001f; }) >= 2;
        }
    }

    const MultiArray rowMajor =
        memoryOptimizer_->getPooledBuffer("offline_embedding_row_major_" + std::to_string(numFrames) + "_" + std::to_string(numSpeakers),
                                          {numFrames, numSpeakers}, MultiArrayDataType::float32);
    const MultiArray transposed =
        memoryOptimizer_->getPooledBuffer("offline_embedding_transposed_" + std::to_string(numSpeakers) + "_" + std::to_string(numFrames),
                                          {numSpeakers, numFrames}, MultiArrayDataType::float32);
    const std::size_t rowStride = rowMajor.strides()[0], speakerStride = transposed.strides()[0];
    for (std::size_t f = 0; f < numFrames; ++f) {
        std::memcpy(rowMajor.data<float>() + f * rowStride, info.speakerWeights.row(f).data(), numSpeakers * sizeof(float));
    }
    platform::dsp::transpose(rowMajor.data<float>(), numFrames, numSpeakers, rowStride, transposed.data<float>(), speakerStride);

    for (std::size_t j = 0; j < numSpeakers; ++j) {
        const auto maskStarted = clock_();
        const float* mask = transposed.data<float>() + j * speakerStride;
        const float rawSum = platform::dsp::sum(mask, numFrames);
        std::vector<float> chosen(mask, mask + numFrames);
        float chosenSum = rawSum;
        bool usable = !(rawSum <= 0);
        if (usable) {
            std::vector<float> clean = chosen;
            if (excludeOverlap) {
                for (std::size_t f = 0; f < numFrames; ++f) {
                    if (overlapped[f]) clean[f] = 0;
                }
            }
            const float cleanSum = platform::dsp::sum(clean.data(), numFrames);
            usable = !(cleanSum < 0.2f * static_cast<float>(numFrames));
            if (usable && cleanSum >= minFrames) {
                chosen = std::move(clean);
                chosenSum = cleanSum;
            } else if (usable) {
                ++run.fallbackMasks;
            }
        }
        const auto resampleStarted = clock_();
        run.maskDuration += resampleStarted - maskStarted;
        if (!usable) {
            ++run.emptyMasks;
            continue;
        }

        std::vector<float> weights;
        if (static_cast<std::size_t>(weightFrameCount_) == numFrames) {
            weights = chosen;
        } else {
            if (!run.coefficients || run.coefficientsInputLength != static_cast<int>(numFrames)) {
                run.coefficients.emplace(static_cast<int>(numFrames), weightFrameCount_);
                run.coefficientsInputLength = static_cast<int>(numFrames);
            }
            weights = run.coefficients->interpolate(chosen);
        }
        const float weightSum = platform::dsp::sum(weights.data(), weights.size());
        const auto resampled = clock_();
        run.resampleDuration += resampled - resampleStarted;
        if (weights.empty() || weightSum <= 0) {
            ++run.emptyMasks;
            continue;
        }

        std::vector<float> embedding256;
        const int speaker = static_cast<int>(j);
        const auto cached = maskSimilarity ? run.cache.find(speaker) : run.cache.end();
        if (cached != run.cache.end() && cosineSimilarity(chosen, cached->second.mask) >= embedding.skipStrategy.threshold()) {
            embedding256 = cached->second.embedding;
            ++run.skippedEmbeddings;
        } else {
            embedding256 = runEmbeddingModel(fbankFeatures, prepareWeightsInput(weights));
            run.embeddingDuration += clock_() - resampled;
            if (maskSimilarity) run.cache[speaker] = {chosen, embedding256};
        }

        int startFrame = 0, endFrame = 0;
        const auto active = [](float w) { return w > 0.001f; };
        if (const auto first = std::find_if(chosen.begin(), chosen.end(), active); first != chosen.end()) {
            startFrame = static_cast<int>(first - chosen.begin());
            endFrame = static_cast<int>(std::find_if(chosen.rbegin(), chosen.rend(), active).base() - chosen.begin()) - 1;
        }
        ++run.validMasks;
        run.activeFrameSum += chosenSum;
        run.pendingRecords.push_back({info.chunkIndex,
                                      speaker,
                                      startFrame,
                                      endFrame,
                                      std::move(chosen),
                                      info.chunkOffsetSeconds + info.frameDuration * startFrame,
                                      info.chunkOffsetSeconds + info.frameDuration * (endFrame + 1),
                                      {},
                                      {}});
        run.pendingEmbeddings.push_back(std::move(embedding256));
        if (run.pendingEmbeddings.size() >= run.pldaBatchSize) flushPldaBatch(run);
    }
    run.evaluatedMasks += static_cast<long long>(numSpeakers);
}

void OfflineEmbeddingExtractor::flushPldaBatch(Extraction& run) const {
    const auto started = clock_();
    auto rows = pldaTransform_.transform(run.pendingEmbeddings, run.stop);
    run.pldaDuration += clock_() - started;
    ++run.pldaBatches;
    run.pldaRows += static_cast<long long>(rows.size());
    if (rows.size() != run.pendingRecords.size()) {
        throw OfflineDiarizationError::processingFailed("PldaRho batch size mismatch (expected " +
                                                        std::to_string(run.pendingRecords.size()) + ", got " + std::to_string(rows.size()) +
                                                        ")");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& record = run.pendingRecords[i];
        record.embedding256 = std::move(run.pendingEmbeddings[i]);
        record.rho128 = std::move(rows[i]);
        run.results.push_back(std::move(record));
    }
    run.pendingEmbeddings.clear();
    run.pendingRecords.clear();
}

void OfflineEmbeddingExtractor::logSummary(const Extraction& run) const {
    if (run.validMasks > 0) {
        logger_.debug("Embedding masks generated: " + std::to_string(run.results.size()) +
                      " (meanActiveFrames=" + formatFixed(run.activeFrameSum / static_cast<double>(run.validMasks), 2) +
                      ", fallbackMasks=" + std::to_string(run.fallbackMasks) + ", emptyMasks=" + std::to_string(run.emptyMasks) + ")");
    } else {
        logger_.debug("Embedding extractor produced no valid speaker masks");
    }
    if (run.windows == 0 && run.evaluatedMasks == 0 && run.pldaRows == 0) return;
    const auto total = [](Duration duration) { return formatFixed(milliseconds(duration), 2); };
    const auto per = [](Duration duration, long long count) {
        return formatFixed(count > 0 ? milliseconds(duration) / static_cast<double>(count) : 0.0, 3);
    };
    std::string timings =
        "Embedding timings: fbankTotal=" + total(run.fbankDuration) + "ms (perWindow=" + per(run.fbankDuration, run.windows) +
        "ms), maskPrepTotal=" + total(run.maskDuration) + "ms (perEval=" + per(run.maskDuration, run.evaluatedMasks) +
        "ms), resampleTotal=" + total(run.resampleDuration) + "ms (perValid=" + per(run.resampleDuration, run.validMasks) +
        "ms), embeddingTotal=" + total(run.embeddingDuration) + "ms (perValid=" + per(run.embeddingDuration, run.validMasks) +
        "ms), pldaTotal=" + total(run.pldaDuration) + "ms (perValid=" + per(run.pldaDuration, run.validMasks) +
        "ms), batches(fbank=" + std::to_string(run.fbankBatches) + ", plda=" + std::to_string(run.pldaBatches) + ")";
    if (run.skippedEmbeddings > 0) timings += ", skipped=" + std::to_string(run.skippedEmbeddings) + "/" + std::to_string(run.validMasks);
    logger_.debug(timings);
    emitProfileLog(timings, logger_);
}

}  // namespace korvane
